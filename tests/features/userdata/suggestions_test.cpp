// The suggestion lists under the rubric, street and house edits, over a town map
// with a street of several houses and one of a single house.
#include "features/userdata/suggestions.h"

#include "features/userdata/user_data.h"
#include "features/userdata/user_data_feature.h"
#include "map/cartorix.h"
#include "townbuilder/map_stream.h"
#include "townbuilder/street_search_map.h"
#include "tests/features/search/search_fixture.h"
#include "towndata/data_module.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>

#include <gtest/gtest.h>

namespace {

// Makes distinct names n0 to n(n-1). The cases using it only turn on how many matches there are,
// so the text itself is arbitrary.
QStringList names(int n) {
    QStringList out;
    for (int i = 0; i < n; ++i) out << QString("n%1").arg(i);
    return out;
}

// Reads the rows in list order, so a comparison with its result checks the order as well as the
// content.
QStringList itemsOf(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

} // namespace

// The limit passed is 200. Exactly 200 matches are still listed, and 201 shrink to a single
// message row whose wording differs between kinds 1 and 2. Empty text gives no rows at all, even
// with 201 matches, so the message is not shown for an edit nobody has filled.
TEST(Suggestions, EntriesShowNamesNotFoundOrTheLimit) {
    const struct {
        int kind, matches;
        const char* text;
        QStringList expected;
    } cases[] = {
        {1, 0, "abc", {"\"abc\" нигде не встречается.."}},
        {1, 0, "", {}},
        {1, 200, "a", names(200)},
        {1, 201, "a", {"Результатов поиска больше 200.."}},
        {2, 201, "a", {"Результатов больше 200.."}},
        {2, 201, "", {}},
        {3, 500, "1", names(500)}, // houses have no limit
    };
    for (const auto& c : cases)
        EXPECT_EQ(SuggestionEntries(c.kind, names(c.matches), QString::fromUtf8(c.text), 200), c.expected)
            << c.kind << " " << c.matches;
    // The setting counts only when the whole string is a number: "12x" gives the default 200, not
    // 12.
    const struct {
        const char* setting;
        int limit;
    } limits[] = {{"", 200}, {"50", 50}, {"1000", 1000}, {"abc", 200}, {"12x", 200}};
    for (const auto& c : limits) EXPECT_EQ(SuggestionLimit(QString::fromUtf8(c.setting)), c.limit) << c.setting;
}

// Only the typed text is folded by the caller here, and FilterStreets has to fold the street names
// itself: "УЛ" must find both "Ленина ул" and "УЛЬЯНОВА".
TEST(Suggestions, StreetFilterMatchesAnywhereAndKeepsYo) {
    TBase base;
    for (const char* n : {"Ленина ул", "УЛЬЯНОВА", "Мира пр", "Ёлочная", "ёлочный пер"}) {
        auto s = std::make_shared<TStreet>();
        s->Name = QString::fromUtf8(n);
        base.Streets.push_back(s);
    }
    // The result is left in base.FilteredStreets, which lives on between calls. The calls below
    // therefore depend on their order: the last one, with empty text, sees what the call before it
    // left.
    const auto filtered = [&](const char* text) {
        FilterStreets(base, LowerCaseCp1251(QString::fromUtf8(text)));
        QStringList out;
        for (const auto& s : base.FilteredStreets) out << s->Name;
        return out;
    };
    EXPECT_EQ(filtered("УЛ"), (QStringList{QString::fromUtf8("Ленина ул"), QString::fromUtf8("УЛЬЯНОВА")}));
    // The folding leaves Ё as it is, so "Ёлоч" becomes "Ёлоч" and "ёлоч" stays "ёлоч". Each finds
    // only the street written with the same letter.
    EXPECT_EQ(filtered("Ёлоч"), QStringList{QString::fromUtf8("Ёлочная")});
    EXPECT_EQ(filtered("ёлоч"), QStringList{QString::fromUtf8("ёлочный пер")});
    EXPECT_EQ(filtered(""), QStringList{QString::fromUtf8("ёлочный пер")}); // empty: unchanged
}

namespace {

// Runs the lists inside the real search page with a loaded map, so that one key press can be
// followed through the edit, the lists, the blinking objects and the card query.
class SuggestionFlow : public SearchFixture {
protected:
    void SetUp() override {
        SearchFixture::SetUp();
        TTown& t = open("Город", townbuilder::InfoDb{});
        town = &t;
        // The form is passed as the parent, and nothing in this class deletes the map.
        map = new TCartorix(form.get());
        map->resize(400, 300);
        townbuilder::MapStreamPlan plan = townbuilder::streetSearchPlan();
        // A line of ПОЛЕВАЯ (one house): what the street look-up finds.
        townbuilder::MapObjectSpec line = plan.Objects[3];
        // The copy keeps the geometry of object 3 and changes only its id and street. The id 9 is
        // what the one-house test later expects in BlinkSet. The plan must be complete before it
        // is turned into bytes below.
        line.ID = 9;
        line.Address->Street = 3;
        plan.Objects.push_back(line);
        map->LoadMapStream(townbuilder::mapStreamBytes(plan));
        t.Map = map;
        // The town was opened with an empty database, so the street names are put straight into
        // the base. The last one has no objects on the map.
        for (const char* n : {"ПОЛЕВАЯ", "ЛЕСНАЯ", "ОСТ. ЦЕНТР", "Нет на карте"}) {
            auto s = std::make_shared<TStreet>();
            s->Name = QString::fromUtf8(n);
            t.Base->Streets.push_back(s);
        }
        // Only the street and house edits are marked here. A test that types into the rubric edit
        // has to mark it itself.
        TSearchPage::MarkEditTyped(search().sEStreet);
        TSearchPage::MarkEditTyped(search().sENumber);
    }
    void TearDown() override {
        // The window is destroyed with no focus inside it: its page hooks outlive the TForm1 part.
        if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
        SearchFixture::TearDown();
    }
    // QLineEdit::setText does not emit textEdited, so the typing handler is called by hand after
    // it.
    void typeInto(QLineEdit* edit, const char* text) {
        edit->setText(QString::fromUtf8(text));
        lists().SuggestionEditTyped(edit);
    }
    SuggestionLists& lists() { return form->UserData->suggestions(); }
    TTown* town = nullptr;
    TCartorix* map = nullptr;
};

} // namespace

// A list of one entry is one line high, a long one stops at its design height.
TEST_F(SuggestionFlow, AListIsAsHighAsItsEntries) {
    typeInto(search().sEStreet, "есн");
    ASSERT_EQ(lists().sLStreetBox->count(), 1);
    const int one = lists().sLStreetBox->height();
    // One row plus the frame above and below, with 2 pixels to spare. The next check is the other
    // side of it: the row must fit in the viewport without being cut.
    EXPECT_LE(one, lists().sLStreetBox->sizeHintForRow(0) + 2 * lists().sLStreetBox->frameWidth() + 2);
    EXPECT_GE(lists().sLStreetBox->viewport()->height(), lists().sLStreetBox->sizeHintForRow(0));
    // "а" is found in ПОЛЕВАЯ, ЛЕСНАЯ and "Нет на карте" but not in "ОСТ. ЦЕНТР", which gives
    // three rows.
    typeInto(search().sEStreet, "а");
    ASSERT_GT(lists().sLStreetBox->count(), 1);
    EXPECT_GT(lists().sLStreetBox->height(), one);
    EXPECT_LE(lists().sLStreetBox->height(), 160);
}

TEST_F(SuggestionFlow, StreetFromTheKeyboardOffersHousesAndBlinks) {
    typeInto(search().sEStreet, "есн");
    EXPECT_EQ(itemsOf(lists().sLStreetBox), QStringList{QString::fromUtf8("ЛЕСНАЯ")});
    EXPECT_FALSE(lists().sLStreetBox->isHidden());
    lists().SuggestionEditKeyUp(search().sEStreet, Qt::Key_Return);
    EXPECT_EQ(search().sEStreet->text(), QString::fromUtf8("ЛЕСНАЯ"));
    EXPECT_TRUE(lists().sLStreetBox->isHidden());
    // Houses come in numeric order: as plain text "10" would stand before "2".
    EXPECT_EQ(itemsOf(lists().sLNumberBox), (QStringList{"1", "2", "10", QString::fromUtf8("10А")}));
    EXPECT_EQ(map->BlinkSet, std::vector<int32_t>{3}); // the street's own line

    // A house typed filters the street's houses; the one chosen blinks alone and searches.
    typeInto(search().sENumber, "10");
    EXPECT_EQ(itemsOf(lists().sLNumberBox), (QStringList{"10", QString::fromUtf8("10А")}));
    // Emptied so that a filled SQL after the key press can only come from the search that the
    // house choice starts.
    DataModule1->QMain.SQL.clear();
    lists().SuggestionEditKeyUp(search().sENumber, Qt::Key_Return);
    EXPECT_EQ(search().sENumber->text(), "10");
    EXPECT_EQ(map->BlinkSet, std::vector<int32_t>{1});
    EXPECT_TRUE(lists().sLNumberBox->isHidden());
    EXPECT_FALSE(DataModule1->QMain.SQL.isEmpty());
}

TEST_F(SuggestionFlow, OneHouseStreetBlinksWithoutOfferingHouses) {
    typeInto(search().sEStreet, "полев");
    // "полев" leaves ПОЛЕВАЯ as the only entry, so Enter takes it. With one house there is nothing
    // to choose: the list stays empty and the line added in SetUp blinks at once.
    lists().SuggestionEditKeyUp(search().sEStreet, Qt::Key_Return);
    EXPECT_EQ(search().sEStreet->text(), QString::fromUtf8("ПОЛЕВАЯ"));
    EXPECT_EQ(lists().sLNumberBox->count(), 0);
    EXPECT_EQ(map->BlinkSet, std::vector<int32_t>{9});
}

TEST_F(SuggestionFlow, HouseNotOnTheMapStillSearchesAndNoStreetGivesNoList) {
    typeInto(search().sENumber, "5"); // no street chosen
    EXPECT_TRUE(lists().sLNumberBox->isHidden());
    EXPECT_EQ(lists().sLNumberBox->count(), 0);

    // The street is set without its suggestion list and the house is added by hand, because 99 is
    // not among the houses that typing would offer for ЛЕСНАЯ.
    search().sEStreet->setText(QString::fromUtf8("ЛЕСНАЯ"));
    lists().sLNumberBox->addItem("99");
    // Cleared first, so an empty set afterwards shows that the click made nothing blink.
    map->ClearBlinkObjects();
    DataModule1->QMain.SQL.clear();
    lists().HouseClick();
    EXPECT_TRUE(map->BlinkSet.empty());
    EXPECT_FALSE(DataModule1->QMain.SQL.isEmpty());
}

TEST_F(SuggestionFlow, NotFoundRubricEntryRunsNoSearch) {
    TSearchPage::MarkEditTyped(search().sETopic);
    typeInto(search().sETopic, "zzz");
    ASSERT_EQ(itemsOf(lists().sLTopicBox), QStringList{"\"zzz\" нигде не встречается.."});
    DataModule1->QMain.SQL.clear();
    // The message row is copied into the edit like a real entry, but it must not be used as a
    // rubric to search for.
    lists().SuggestionListMouseUp(lists().sLTopicBox);
    EXPECT_EQ(search().sETopic->text(), "\"zzz\" нигде не встречается..");
    EXPECT_TRUE(DataModule1->QMain.SQL.isEmpty());
}

TEST_F(SuggestionFlow, AutoRepeatReleaseIsIgnored) {
    search().sEStreet->setText("abc");
    // The last argument marks the event as auto-repeat. While Escape is held down such releases
    // keep coming, and only the real one, sent below without the flag, clears the edit.
    QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(search().sEStreet, &repeat);
    EXPECT_EQ(search().sEStreet->text(), "abc");
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(search().sEStreet, &release);
    EXPECT_TRUE(search().sEStreet->text().isEmpty());
}
