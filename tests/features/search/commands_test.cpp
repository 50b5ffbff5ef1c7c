// The main window's published commands that no control calls: the card rows'
// hover colour, expanding and collapsing every card, the old rubric list's
// click, history steps and the CSV of the shown cards.
#include "features/userdata/user_data_feature.h"
#include "mainwindow/card_csv.h"
#include "tests/features/search/search_fixture.h"
#include "townbuilder/town_db.h"
#include "towndata/data_module.h"

#include <QFile>
#include <QListWidget>
#include <QProgressBar>

#include <gtest/gtest.h>

namespace {

std::shared_ptr<TMain> card(const QString& title, std::vector<std::vector<TPhone>> addresses,
                            QStringList rubrics = {}) {
    auto m = std::make_shared<TMain>();
    m->Title = title;
    m->TopicNames = std::move(rubrics);
    int n = 1;
    for (auto& phones : addresses) {
        auto a = std::make_shared<TAdr>();
        a->Street = QString::fromUtf8("Мира");
        a->Number = QString::number(n++);
        a->Phones = std::move(phones);
        m->Addresses.push_back(a);
    }
    return m;
}

TPhone phone(const char* number) {
    return {QString::fromLatin1(number), QStringLiteral("т"), QString()};
}

TEST(CardCsv, OneLinePerAddressWithPhonesAndRubrics) {
    RefArray<TMain> mains = {
        card(QString::fromUtf8("Аптека"), {{}, {phone("11-22")}, {phone("1"), phone("2"), phone("3")}},
             {QString::fromUtf8("Здоровье"), QString::fromUtf8("Ночные")}),
        card(QString::fromUtf8("Кафе; бар \"Уют\""), {{phone("5")}}),
        card(QString::fromUtf8("Без адреса"), {}),
    };
    const QString expected = QString::fromUtf8("Аптека;Город;Мира, 1;;Здоровье, Ночные, \r\n"
                                               "Аптека;Город;Мира, 2;11-22;Здоровье, Ночные, \r\n"
                                               "Аптека;Город;Мира, 3;1, 2, 3, ;Здоровье, Ночные, \r\n"
                                               "\"Кафе; бар \"\"Уют\"\"\";Город;Мира, 1;5;\r\n");
    EXPECT_EQ(QString::fromUtf8(CardsCsv(mains, QString::fromUtf8("Город"))), expected);
    EXPECT_TRUE(CardsCsv({}, QString::fromUtf8("Город")).isEmpty());
    EXPECT_EQ(CsvField(QStringLiteral("a\nb")), QStringLiteral("\"a\nb\""));
}

// A field is quoted when it holds the separator, a quote or a line break; its
// quotes are doubled.
TEST(CardCsv, FieldsWithQuotesAreQuotedWithTheirQuotesDoubled) {
    const struct {
        const char *text, *field;
    } rows[] = {
        {"Бар", "Бар"},
        {"Бар \"Уют\"", "\"Бар \"\"Уют\"\"\""},
        {"\"", "\"\"\"\""},
        {"5\" дюймов", "\"5\"\" дюймов\""},
        {"a;b", "\"a;b\""},
        {"a\rb", "\"a\rb\""},
        {"", ""},
    };
    for (const auto& r : rows) EXPECT_EQ(CsvField(QString::fromUtf8(r.text)), QString::fromUtf8(r.field)) << r.text;
    // In the file: the title with quotes is one field.
    const RefArray<TMain> mains = {card(QString::fromUtf8("Бар \"Уют\""), {{phone("5")}})};
    EXPECT_EQ(QString::fromUtf8(CardsCsv(mains, QString::fromUtf8("Город"))),
              QString::fromUtf8("\"Бар \"\"Уют\"\"\";Город;Мира, 1;5;\r\n"));
}

TEST(CardCsv, TownNameAsAFileName) {
    const struct {
        const char *name, *file;
    } rows[] = {{"Город", "Город"}, {"../x", "_._x"}, {"a\\b/c", "a_b_c"}, {"", "town"}, {" . ", "_"},
                {"a\tb", "a_b"}};
    for (const auto& r : rows) EXPECT_EQ(SafeFileName(QString::fromUtf8(r.name)), QString::fromUtf8(r.file)) << r.name;
}

class Commands : public SearchFixture {
protected:
    TTown& openSample() {
        TTown& t = open("Город", townbuilder::sampleInfoDb());
        DataModule1->TblTopics.Close();
        DataModule1->TblTopics.Open();
        return t;
    }
    plat::RVTable* cardTable() {
        for (const plat::RVItem& item : form->rvFull->Data().Items())
            if (item.Table && item.Table->Tag == 100) return item.Table.get();
        return nullptr;
    }
};

TEST_F(Commands, HighlightCellRestoresTheRowsOwnColour) {
    TTown& t = openSample();
    form->UserData->rubrics().ShowRubricByName(QString::fromUtf8("Магазины"));
    ASSERT_EQ(t.Base->Mains.size(), 2u);
    plat::RVTable* list = cardTable();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->RowCount(), 2);
    plat::RVTableCell& first = list->Cells(0, 0);
    plat::RVTableCell& second = list->Cells(1, 0);
    EXPECT_EQ(first.Color, 0x222222u);
    EXPECT_EQ(second.Color, 0x111111u);

    form->HighlightCell(&first);
    EXPECT_EQ(first.Color, plat::clSilver);
    EXPECT_EQ(form->HighlightedCell, &first);
    form->HighlightCell(&first); // already highlighted: nothing
    EXPECT_EQ(first.Color, plat::clSilver);
    // Moving to the next row gives the first its own colour back, not none.
    form->HighlightCell(&second);
    EXPECT_EQ(first.Color, 0x222222u);
    EXPECT_EQ(second.Color, plat::clSilver);
    // A cell of another table changes nothing.
    plat::RVTable other(1, 1);
    other.Tag = 200;
    form->HighlightCell(&other.Cells(0, 0));
    EXPECT_EQ(second.Color, plat::clSilver);
    EXPECT_EQ(other.Cells(0, 0).Color, plat::clNone);
    // A white cell stays white; the previous one is restored.
    first.Color = plat::clWhite;
    form->HighlightCell(&first);
    EXPECT_EQ(first.Color, plat::clWhite);
    EXPECT_EQ(second.Color, 0x111111u);
    EXPECT_EQ(form->HighlightedCell, nullptr);
    // After the list was rendered again the old cell is gone and never touched.
    form->HighlightCell(&second);
    form->ShowCardList(1);
    form->HighlightCell(&cardTable()->Cells(0, 0));
    EXPECT_EQ(cardTable()->Cells(0, 0).Color, plat::clSilver);
}

TEST_F(Commands, ExpandEveryCardAndCollapse) {
    TTown& t = openSample();
    // No card: it still runs and renders.
    DataModule1->QTopics.Close();
    form->SpeedButton1134Click();
    EXPECT_FALSE(DataModule1->QTopics.Active()) << "no details asked for";
    EXPECT_FALSE(form->sProgressBar1->isVisible());

    form->UserData->rubrics().ShowRubricByName(QString::fromUtf8("Магазины"));
    t.Base->Mains[1]->Visible = false;
    form->SpeedButton1134Click();
    // Every card has its rubrics loaded, the hidden card too.
    for (const auto& m : t.Base->Mains) {
        EXPECT_TRUE(m->Expanded) << m->Id;
        EXPECT_TRUE(m->TopicNames.contains(QString::fromUtf8("Магазины"))) << m->Id;
    }
    EXPECT_EQ(form->sProgressBar1->maximum(), 20);
    EXPECT_FALSE(form->sProgressBar1->isVisible());
    form->SpeedButton21Click();
    for (const auto& m : t.Base->Mains) EXPECT_FALSE(m->Expanded) << m->Id;
}

TEST_F(Commands, OldRubricListClickTakesTheRubricByName) {
    TTown& t = openSample();
    form->UserData->rubrics().FilterRubricTab(QString::fromUtf8("здор"));
    ASSERT_EQ(form->UserData->rubrics().sListBox1->count(), 1);
    form->ListBox1Click(); // nothing selected
    EXPECT_TRUE(t.Base->Mains.empty());
    form->UserData->rubrics().sListBox1->setCurrentRow(0);
    form->ListBox1Click();
    EXPECT_EQ(t.Base->Header, QString::fromUtf8("Рубрика: Здоровье"));
    EXPECT_EQ(titles(t), QStringList{QString::fromUtf8("Аптека")});
}

TEST_F(Commands, HistoryStepsBackAndForward) {
    TTown& t = openSample();
    // Each rubric shown is a step of the history, taken as its cards come and named
    // once the rubric names the list: a step shows its cards under its own header.
    form->UserData->rubrics().ShowRubricByName(QString::fromUtf8("Магазины"));
    form->UserData->rubrics().ShowRubricByName(QString::fromUtf8("Здоровье"));
    EXPECT_EQ(t.History->Position, 1);
    EXPECT_EQ(t.Base->Header, QString::fromUtf8("Рубрика: Здоровье"));
    form->SpeedButton3Click();
    EXPECT_EQ(t.Base->Header, QString::fromUtf8("Рубрика: Магазины"));
    EXPECT_EQ(t.Base->Mains.size(), 2u);
    form->SpeedButton4Click();
    EXPECT_EQ(t.Base->Header, QString::fromUtf8("Рубрика: Здоровье"));
    EXPECT_EQ(t.Base->Mains.size(), 1u);
    form->RadioGroup1Click(); // renders the same list again
    EXPECT_EQ(cardTable()->RowCount(), 1);
}

TEST_F(Commands, SaveCurrentCardsToAFile) {
    TTown& t = openSample();
    const QString path = dir.filePath("cards.csv");
    ASSERT_TRUE(form->SaveCurrenttoCsv(path));
    QFile empty(path);
    ASSERT_TRUE(empty.open(QIODevice::ReadOnly));
    EXPECT_EQ(empty.size(), 0) << "no cards, an empty file";
    empty.close();

    form->UserData->rubrics().ShowRubricByName(QString::fromUtf8("Здоровье"));
    t.Base->Mains[0]->Addresses = {std::make_shared<TAdr>()};
    t.Base->Mains[0]->Addresses[0]->Street = QString::fromUtf8("Лесная");
    t.Base->Mains[0]->Addresses[0]->Number = QStringLiteral("4");
    ASSERT_TRUE(form->SaveCurrenttoCsv(path));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString got = QString::fromUtf8(written.readAll());
    // A rubric of one card opens it with its details: its rubrics go along.
    EXPECT_EQ(got, QString::fromUtf8("Аптека;Город;Лесная, 4;;Здоровье, \r\n")) << got.toStdString();
    EXPECT_FALSE(form->SaveCurrenttoCsv(dir.filePath("missing/cards.csv")));
}

} // namespace
