// The user-data feature on a recorded shell, without the main window: what it
// asks of the window and what it takes from it.
#include "features/userdata/user_data_feature.h"

#include "features/cards/rv_styles.h"
#include "tests/support/fake_guide_shell.h"
#include "tests/support/user_data_asker.h"
#include "tests/towndata/town_fixture.h"
#include "towndata/world.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include <gtest/gtest.h>

namespace {

class UserDataOnAShell : public TownDataFixture {
protected:
    void SetUp() override {
        TownDataFixture::SetUp();
        townbuilder::InfoDb db;
        for (int i = 1; i <= 3; ++i) {
            townbuilder::Card c;
            c.Id = i;
            c.Title = QString("Фирма %1").arg(i);
            c.Rubrics = {QString::fromUtf8("Все")};
            db.Cards.push_back(c);
        }
        addTown("Город", db);
        scan();
        World->Current = World->IndexOfTown("Город");
        town = World->Towns[size_t(World->Current)].get();
        town->Base = std::make_unique<TBase>();
        town->Find = std::make_unique<TFind>();
        town->Options = std::make_unique<TOptions>();
        town->History = std::make_unique<THistory>();
        town->Ready = true;
        TDataModule1::ConnectTownDb(DataModule1->ADOConnection1, *town, "info.db");
        townbuilder::writeUserDb(folder("Город") + "/user.db", {});
        TDataModule1::ConnectTownDb(DataModule1->ADOUserConnection, *town, "user.db");
        feature = std::make_unique<UserDataFeature>(shell, &rubricsPage, &bookmarksPage, &shell.Host);
        feature->UseAsker(asker);
        feature->UseSearch(shell);
        feature->suggestions().Build(&topic, &street, &number);
    }
    void TearDown() override {
        feature.reset();
        TownDataFixture::TearDown();
    }
    void addStreets(int n) {
        for (int i = 1; i <= n; ++i) {
            auto s = std::make_shared<TStreet>();
            s->Name = QString::fromUtf8("Улица %1").arg(i);
            town->Base->Streets.push_back(s);
        }
    }
    QStringList streetEntries() {
        QStringList out;
        QListWidget* list = feature->suggestions().sLStreetBox;
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
        return out;
    }

    testsupport::FakeGuideShell shell;
    testsupport::ScriptedUserDataAsker asker;
    QWidget rubricsPage{&shell.Host};
    QWidget bookmarksPage{&shell.Host};
    QLineEdit topic{&shell.Host};
    QLineEdit street{&shell.Host};
    QLineEdit number{&shell.Host};
    TTown* town = nullptr;
    std::unique_ptr<UserDataFeature> feature;
};

} // namespace

// The limit of the street list is what the shell's settings hold, read at each filling.
TEST_F(UserDataOnAShell, StreetListLimitIsTheShellsSetting) {
    addStreets(5);
    const struct {
        const char* setting;
        QStringList entries;
    } cases[] = {
        {"3", {QString::fromUtf8("Результатов больше 3..")}},
        {"5", {"Улица 1", "Улица 2", "Улица 3", "Улица 4", "Улица 5"}},
        {"", {"Улица 1", "Улица 2", "Улица 3", "Улица 4", "Улица 5"}}, // no number: 200
        {"x", {"Улица 1", "Улица 2", "Улица 3", "Улица 4", "Улица 5"}},
    };
    for (const auto& c : cases) {
        shell.LimitSetting = c.setting;
        street.setText(QString::fromUtf8("улица"));
        feature->suggestions().SuggestionEditTyped(&street);
        EXPECT_EQ(streetEntries(), c.entries) << c.setting;
    }
}

// Comments, the card menu's rubric command and the rubric combo's Enter reach the
// window only through the shell.
TEST_F(UserDataOnAShell, CommandsAskTheShellForTheCardListAndTheSearch) {
    DataModule1->QMain.SQL = "SELECT * FROM Main ORDER BY Id";
    OpenCards(DataModule1->QMain, *town);
    ASSERT_EQ(town->Base->Mains.size(), 3u);
    asker.comments = {QString("note")};
    feature->CommentCommand(*town, 4, 2);
    EXPECT_TRUE(HasUserComment(*town->Base, 2));
    EXPECT_EQ(asker.commentProposals, QStringList{QString()});
    EXPECT_EQ(shell.CardListModes, std::vector<uint8_t>{1});
    // Changing, as the card menu sends it.
    asker.comments = {QString("changed")};
    feature->CommentCommand(*town, 5, 2);
    EXPECT_EQ(asker.commentProposals.last(), "note");
    EXPECT_EQ(shell.CardListModes.size(), 2u);

    // Without a card menu the user-rubric command stops at once; with one it shows the list again.
    feature->rubrics().N6Click();
    EXPECT_EQ(shell.CardListModes.size(), 2u);
    shell.CardMenuCard = 2;
    feature->rubrics().N6Click();
    EXPECT_EQ(shell.CardListModes, (std::vector<uint8_t>{1, 1, 1}));

    QComboBox combo(&shell.Host);
    combo.setEditable(true);
    combo.setEditText(QString::fromUtf8("Все"));
    feature->rubrics().scbTopicKeyUp(&combo, Qt::Key_Return);
    EXPECT_EQ(shell.Searches, 1);
    EXPECT_EQ(town->Find->Topic, QString::fromUtf8("Все"));
}

// The rubric links of the card views come to the feature while it lives: a
// rubric by name lists its cards, a user rubric by id its own.
TEST_F(UserDataOnAShell, RubricLinksWhileTheFeatureLives) {
    const auto click = [&](int style, int32_t tag, const QString& text) {
        return shell.CardLinks.route(CardLink{*town, nullptr, nullptr, -1, style, tag, text});
    };
    // The rubric list as the town's opening loads it.
    plat::db::Query q(&DataModule1->ADOConnection1);
    q.SQL = "SELECT Id FROM Topics WHERE Name = :n";
    q.Parameters = {{":n", QString::fromUtf8("Все")}};
    q.Open();
    ASSERT_FALSE(q.IsEmpty());
    auto all = std::make_shared<TTopic>();
    all->Id = q.FieldByName("Id").AsInteger();
    all->Name = QString::fromUtf8("Все");
    town->Base->Topics = {all};
    ASSERT_TRUE(click(rvs::sTopics, 0, QString::fromUtf8("Все")));
    EXPECT_EQ(town->Base->Mains.size(), 3u);
    EXPECT_EQ(shell.CardListModes.size(), 1u);
    ASSERT_TRUE(click(rvs::sUserTopics, 77, QString()));
    EXPECT_EQ(shell.CardListModes.size(), 2u);
    EXPECT_EQ(shell.CardLinks.handlerOf(rvs::sDiscont), nullptr);

    feature.reset();
    for (int style : {rvs::sTopics, rvs::sUserTopics}) {
        EXPECT_EQ(shell.CardLinks.handlerOf(style), nullptr) << style;
        EXPECT_FALSE(click(style, 1, QString::fromUtf8("Все"))) << style;
    }
    EXPECT_EQ(shell.CardListModes.size(), 2u);
}
