#include "features/streetsearch/find_form.h"
#include "mainwindow/form1.h"
#include "map/cartorix.h"
#include "map/street_index.h"
#include "tests/support/fake_guide_shell.h"
#include "townbuilder/street_search_map.h"
#include "towndata/data_module.h"
#include "towndata/globals.h"
#include "towndata/model.h"
#include "towndata/world.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

QStringList items(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out.push_back(list->item(i)->text());
    return out;
}

// Typing on any layout: key events that carry the characters.
void type(QWidget* w, const QString& text) {
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

void select(QListWidget* list, const QString& text) {
    const QList<QListWidgetItem*> hit = list->findItems(text, Qt::MatchExactly);
    ASSERT_FALSE(hit.isEmpty()) << text.toStdString();
    list->setCurrentItem(hit.front());
}

// The current town's map is the search fixture; the window jumps (no flight).
class FindForm : public ::testing::Test {
protected:
    void SetUp() override {
        World = &world;
        world.Towns.push_back(
            std::make_unique<TTown>(1, QStringLiteral("Велмора"), QStringLiteral("/nowhere"), 2026, 1));
        world.Current = 0;
        town = world.Towns.back().get();
        map = std::make_unique<TCartorix>();
        map->resize(400, 300);
        map->LoadMapStream(townbuilder::mapStreamBytes(townbuilder::streetSearchPlan()));
        town->Map = map.get();
        TOptions& o = *town->Options;
        o.MinScale = 1;
        o.MaxScale = 4000;
        o.Font = 20;
        o.KMap = 4;
        o.MapMove = 1;
        main = std::make_unique<TForm1>();
        Form1 = main.get();
        dialog = std::make_unique<TfFindForm>(main->Shell());
        dialog->show(); // fills the lists
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        FindOk = false;
        FindStreet.clear();
        FindHouse.clear();
    }
    void TearDown() override {
        dialog.reset();
        Form1 = nullptr;
        main.reset();
        town->Map = nullptr;
        map.reset();
        World = nullptr;
    }
    void centre(float& x, float& y) { map->ViewCentre(x, y); }

    TWorld world;
    TTown* town = nullptr;
    std::unique_ptr<TCartorix> map;
    std::unique_ptr<TForm1> main;
    std::unique_ptr<TfFindForm> dialog;
};

TEST_F(FindForm, StreetsWithoutStopsAndHousesInNumberOrderOnce) {
    EXPECT_EQ(items(dialog->sListBox1), (QStringList{"ЛЕСНАЯ", "ПОЛЕВАЯ", "САДОВАЯ"}));
    EXPECT_TRUE(items(dialog->sListHouses).isEmpty());
    EXPECT_TRUE(dialog->sBitBtn1->isEnabled());
    EXPECT_FALSE(dialog->sBitBtn2->isEnabled());

    select(dialog->sListBox1, QStringLiteral("ЛЕСНАЯ"));
    dialog->sListBox1Click();
    // 10А comes from the corner house, which has the street as its second one;
    // the street's line without a house adds no line.
    EXPECT_EQ(items(dialog->sListHouses), (QStringList{"1", "2", "10", "10А"}));
    EXPECT_EQ(dialog->HouseObjects, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(dialog->sBitBtn2->isEnabled());
    // The map zoomed to the street's objects and blinks them.
    EXPECT_EQ(map->BlinkSet, dialog->HouseObjects);
    float x = 0, y = 0;
    centre(x, y);
    EXPECT_NEAR(x, 520, 1); // the box 0 .. 1040
    EXPECT_NEAR(y, 20, 1);

    // The corner house's own street lists its own house.
    select(dialog->sListBox1, QStringLiteral("САДОВАЯ"));
    dialog->sListBox1Click();
    EXPECT_EQ(items(dialog->sListHouses), (QStringList{"5", "7"}));
    EXPECT_EQ(dialog->HouseObjects, (std::vector<int32_t>{2, 7}));
}

// An object may carry one street twice: the search lists its first house, even an
// empty one, where a click on the street takes the second when the first is empty.
TEST_F(FindForm, AStreetCarriedTwiceListsItsFirstHouse) {
    townbuilder::MapStreamPlan plan = townbuilder::streetSearchPlan();
    for (const auto& [first, second] : {std::pair{"", "9"}, std::pair{"4", "6"}}) {
        townbuilder::MapObjectSpec o = plan.Objects.back(); // ПОЛЕВАЯ 3
        o.ID = plan.NextId++;
        o.Address->House = first;
        o.Address->Street2 = o.Address->Street;
        o.Address->House2 = second;
        plan.Objects.push_back(o);
    }
    map->LoadMapStream(townbuilder::mapStreamBytes(plan));
    dialog->LoadStreetHouses(QStringLiteral("ПОЛЕВАЯ"));
    EXPECT_EQ(dialog->Houses, (QStringList{"3", "4"}));
    EXPECT_EQ(dialog->HouseObjects, (std::vector<int32_t>{8, 9, 10}));

    QStringList keys, numbers;
    std::vector<int32_t> objects;
    map->StreetIndex().HousesOf(map->FindStreetCode(QStringLiteral("ПОЛЕВАЯ")), keys, objects, &numbers);
    EXPECT_EQ(numbers, (QStringList{"3", "4", "9"}));
    EXPECT_EQ(objects, (std::vector<int32_t>{8, 9, 10}));

    // A name that differs from the dictionary's in letter case names no street.
    dialog->LoadStreetHouses(QStringLiteral("Полевая"));
    EXPECT_TRUE(dialog->Houses.isEmpty());
    EXPECT_TRUE(dialog->HouseObjects.empty());
}

TEST_F(FindForm, FiltersByTypedText) {
    dialog->sEditFilter->setFocus();
    type(dialog->sEditFilter, QStringLiteral("ая"));
    EXPECT_EQ(items(dialog->sListBox1), (QStringList{"ЛЕСНАЯ", "ПОЛЕВАЯ", "САДОВАЯ"}));
    select(dialog->sListBox1, QStringLiteral("ЛЕСНАЯ"));
    dialog->sListBox1Click();
    type(dialog->sEditHouse, QStringLiteral("0а"));
    EXPECT_EQ(items(dialog->sListHouses), QStringList{"10А"});
    QTest::keyClick(dialog->sEditHouse, Qt::Key_Backspace);
    EXPECT_EQ(items(dialog->sListHouses), (QStringList{"10", "10А"}));

    // A street filter that leaves nothing empties the houses and both buttons.
    type(dialog->sEditFilter, QStringLiteral("ЩЩ"));
    EXPECT_EQ(dialog->sListBox1->count(), 0);
    EXPECT_EQ(dialog->sListHouses->count(), 0);
    EXPECT_TRUE(dialog->Houses.isEmpty());
    EXPECT_FALSE(dialog->sBitBtn1->isEnabled());
    EXPECT_FALSE(dialog->sBitBtn2->isEnabled());
    // Enter with nothing listed chooses nothing and keeps the dialog open.
    QTest::keyClick(dialog->sEditFilter, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->sEditFilter->text(), QStringLiteral("аяЩЩ"));
}

TEST_F(FindForm, EnterChoosesTheFirstStreetAndShowsItsHouses) {
    select(dialog->sListBox1, QStringLiteral("САДОВАЯ"));
    dialog->sListBox1Click();
    dialog->sEditFilter->setFocus();
    type(dialog->sEditFilter, QStringLiteral("лес"));
    QTest::keyClick(dialog->sEditFilter, Qt::Key_Return);
    EXPECT_EQ(dialog->sEditFilter->text(), QStringLiteral("ЛЕСНАЯ"));
    EXPECT_EQ(dialog->sEditFilter->cursorPosition(), 6);
    EXPECT_EQ(items(dialog->sListBox1), QStringList{"ЛЕСНАЯ"});
    ASSERT_EQ(dialog->sListBox1->selectedItems().size(), 1);
    EXPECT_EQ(items(dialog->sListHouses), (QStringList{"1", "2", "10", "10А"}));
    EXPECT_EQ(map->BlinkSet, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(dialog->isVisible());

    // Enter in the house filter flies to the first house: 1 is object 4.
    dialog->sEditHouse->setFocus();
    QTest::keyClick(dialog->sEditHouse, Qt::Key_Return);
    EXPECT_EQ(dialog->sEditHouse->text(), QStringLiteral("1"));
    EXPECT_EQ(FindStreet, QStringLiteral("ЛЕСНАЯ"));
    EXPECT_EQ(FindHouse, QStringLiteral("1"));
    EXPECT_EQ(map->BlinkSet, std::vector<int32_t>{4});
    float x = 0, y = 0;
    centre(x, y);
    EXPECT_NEAR(x, 820, 1);
    EXPECT_FALSE(FindOk); // only the buttons set it
}

TEST_F(FindForm, HouseChoiceMatchesTheStoredLetterCase) {
    select(dialog->sListBox1, QStringLiteral("ЛЕСНАЯ"));
    dialog->sListBox1Click();
    select(dialog->sListHouses, QStringLiteral("10А"));
    dialog->sListHousesClick();
    EXPECT_EQ(map->BlinkSet, std::vector<int32_t>{2}); // stored as "10а" on the second street
    float x = 0, y = 0;
    centre(x, y);
    EXPECT_NEAR(x, 420, 1);
}

TEST_F(FindForm, Localities) {
    dialog->sComboEdit1->setFocus();
    dialog->sComboEdit1Enter();
    EXPECT_EQ(dialog->sComboEdit1->property("Tag").toInt(), 1);
    EXPECT_TRUE(dialog->sComboEdit1->text().isEmpty());

    // Nothing matches: one line that cannot be chosen.
    type(dialog->sComboEdit1, QStringLiteral("Рим"));
    EXPECT_TRUE(dialog->sLTownBox->isVisible());
    ASSERT_EQ(items(dialog->sLTownBox), QStringList{QStringLiteral("\"рим\" нигде не встречается..")});
    EXPECT_FALSE(dialog->sLTownBox->item(0)->flags() & Qt::ItemIsSelectable);
    QTest::keyClick(dialog->sComboEdit1, Qt::Key_Down);
    QTest::keyClick(dialog->sLTownBox, Qt::Key_Return);
    EXPECT_EQ(dialog->sComboEdit1->text(), QStringLiteral("Рим"));
    EXPECT_TRUE(map->FoundList.empty());

    // Escape clears the edit and hides the list; the dialog stays.
    dialog->sComboEdit1->setFocus();
    QTest::keyClick(dialog->sComboEdit1, Qt::Key_Escape);
    EXPECT_TRUE(dialog->sComboEdit1->text().isEmpty());
    EXPECT_FALSE(dialog->sLTownBox->isVisible());
    EXPECT_TRUE(dialog->isVisible());

    // A part of the name in any case; Down and Enter choose it; the map jumps
    // over the locality's objects.
    type(dialog->sComboEdit1, QStringLiteral("зЕр"));
    EXPECT_EQ(items(dialog->sLTownBox), QStringList{"ОЗЕРКИ"});
    QTest::keyClick(dialog->sComboEdit1, Qt::Key_Down);
    EXPECT_TRUE(dialog->sLTownBox->hasFocus());
    QTest::keyClick(dialog->sLTownBox, Qt::Key_Return);
    EXPECT_EQ(dialog->sComboEdit1->text(), QStringLiteral("ОЗЕРКИ"));
    EXPECT_FALSE(dialog->sLTownBox->isVisible());
    EXPECT_EQ(map->FoundList, (std::vector<int32_t>{7, 8}));
    float x = 0, y = 0;
    centre(x, y);
    EXPECT_NEAR(x, 1520, 1);

    // A click on a line of the drop-down chooses it too.
    dialog->sComboEdit1->setFocus();
    dialog->sComboEdit1->clear();
    type(dialog->sComboEdit1, QStringLiteral("д"));
    ASSERT_EQ(items(dialog->sLTownBox), QStringList{"ДЕМОГРАД"});
    QListWidget* box = dialog->sLTownBox;
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->visualItemRect(box->item(0)).center());
    EXPECT_EQ(dialog->sComboEdit1->text(), QStringLiteral("ДЕМОГРАД"));
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(map->FoundList.size(), 7u);
    dialog->ShowLocality(QStringLiteral("ОЗЕРКИ"));
    centre(x, y);

    // A locality no object names leaves the map where it is.
    const double scale = map->Scale();
    dialog->ShowLocality(QStringLiteral("ПУСТОШЬ"));
    EXPECT_TRUE(map->FoundList.empty());
    float x2 = 0, y2 = 0;
    centre(x2, y2);
    EXPECT_EQ(x2, x);
    EXPECT_EQ(y2, y);
    EXPECT_EQ(map->Scale(), scale);

    // Leaving the empty edit brings the placeholder back.
    dialog->sComboEdit1->clear();
    dialog->sComboEdit1Exit();
    EXPECT_EQ(dialog->sComboEdit1->text(), TfFindForm::kLocalityPlaceholder);
    EXPECT_EQ(dialog->sComboEdit1->property("Tag").toInt(), 0);
    EXPECT_TRUE(dialog->sComboEdit1->font().italic());
}

TEST_F(FindForm, ButtonsSetTheResults) {
    select(dialog->sListBox1, QStringLiteral("ЛЕСНАЯ"));
    dialog->sListBox1Click();
    struct Case {
        QPushButton* button;
        QString house; // selected, or none
        bool ok;
        QString street, found;
    } cases[] = {
        {dialog->sBitBtn1, QStringLiteral("10"), true, QStringLiteral("ЛЕСНАЯ"), QString()},
        {dialog->sBitBtn2, QStringLiteral("10"), true, QStringLiteral("ЛЕСНАЯ"), QStringLiteral("10")},
        {dialog->sBitBtn2, QString(), true, QStringLiteral("ЛЕСНАЯ"), QStringLiteral("1")}, // the first
        {dialog->bCancel, QStringLiteral("2"), false, QStringLiteral("ЛЕСНАЯ"), QStringLiteral("1")},
        {nullptr, QStringLiteral("2"), false, QStringLiteral("ЛЕСНАЯ"), QStringLiteral("1")}, // Escape
    };
    for (const Case& c : cases) {
        dialog->show();
        select(dialog->sListBox1, QStringLiteral("ЛЕСНАЯ"));
        dialog->sListBox1Click();
        dialog->sListHouses->clearSelection();
        if (!c.house.isEmpty()) select(dialog->sListHouses, c.house);
        FindOk = !c.ok;
        const std::string what = c.button != nullptr ? c.button->text().toStdString() : "Escape";
        if (c.button != nullptr)
            QTest::mouseClick(c.button, Qt::LeftButton);
        else
            QTest::keyClick(dialog->sListHouses, Qt::Key_Escape);
        EXPECT_FALSE(dialog->isVisible()) << what;
        EXPECT_EQ(FindOk, c.ok) << what;
        EXPECT_EQ(FindStreet, c.street);
        EXPECT_EQ(FindHouse, c.found) << what;
        // The cancel keeps what the house choice above left.
        if (c.button == dialog->sBitBtn2) FindHouse = QStringLiteral("1");
    }
}

// A house left alone in the list by the typed number is shown by the button,
// without a click in the list.
TEST_F(FindForm, ShowHouseShowsTheTypedHouse) {
    select(dialog->sListBox1, QStringLiteral("ЛЕСНАЯ"));
    dialog->sListBox1Click();
    dialog->sEditHouse->setFocus();
    type(dialog->sEditHouse, QStringLiteral("10а"));
    ASSERT_EQ(items(dialog->sListHouses), QStringList{"10А"});
    ASSERT_TRUE(dialog->sListHouses->selectedItems().isEmpty());
    QTest::mouseClick(dialog->sBitBtn2, Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(FindOk);
    EXPECT_EQ(FindHouse, QStringLiteral("10А"));
    EXPECT_EQ(map->BlinkSet, std::vector<int32_t>{2});
    float x = 0, y = 0;
    centre(x, y);
    EXPECT_NEAR(x, 420, 1);
}

TEST_F(FindForm, SearchLeavesTheEditBufferAlone) {
    map->CurrentObject = map->Objects()[8];
    map->CurrentIndex = 8;
    map->CurrentObjectLoaded = true;
    map->CurrentAdres.Street = QStringLiteral("ПОЛЕВАЯ");
    map->CurrentAdres.House = QStringLiteral("3");
    select(dialog->sListBox1, QStringLiteral("ЛЕСНАЯ"));
    dialog->sListBox1Click();
    select(dialog->sListHouses, QStringLiteral("2"));
    dialog->sListHousesClick();
    dialog->ShowLocality(QStringLiteral("ОЗЕРКИ"));
    EXPECT_EQ(map->CurrentIndex, 8);
    EXPECT_TRUE(map->CurrentObjectLoaded);
    EXPECT_EQ(map->CurrentObject.ID, map->Objects()[8].ID);
    EXPECT_EQ(map->CurrentAdres.Street, QStringLiteral("ПОЛЕВАЯ"));
    EXPECT_EQ(map->CurrentAdres.House, QStringLiteral("3"));
}

// What the search finds reaches the map through the main window: a street blinks
// where the map zoomed, a house and a locality are flown to, the house blinks
// after the flight, which clears the blink.
TEST_F(FindForm, ShowsWhatItFindsThroughTheMainWindow) {
    testsupport::FakeGuideShell shell;
    TfFindForm search(shell);
    search.show();
    using Steps = std::vector<std::pair<std::string, std::vector<int32_t>>>;

    select(search.sListBox1, QStringLiteral("ЛЕСНАЯ"));
    search.sListBox1Click();
    EXPECT_EQ(shell.MapSteps, (Steps{{"blink", {0, 1, 2, 3, 4, 5}}}));
    select(search.sListHouses, QStringLiteral("1"));
    search.sListHousesClick();
    search.ShowLocality(QStringLiteral("ОЗЕРКИ"));
    EXPECT_EQ(shell.MapSteps,
              (Steps{{"blink", {0, 1, 2, 3, 4, 5}}, {"view", {4}}, {"blink", {4}}, {"view", {7, 8}}}));
    EXPECT_TRUE(shell.ShownObjects.empty());

    // Without "Отображать объекты в реальном времени" the clicks show nothing.
    shell.MapSteps.clear();
    search.sCheckShow->setChecked(false);
    search.sListBox1Click();
    search.sListHousesClick();
    EXPECT_TRUE(shell.MapSteps.empty());
    EXPECT_EQ(items(search.sListHouses), (QStringList{"1", "2", "10", "10А"}));
}

TEST_F(FindForm, MapToolBarOpensItModally) {
    main->StreetSearch.SetWindow(dialog.get());
    dialog->hide();
    main->setEnabled(true); // as the town start window leaves it
    bool modal = false;
    QTimer::singleShot(0, [&] {
        TfFindForm* shown = main->StreetSearch.Window();
        modal = shown == dialog.get() && shown->isVisible() && shown->isModal();
        dialog->sBitBtn1eeeClick();
    });
    QTest::mouseClick(main->sSpeedButton29, Qt::LeftButton);
    EXPECT_TRUE(modal);
    EXPECT_EQ(items(dialog->sListBox1), (QStringList{"ЛЕСНАЯ", "ПОЛЕВАЯ", "САДОВАЯ"}));
}

} // namespace
