/*
 * Checks how the events window turns database rows into its tree of events, venues, dates and
 * times, and what it does when data is missing or cannot be read. A typical test writes a small
 * database with write(), calls a loading method such as LoadFilms with a start and an end day, and
 * inspects CurrentAfisha. Later tests record views in a history and step through them, and open
 * the TV programme from a stored help file. Messages to the user land in the fixture's recorder,
 * so a silent failure and a reported one can be told apart.
 */
#include "tests/features/events/events_fixture.h"

#include "tests/support/help_viewers.h"
#include "townbuilder/help_file.h"

#include "platform/db.h"

#include <QFile>
#include <QFileInfo>
#include <QTabBar>

using eventsfix::addShow;
using eventsfix::dec;
using eventsfix::dump;
using eventsfix::jpeg;

namespace {

// Four types (one with past events only, one without events), three venues and
// three events: one at two venues on one day with three times at each, one over
// the whole month without seances, one in November.
townbuilder::AfishaDb sampleDb(bool reversed = false) {
    townbuilder::AfishaDb db;
    db.Sprav = {{1, "Кино", jpeg(16, 16)}, {2, "Театр", {}}, {3, "Концерты", {}}, {4, "Цирк", {}}};
    // The last two fields are the logo flag and the logo's bytes. Venue 2 has a picture but flag
    // 0, and venue 3 has the flag but no JPEG, so both come out without a picture.
    db.Places = {{1, 501, "Драмтеатр", "Касса с 10:00", 1, jpeg(40, 30)},
                 {2, 502, "ДК Строитель", "", 0, jpeg(8, 8)},
                 {3, 503, "Кинотеатр Заря", "", 1, QByteArray("GIF89a not a jpeg")}};
    // The two numbers are the picture's id and the type's id. The third picture starts with the
    // JPEG marker FF D8 but holds no image, so a check of the first bytes alone would accept it.
    db.Measures = {{1, "Ревизор", "Комедия", 1, 2, jpeg(120, 80)},
                   {2, "Выставка кукол", "", 0, 3, {}},
                   {3, "Старый фильм", "", 3, 1, QByteArray("\xFF\xD8 broken", 9)}};
    const auto t = [](int h, int m) { return plat::EncodeTime(h, m, 0); };
    // Times are given out of order, and in another order at the second venue, so the sorted lists
    // the tests expect must come from the loading.
    addShow(db, 1, 1, dec(12), dec(12), {t(19, 0), t(9, 30), t(13, 0)});
    addShow(db, 1, 2, dec(12), dec(12), {t(13, 0), t(19, 0), t(9, 30)});
    addShow(db, 2, 1, dec(1), dec(31));
    addShow(db, 3, 3, eventsfix::day(2026, 11, 1), eventsfix::day(2026, 11, 5), {0.0, t(19, 30)});
    if (reversed) {
        std::reverse(db.Shows.begin(), db.Shows.end());
        std::reverse(db.Seanses.begin(), db.Seanses.end());
    }
    db.Version = 3;
    return db;
}

} // namespace

class EventsData : public EventsFixture {};

TEST_F(EventsData, TreeIsTheSameWhateverTheRowOrder) {
    // A line of dump() reads event@venue, first and last day, times. The November event falls
    // outside 12 December; the month-long exhibition covers that day and comes before event 1, so
    // the order does not follow the ids.
    const QStringList expected = {"2@1 1.12 00:00-31.12 00:00 []",
                                  "1@1 12.12 00:00-12.12 00:00 [9:30,13:00,19:00]",
                                  "1@2 12.12 00:00-12.12 00:00 [9:30,13:00,19:00]"};
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        write(sampleDb(reversed));
        window->LoadFilms(dec(12), dec(12));
        EXPECT_EQ(dump(*window->CurrentAfisha), expected);
        const TMeasure& play = *window->CurrentAfisha->Measures.at(1);
        EXPECT_EQ(play.Name, "Ревизор");
        EXPECT_EQ(play.Desc, "Комедия");
        EXPECT_EQ(play.TypeId, 2);
        ASSERT_EQ(play.Places.size(), 2u);
        EXPECT_EQ(play.Places[0].Title, "Драмтеатр");
        EXPECT_EQ(play.Places[0].MainId, 501);
        EXPECT_EQ(play.Places[0].Descr, "Касса с 10:00");
        EXPECT_EQ(play.Places[1].MainId, 502);
    }
}

TEST_F(EventsData, TimesAreHoursAndMinutesAndANullTimeIsNone) {
    write(sampleDb());
    // Days 0 to 99999 take in all the sample dates. The November event still comes last, so events
    // are not ordered by their first day.
    window->LoadFilms(0, 99999);
    EXPECT_EQ(dump(*window->CurrentAfisha).last(), "3@3 1.11 00:00-5.11 00:00 [19:30]");
    EXPECT_EQ(window->CurrentAfisha->Measures.at(0)->Places.at(0).Dates.at(0).Times, QStringList());
}

// A start time of 0:00:00 stands for "no time", whatever day number it carries;
// the first minutes after midnight are times.
TEST_F(EventsData, MidnightIsNoTime) {
    // A time value is a day number plus a fraction of a day: 0:05 is 5/1440. Only the fraction
    // decides, so dec(12) alone has no time, while dec(12) + 5/1440 gives 0:05.
    const struct {
        const char* name;
        plat::TDateTime time;
        QStringList expected;
    } cases[] = {
        {"zero", 0.0, {}},
        {"a day number with no time", dec(12), {}},
        {"a day before the epoch", -3.0, {}},
        {"five past midnight", plat::EncodeTime(0, 5, 0), {"0:05"}},
        {"a day number and five past midnight", dec(12) + plat::EncodeTime(0, 5, 0), {"0:05"}},
        {"one minute before midnight", plat::EncodeTime(23, 59, 0), {"23:59"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        townbuilder::AfishaDb db = sampleDb();
        db.Shows.clear();
        db.Seanses.clear();
        addShow(db, 1, 1, dec(12), dec(12), {c.time});
        write(db);
        window->LoadFilms(dec(12), dec(12));
        ASSERT_EQ(window->CurrentAfisha->Measures.size(), 1u);
        EXPECT_EQ(window->CurrentAfisha->Measures.at(0)->Places.at(0).Dates.at(0).Times, c.expected);
    }
}

TEST_F(EventsData, PicturesAreReadOncePerEventAndVenueAndBadOnesLeftOut) {
    write(sampleDb());
    window->LoadFilms(0, 99999);
    const auto& m = window->CurrentAfisha->Measures;
    ASSERT_EQ(m.size(), 3u);
    const TMeasure& exhibition = *m[0];
    const TMeasure& play = *m[1];
    const TMeasure& film = *m[2];
    EXPECT_EQ(play.Picture.size(), QSize(120, 80));
    EXPECT_TRUE(exhibition.Picture.isNull()); // no picture
    EXPECT_TRUE(film.Picture.isNull());       // not a JPEG
    EXPECT_EQ(film.PictId, 3);
    // The venue under both events: one decoded picture, shared.
    EXPECT_EQ(play.Places[0].Picture.size(), QSize(40, 30));
    // Equal cache keys mean one shared image; decoding the same bytes twice would give two keys.
    EXPECT_EQ(play.Places[0].Picture.cacheKey(), exhibition.Places[0].Picture.cacheKey());
    EXPECT_TRUE(play.Places[1].Picture.isNull()); // logo 0: its bytes are not read
    EXPECT_TRUE(film.Places[0].Picture.isNull());

    EXPECT_TRUE(TfAfisha::LoadJpegFromBlob(QByteArray()).isNull());
    EXPECT_TRUE(TfAfisha::LoadJpegFromBlob("GIF89a").isNull());
    // Picture 124 has no file yet. The same call succeeds once the file is written below, so a
    // miss must not be remembered.
    EXPECT_TRUE(TfAfisha::LoadPict(124).isNull());
    QDir().mkpath(dir.filePath("program/afisha"));
    QFile f(dir.filePath("program/afisha/124.jpg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(jpeg(64, 48));
    f.close();
    EXPECT_EQ(TfAfisha::LoadPict(124).size(), QSize(64, 48));
    EXPECT_TRUE(TfAfisha::LoadPict(125).isNull());
}

TEST_F(EventsData, RangesOverlapByWholeDays) {
    townbuilder::AfishaDb db;
    db.Sprav = {{1, "Театр", {}}};
    db.Places = {{1, 0, "Сцена", "", 0, {}}};
    struct Range {
        int id;
        plat::TDateTime start, end;
    };
    const Range ranges[] = {
        {10, dec(1), dec(31)},          // holds the period
        {11, dec(5), dec(10, 8)},       // ends on Start, before its time of day
        {12, dec(12), dec(15)},         // starts on End
        {13, dec(12, 18), dec(12, 22)}, // starts at 18:00 on End
        {14, dec(1), dec(9, 23, 59)},   // ends the day before
        {15, dec(13), dec(20)},         // starts the day after
        {16, eventsfix::day(1950, 1, 1), eventsfix::day(1950, 1, 2)},
    };
    for (const Range& r : ranges) {
        db.Measures.push_back({r.id, QString("e%1").arg(r.id), "", 0, 1, {}});
        addShow(db, r.id, 1, r.start, r.end);
    }
    write(db);
    struct Case {
        const char* name;
        plat::TDateTime start, end;
        std::vector<int> ids;
    };
    // Both ends of the period count as whole days. Event 11 ends on 10 December at 8:00 and is
    // found even from 12:00 that day; event 13 starts at 18:00 on 12 December and is found though
    // the period ends at 9:00. Event 14 ends on 9 December at 23:59 and is left out.
    const Case cases[] = {
        {"10 to 12 December", dec(10), dec(12), {10, 11, 12, 13}},
        {"with times of day", dec(10, 12), dec(12, 9), {10, 11, 12, 13}},
        {"the day after End", dec(13), dec(13), {10, 12, 15}},
        {"everything", 0, 99999, {10, 11, 12, 13, 14, 15, 16}},
        {"empty", dec(1) + 400, dec(1) + 400, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loaded(c.start, c.end), c.ids);
    }
}

TEST_F(EventsData, AFailingQueryLeavesNoEvents) {
    write(sampleDb());
    window->LoadFilms(0, 99999);
    // Makes sure events were there, so the empty list later shows that a failed load clears the
    // old ones.
    ASSERT_EQ(window->CurrentAfisha->Measures.size(), 3u);
    {
        // The scope ends this second connection before the window loads again.
        plat::db::Connection c;
        c.Open(dbPath());
        c.ExecSQL("DROP TABLE seans");
    }
    window->LoadFilms(0, 99999);
    EXPECT_TRUE(window->CurrentAfisha->Measures.empty());
    EXPECT_TRUE(messages.shown.empty());
}

// Pictures that cannot be read leave only themselves out.
TEST_F(EventsData, AFailingPictureQueryKeepsTheEvents) {
    // Dropping the file column of one table makes only that table's picture query fail; the flags
    // say which pictures must survive. Without measure.file the venue's picture stays, and the
    // other way round.
    const struct {
        const char* table;
        bool eventPictures, venuePictures;
    } cases[] = {{"measure", false, true}, {"place", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        write(sampleDb());
        {
            plat::db::Connection db;
            db.Open(dbPath());
            db.ExecSQL(QString("ALTER TABLE %1 DROP COLUMN file").arg(c.table));
        }
        window->LoadFilms(0, 99999);
        const auto& m = window->CurrentAfisha->Measures;
        ASSERT_EQ(m.size(), 3u);
        EXPECT_EQ(m[1]->Picture.isNull(), !c.eventPictures);
        EXPECT_EQ(m[1]->Places[0].Picture.isNull(), !c.venuePictures);
        EXPECT_FALSE(m[1]->Places[0].Dates.empty());
        EXPECT_TRUE(messages.shown.empty());
        // Empties the tree and deletes the file, so that the next case cannot pass on pictures or
        // columns left from this one.
        window->CurrentAfisha->Measures.clear();
        QFile::remove(dbPath());
    }
}

TEST_F(EventsData, TypesComeWithAllFirstAndTabsForTypesWithEvents) {
    write(sampleDb());
    window->LoadTypesMeasure();
    const auto& types = window->CurrentAfisha->Types;
    ASSERT_EQ(types.size(), 5u);
    QStringList names;
    QList<bool> shown;
    for (const TTypeMeasure& t : types) {
        names << t.Name;
        shown << t.Shown;
        EXPECT_TRUE(t.Active);
    }
    EXPECT_EQ(names, QStringList({"Все", "Кино", "Театр", "Концерты", "Цирк"}));
    EXPECT_EQ(types[0].Id, -1);
    EXPECT_EQ(shown, QList<bool>({true, true, true, true, false})); // Кино: past events only
    EXPECT_EQ(types[1].Picture.size(), QSize(16, 16));
    QStringList tabs;
    for (int i = 0; i < window->sTabControl1->count(); ++i) {
        tabs << window->sTabControl1->tabText(i);
        // A tab's data holds its type id. Tab i matches types[i] only because the one hidden type,
        // the one without events, is the last in the list.
        EXPECT_EQ(window->sTabControl1->tabData(i).toInt(), types[size_t(i)].Id);
    }
    EXPECT_EQ(tabs, QStringList({"Все", "Кино", "Театр", "Концерты"}));
}

TEST_F(EventsData, VersionAndAMissingOrBrokenDatabase) {
    write(sampleDb());
    EXPECT_EQ(window->GetCurrVersion(), 3);
    EXPECT_TRUE(messages.shown.empty());

    const QString message = "Не обнаружена база данных Афиши. Переустановите программу.";
    QFile::remove(dbPath());
    window->LoadDB();
    EXPECT_EQ(window->GetCurrVersion(), -1);
    // One message comes from LoadDB and one from GetCurrVersion: each call reports the missing
    // file itself.
    EXPECT_EQ(messages.texts(), QStringList({message, message}));
    EXPECT_FALSE(QFileInfo::exists(dbPath())); // never created

    messages.shown.clear();
    townbuilder::writeGarbageFile(dbPath());
    EXPECT_EQ(window->GetCurrVersion(), -1);
    EXPECT_EQ(messages.texts(), QStringList({message}));
}

TEST_F(EventsData, PluralFormsOfDays) {
    struct Case {
        std::vector<int> n;
        const char* word;
    };
    // The last digit chooses the form, except that 11 to 14 take the third: 21 and 101 go with 1,
    // 22 goes with 2, but 12 and 111 go with 0 and 5.
    const Case cases[] = {
        {{1, 21, 101}, " день"}, {{2, 3, 4, 22}, " дня"}, {{0, 5, 11, 12, 14, 19, 25, 111}, " дней"}};
    for (const Case& c : cases)
        for (int n : c.n) {
            QString word;
            TfAfisha::RussianPluralForm(n, " день", " дня", " дней", word);
            EXPECT_EQ(word, QString::fromUtf8(c.word)) << n;
        }
}

TEST_F(EventsData, HistoryKeepsNineAndDropsTheForwardOnes) {
    write(sampleDb());
    window->LoadFilms(0, 99999);
    TAfisha& a = *window->CurrentAfisha;
    TAfishaHist& h = *window->AfishaHistory;
    // Twelve views go into a history of nine, so those of 1 to 3 December fall out and 4 December
    // is first. Even days make a one-day range, odd days a range of ten: day 4 is captioned
    // 4.12.2026, day 5 runs from 5 to 14 December.
    for (int i = 1; i <= 12; ++i) {
        a.RangeStart = dec(i);
        a.RangeEnd = dec(i) + (i % 2 == 0 ? 0 : 9);
        window->RecordView();
    }
    EXPECT_EQ(h.Top, 9);
    EXPECT_EQ(h.Position, 9);
    ASSERT_EQ(h.Snapshots.size(), 9u);
    EXPECT_EQ(h.Snapshots.front()->RangeStart, dec(4));
    EXPECT_EQ(h.Snapshots.back()->RangeStart, dec(12));
    // Snapshots share the event objects.
    EXPECT_EQ(h.Snapshots.front()->Measures.at(0).get(), a.Measures.at(0).get());

    for (int i = 0; i < 8; ++i)
        window->sBitBtn3Click();
    EXPECT_EQ(h.Position, 1);
    EXPECT_EQ(window->lblDate->text(), "4.12.2026");
    EXPECT_EQ(a.RangeStart, dec(4));
    window->sBitBtn3Click(); // at the first: nothing
    EXPECT_EQ(h.Position, 1);
    EXPECT_EQ(window->CalendarDate(), dec(4));
    window->sBitBtn2Click();
    EXPECT_EQ(h.Position, 2);
    EXPECT_EQ(window->lblDate->text(), "5.12.2026 - 14.12.2026");
    a.RangeStart = dec(20);
    window->RecordView(); // drops the seven after position 2
    EXPECT_EQ(h.Top, 3);
    EXPECT_EQ(h.Position, 3);
    window->sBitBtn2Click();
    EXPECT_EQ(h.Position, 3);
    EXPECT_EQ(h.Snapshots.back()->RangeStart, dec(20));
}

// Today is 10.12.2026: a view recorded "from the beginning" is shown from today.
TEST_F(EventsData, ARestoredEntryGivesTheCalendarDayAndCaptionItWasShownWith) {
    struct Case {
        const char* name;
        QString caption;
        plat::TDateTime calendarDay, rangeStart, rangeEnd;
        plat::TDateTime shownDay;
        const char* shownCaption;
    };
    // A start of 0 means from the beginning and is shown from today, for a month at most. dec(31)
    // + 60 is 1 March 2027, so that caption stops at 10 January; dec(20) lies within the month and
    // stays. Times of day are dropped, so 7 December 0:00 to 23:00 is one day.
    const Case cases[] = {
        {"recorded caption wins", "12.12.2026", dec(12), dec(1), dec(31), dec(12), "12.12.2026"},
        {"range from its first whole day", {}, 0, dec(5, 18), dec(14), dec(5), "5.12.2026 - 14.12.2026"},
        {"one day", {}, 0, dec(7), dec(7, 23), dec(7), "7.12.2026"},
        {"from the beginning, a month at most", {}, 0, 0, dec(31) + 60, dec(10), "10.12.2026 - 10.1.2027"},
        {"from the beginning, to its end", {}, 0, 0, dec(20), dec(10), "10.12.2026 - 20.12.2026"},
    };
    for (const Case& c : cases) {
        TAfisha view;
        view.RangeStart = c.rangeStart;
        view.RangeEnd = c.rangeEnd;
        TAfishaHist h;
        h.Push(view, c.caption, c.calendarDay);
        TAfisha current;
        // Restore takes an index from 0, puts the recorded range unchanged into current and
        // returns separately what to show. Index 1 is past the only entry and gives nothing.
        const std::optional<TAfishaShown> shown = h.Restore(0, current);
        ASSERT_TRUE(shown.has_value()) << c.name;
        EXPECT_EQ(shown->CalendarDay, c.shownDay) << c.name;
        EXPECT_EQ(shown->Caption, QString::fromUtf8(c.shownCaption)) << c.name;
        EXPECT_EQ(current.RangeStart, c.rangeStart) << c.name;
        EXPECT_FALSE(h.Restore(1, current).has_value()) << c.name;
    }
}

// Going back to a page of one event puts the recorded event's mark back on the shared
// objects, whichever was marked since; the window's widgets are left to the window.
TEST_F(EventsData, ARestoredEntryMarksTheRecordedEventAndTheEndsGiveNothing) {
    write(sampleDb());
    window->LoadFilms(0, 99999);
    TAfisha& a = *window->CurrentAfisha;
    ASSERT_GE(a.Measures.size(), 2u);
    TAfishaHist h;
    h.Push(a, "first", dec(1));
    a.DocMode = 1;
    a.SelectedMeasure = a.Measures[1]->Id;
    h.Push(a, "second", dec(2));
    // Snapshots share the event objects, so these marks reach the recorded views too. Stepping to
    // an entry has to set them again from its SelectedMeasure.
    a.Measures[0]->Selected = true;
    a.Measures[1]->Selected = false;
    window->lblDate->setText("untouched");

    EXPECT_FALSE(h.Forward(a).has_value());
    const std::optional<TAfishaShown> back = h.Back(a);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->Caption, "first");
    EXPECT_EQ(a.DocMode, 0);
    EXPECT_FALSE(h.Back(a).has_value());
    const std::optional<TAfishaShown> forward = h.Forward(a);
    ASSERT_TRUE(forward.has_value());
    EXPECT_EQ(forward->Caption, "second");
    EXPECT_EQ(forward->CalendarDay, dec(2));
    EXPECT_EQ(a.DocMode, 1);
    EXPECT_FALSE(a.Measures[0]->Selected);
    EXPECT_TRUE(a.Measures[1]->Selected);
    EXPECT_EQ(window->lblDate->text(), "untouched");
}

TEST_F(EventsData, TvProgrammeGoesToThePrivateTempFolderAndOpensInTheHelpViewer) {
    townbuilder::AfishaDb db = sampleDb();
    db.Tv = townbuilder::simpleHelpFile(QString::fromUtf8("Телепрограмма"), QString::fromUtf8("Первый канал"));
    write(db);
    const QString path = QDir(plat::privateTempFolder()).filePath("tv.chm");
    // An old file lies at the path beforehand; the later comparison with db.Tv passes only if it
    // is replaced whole, with nothing of the old text left.
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older and longer programme");
    old.close();
    window->LoadDB();
    window->ShowTV();
    EXPECT_EQ(testsupport::shownHelpText(), QString::fromUtf8("Телепрограмма\nПервый канал"));
    EXPECT_TRUE(shell.calls.empty()); // not handed to the desktop
    testsupport::closeHelpViewers();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), db.Tv);
    f.close();

    // A file that cannot be replaced ends it silently.
    QFile::remove(path);
    // A folder of the same name makes it impossible to open the path for writing.
    QDir().mkpath(path);
    window->ShowTV();
    EXPECT_TRUE(testsupport::openHelpViewers().empty());
    QDir(path).removeRecursively();

    // A NULL programme, and no row at all, open nothing.
    db.Tv.clear();
    db.TvNullRow = true;
    write(db);
    window->LoadDB();
    window->ShowTV();
    db.TvNullRow = false;
    write(db);
    window->LoadDB();
    window->ShowTV();
    // One check serves both passes, because a viewer opened by either would still be open.
    EXPECT_TRUE(testsupport::openHelpViewers().empty());
    EXPECT_TRUE(messages.shown.empty());
}
