/*
 * Checks the events window from the database file to the text on the page. A test writes a
 * database, then either shows the window or loads it by hand with openLoaded, and compares the
 * flattened document, the caption, the calendar and the history position with what the fixed date
 * implies. Links are followed by handing an item's jump id to the window's own handler. Update
 * checks are answered by a fake or a loopback server, and their global or borrowed settings are
 * undone by scope guards.
 */
#include "tests/features/events/events_fixture.h"

#include "mainwindow/module_update_dialog.h"
#include "platform/event_hook.h"
#include "tests/support/file_bytes.h"
#include "tests/support/focus_chain.h"
#include "tests/support/http_server.h"
#include "tests/support/module_update_fake.h"
#include "townbuilder/rar_archive.h"
#include "towndata/web_sites.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using eventsfix::addShow;
using eventsfix::dec;
using eventsfix::jpeg;
using plat::RVData;
using plat::RVTable;

namespace {

// Besides text and style an entry keeps where it came from, because a jump id is looked up by
// container and item number. The data pointer is borrowed from the document and is of use only
// while that content stands.
struct Entry {
    QString text;
    int style = 0;
    int tag = 0;
    RVData* data = nullptr;
    int itemNo = -1;
};

// The document's text items in document order, tables included.
void flatten(RVData& d, std::vector<Entry>& out) {
    // A table cell is itself an RVData, so nested tables are handled by recursion, row by row and
    // left to right. Cells that are not shown are skipped. The index i counts within its own
    // container, which is why it is stored together with &d.
    for (int i = 0; i < d.ItemCount(); ++i) {
        const plat::RVItem& item = d.Item(i);
        if (item.Type == plat::RVItemType::Table) {
            RVTable& t = *item.Table;
            for (int r = 0; r < t.RowCount(); ++r)
                for (int c = 0; c < t.ColCount(); ++c)
                    if (t.Cells(r, c).IsShown()) flatten(t.Cells(r, c), out);
        } else if (item.Type == plat::RVItemType::Text) {
            out.push_back({item.Text, item.StyleNo, item.Tag, &d, i});
        }
    }
}

// 400 characters are well over the 150 that the list shows, so a cut text and a whole one cannot
// be confused.
QString fourHundred(QChar c) {
    return QString(400, c);
}

// Today is 10 December 2026: a play at two venues on the 12th with two times
// at one and one at the other; a film with past shows only; a concert series
// over the month; a type without events.
townbuilder::AfishaDb windowDb() {
    townbuilder::AfishaDb db;
    db.Sprav = {{1, "Кино", {}}, {2, "Театр", {}}, {3, "Концерты", {}}, {4, "Цирк", {}}};
    db.Places = {{1, 501, "Драмтеатр", "Старейший театр города", 1, jpeg(60, 40)},
                 {2, 502, "ДК Строитель", "", 0, {}},
                 {3, 503, "Кинотеатр Заря", "", 0, {}}};
    db.Measures = {{1, "Ревизор", fourHundred(u'ж'), 1, 2, jpeg(120, 80)},
                   {2, "Старый фильм", "", 0, 1, {}},
                   {3, "Вечер романса", "", 0, 3, {}}};
    const auto t = [](int h, int m) { return plat::EncodeTime(h, m, 0); };
    // The later time is given first, so the tests that expect 13:00 above 19:00 also cover the
    // sorting.
    addShow(db, 1, 1, dec(12), dec(12), {t(19, 0), t(13, 0)});
    addShow(db, 1, 2, dec(12), dec(12), {t(18, 30)});
    addShow(db, 2, 3, eventsfix::day(2026, 11, 1), eventsfix::day(2026, 11, 5));
    addShow(db, 3, 1, dec(1), dec(31), {t(19, 0)});
    db.Version = 3;
    return db;
}

} // namespace

class EventsWindow : public EventsFixture {
protected:
    std::vector<Entry> entries() {
        std::vector<Entry> out;
        flatten(window->rvAfisha->Data(), out);
        return out;
    }
    QStringList texts() {
        QStringList out;
        for (const Entry& e : entries())
            out << e.text;
        return out;
    }
    // Returns the first item in the given style, in document order; an empty text matches any item
    // of that style. The result is null when nothing matches.
    const Entry* find(int style, const QString& text = {}) {
        // The returned pointer points into this static list, which the next call refills. Use a
        // result before calling find or click again.
        static std::vector<Entry> kept;
        kept = entries();
        for (const Entry& e : kept)
            if (e.style == style && (text.isEmpty() || e.text == text)) return &e;
        return nullptr;
    }
    // Clicks the link of the first item in that style (and text).
    void click(int style, const QString& text = {}) {
        const Entry* e = find(style, text);
        ASSERT_NE(e, nullptr) << style << " " << text.toStdString();
        // A negative id means that the item is not a link. The assertions here leave only click
        // itself, so the calling test runs on after a failure.
        const int id = window->rvAfisha->Rendering()->JumpIdOf(e->data, e->itemNo);
        ASSERT_GE(id, 0);
        window->rvAfishaJump(window->rvAfisha, id);
    }
    // Loads and shows the content without opening the window. The range from 0 to 99999 is wide
    // enough for the events of these databases. The view is recorded last, when the page is
    // complete, so on a fresh window the history stands at 1 and the first link followed takes it
    // to 2.
    void openLoaded() {
        window->CurrentAfisha->RangeStart = 0;
        window->CurrentAfisha->RangeEnd = 99999;
        window->LoadFilms(0, 99999);
        window->LoadTypesMeasure();
        window->CreateDoc(0);
        window->RecordView();
    }
};

TEST_F(EventsWindow, OpeningLoadsEverythingStoresTheVersionAndRecordsAView) {
    write(windowDb());
    town->Options->VerAfs = 1;
    window->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Афиша города");
    EXPECT_EQ(window->size(), QSize(792, 531));
    EXPECT_EQ(town->Options->VerAfs, 3);
    // The caption runs from today for 31 days, although the range kept below is 0 to 99999: 10
    // December plus 31 days is 10 January.
    EXPECT_EQ(window->lblDate->text(), "10.12.2026 - 10.1.2027");
    EXPECT_EQ(window->CalendarDate(), dec(10));
    EXPECT_EQ(window->CurrentAfisha->RangeStart, 0);
    EXPECT_EQ(window->CurrentAfisha->RangeEnd, 99999);
    EXPECT_EQ(window->CurrentAfisha->Measures.size(), 3u);
    EXPECT_EQ(window->AfishaHistory->Position, 1);
    // The tab for everything and one for each of the three types that have events; the fourth type
    // has none and gets no tab.
    EXPECT_EQ(window->sTabControl1->count(), 4);
    EXPECT_TRUE(window->sSpeedButtons[5]->isChecked());
    // The capital letter is the Latin C, spliced in on its own so that it is not mistaken for the
    // Cyrillic letter that looks the same.
    EXPECT_EQ(window->sSpeedButtons[0]->text(),
              QString::fromUtf8("На ") + QChar(u'C') + QString::fromUtf8("егодня"));
    const QStringList shown = texts();
    EXPECT_TRUE(shown.contains("Театр"));
    EXPECT_TRUE(shown.contains("Ревизор"));
    EXPECT_TRUE(messages.shown.empty()); // no update is offered
    // Back to the opening view shows it as it was shown, not from day 0.
    window->sSpeedButton2Click();
    EXPECT_EQ(window->lblDate->text(), "11.12.2026");
    window->sBitBtn3Click();
    EXPECT_EQ(window->lblDate->text(), "10.12.2026 - 10.1.2027");
    EXPECT_EQ(window->CalendarDate(), dec(10));
    window->sBitBtn1->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), 1);

    // The next opening reads the database as it is then.
    townbuilder::AfishaDb newer = windowDb();
    newer.Version = 5;
    write(newer);
    window->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(town->Options->VerAfs, 5);
    // The position went from 1 to 2 with the button for tomorrow, back to 1 with Back, and to 2
    // again with this opening.
    EXPECT_EQ(window->AfishaHistory->Position, 2); // kept between openings, after the Back above
}

TEST_F(EventsWindow, AMissingDatabaseShowsTheMessageAndClosesTheWindow) {
    town->Options->VerAfs = 7;
    QTimer::singleShot(3000, window.get(), [this] { window->done(99); }); // a safety net only
    const int result = window->exec();
    // The three ways out can be told apart: Rejected is 0, the close button gives 1 and the safety
    // net 99.
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(messages.texts(), QStringList({"Не обнаружена база данных Афиши. Переустановите программу."}));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(town->Options->VerAfs, 7);
    // The failed opening must not leave a newly created file behind, or the next one would find a
    // database without events.
    EXPECT_FALSE(QFileInfo::exists(dbPath()));
}

// Without afisha.db the opening still asks for an update: taking it brings the
// database, and the window shows its events instead of closing.
TEST_F(EventsWindow, AMissingDatabaseComesWithTheOfferedUpdate) {
    testsupport::LoopbackHttpServer server;
    // Nothing is expected to answer at port 1, so a request that goes to any site but the first
    // fails locally instead of reaching the network.
    for (QString& site : WebSites().Modules) site = "http://127.0.0.1:1/";
    WebSites().Modules[0] = server.baseUrl();
    // The site list is global. The guard restores it even when an assertion ends the test early.
    const auto resetSites = qScopeGuard([] { ResetWebSites(); });
    town->Options->TownKey = "demo";
    town->Options->AfsUrl = 0;
    town->Options->VerAfs = 2;
    // The database is built outside the town's folder, which has to stay without one until the
    // update delivers it.
    QTemporaryDir scratch;
    townbuilder::writeAfishaDb(scratch.filePath("afisha.db"), windowDb());
    const QByteArray archive =
        townbuilder::rar4StoredBytes({{"afisha.db", testsupport::fileBytes(scratch.filePath("afisha.db"))}});
    server.route("/upd/afisha.rar", {200, archive});
    // The description offers version 6 against the stored 2, and its size is taken from the
    // archive itself so that the two agree.
    server.route("/demo.upd", {200, "[Afisha]\r\nVer=6\r\nSize=" + QByteArray::number(archive.size()) +
                                        "\r\nFile=upd/afisha.rar\r\nFileNew=upd/afisha.rar\r\n"});
    TfUpdate update;
    DialogModuleUpdate updates;
    updates.SetDialog(&update);
    window->SetUpdateOffer(&updates);
    // Guards and locals are undone in reverse order, so the window forgets the offer before
    // updates and the dialog are destroyed.
    const auto noOffer = qScopeGuard([this] { window->SetUpdateOffer(nullptr); });
    // The user takes the offered update as soon as its dialog shows.
    EventHook take(&update, [&](QEvent* e) {
        // The click is queued rather than made inside the show event, so the dialog has finished
        // showing when it is accepted.
        if (e->type() == QEvent::Show) QTimer::singleShot(0, &update, [&] { update.sBitBtn2->click(); });
        return false;
    });

    window->show();
    QElapsedTimer guard;
    guard.start();
    // Position stays 0 until a view is recorded, which marks the end of a successful opening. The
    // loop also ends if the window closes or 30 seconds pass, and the checks below then fail.
    while (window->isVisible() && window->AfishaHistory->Position == 0 && guard.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->AfishaHistory->Position, 1);
    EXPECT_EQ(window->CurrentAfisha->Measures.size(), 3u);
    EXPECT_TRUE(texts().contains("Ревизор"));
    // This is the number from the update's description. The delivered database itself carries 3,
    // so the opening after the update must not put that in its place.
    EXPECT_EQ(town->Options->VerAfs, 6);
    EXPECT_EQ(messages.texts(), QStringList({"Не обнаружена база данных Афиши. Переустановите программу.",
                                             "Обновление успешно завершено"}));
    window->sBitBtn1->click();
}

// The update button asks for the events module and acts on every answer; the
// database is closed while an offered update runs. The TV programme asks for its own.
TEST_F(EventsWindow, TheUpdateButtonActsOnEveryAnswerOfTheOffer) {
    using Check = ModuleUpdateOffer::Check;
    write(windowDb());
    window->show();
    QCoreApplication::processEvents();
    ASSERT_EQ(town->Options->VerAfs, 3);
    testsupport::ModuleUpdateFake updates;
    window->SetUpdateOffer(&updates);
    const auto noOffer = qScopeGuard([this] { window->SetUpdateOffer(nullptr); });
    // The line feed stands before the carriage return in this message, and the comparison is
    // exact.
    const QString latest = QString::fromUtf8("Вы имеете последнюю версию Афиши. \n\rОбновление не требуется. ");
    struct Case {
        const char* what;
        Check check;
        bool ok;
        const char* version;
        int shows, verAfs;
        QStringList messages;
    };
    // The stored version starts at 3 in each case. It becomes 9 only when the update is taken and
    // its number can be read: declining leaves 3 although the offer names 9, and "x" is not a
    // number, so 3 stays as well.
    const Case cases[] = {
        {"latest", Check::Latest, false, "", 0, 3, {latest}},
        {"failed", Check::Failed, false, "", 0, 3, {}},
        {"declined", Check::Offered, false, "9", 1, 3, {}},
        {"taken", Check::Offered, true, "9", 1, 9, {}},
        {"taken, no number", Check::Offered, true, "x", 1, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The window and the fake are shared by the cases, so what the previous one left is
        // cleared before the click.
        town->Options->VerAfs = 3;
        messages.shown.clear();
        updates.checks.clear();
        updates.shows = 0;
        updates.check = c.check;
        // Starts as true so that the check below passes only if show ran and found the database
        // closed.
        bool connectedDuring = true;
        updates.show = [&](QString& version) {
            connectedDuring = window->Connected();
            version = QString::fromLatin1(c.version);
            return c.ok;
        };
        window->sBitBtn4Click();
        EXPECT_EQ(updates.checks, std::vector<ModuleUpdateOffer::Module>{ModuleUpdateOffer::Module::Events});
        EXPECT_EQ(updates.shows, c.shows);
        if (c.shows > 0) {
            EXPECT_FALSE(connectedDuring);
        }
        EXPECT_EQ(town->Options->VerAfs, c.verAfs);
        EXPECT_EQ(messages.texts(), c.messages);
    }

    updates.checks.clear();
    updates.check = Check::Latest;
    window->CheckUpdateTV();
    EXPECT_EQ(updates.checks, std::vector<ModuleUpdateOffer::Module>{ModuleUpdateOffer::Module::TvProgramme});
    window->sBitBtn1->click();
}

TEST_F(EventsWindow, RangeButtonsOnEveryWeekday) {
    // One event a day from 20 November to 28 February, its id the day's number.
    townbuilder::AfishaDb db;
    db.Sprav = {{1, "Кино", {}}};
    db.Places = {{1, 0, "Зал", "", 0, {}}};
    // A day number doubles as the event's id, so the loaded ids tell directly which days were
    // loaded.
    const int first = int(eventsfix::day(2026, 11, 20));
    const int last = int(eventsfix::day(2027, 2, 28));
    for (int d = first; d <= last; ++d) {
        db.Measures.push_back({d, QString::number(d), "", 0, 1, {}});
        // The 0.75 puts each event at 18:00, so a last day that ended at midnight would lose its
        // event.
        addShow(db, d, 1, d + 0.75, d + 0.75);
    }
    write(db);
    const auto caption = [](int a, int b) { return TfAfisha::RangeCaption(a, b); };
    struct Weekday {
        int day;      // of December 2026
        int saturday; // the weekend button's Saturday
    };
    // From Monday the 7th to Saturday the 12th the weekend is the 12th and 13th. On Sunday the
    // 13th the button already moves on to the 19th.
    const Weekday weekdays[] = {{7, 12}, {8, 12}, {9, 12}, {10, 12}, {11, 12}, {12, 12}, {13, 19}};
    for (const Weekday& w : weekdays) {
        const int today = int(dec(w.day));
        const int sat = int(dec(w.saturday));
        // The time of day has to drop out: the expected values are whole days although the clock
        // says 15:30.
        setToday(dec(w.day, 15, 30));
        struct Case {
            void (TfAfisha::*handler)();
            // The range that the window remembers and the days whose events it loads are listed
            // separately, because they differ for some buttons.
            int calendar, rangeStart, rangeEnd, loadStart, loadEnd;
            QString label;
        };
        // On the 10th the fourth button remembers the 10th to the 16th but loads up to the 17th.
        // The sixth remembers a start of 0, and its first loaded event is that of 20 November, the
        // earliest in the database, while its caption starts today.
        const Case cases[] = {
            {&TfAfisha::sSpeedButton1Click, today, today, today, today, today, caption(today, today)},
            {&TfAfisha::sSpeedButton2Click, today + 1, today + 1, today + 1, today + 1, today + 1,
             caption(today + 1, today + 1)},
            {&TfAfisha::sSpeedButton3Click, sat, sat, sat + 1, sat, sat + 1, caption(sat, sat + 1)},
            {&TfAfisha::sSpeedButton4Click, today, today, today + 6, today, today + 7,
             caption(today, today + 6)},
            {&TfAfisha::sSpeedButton5Click, today, today, today + 31, today, today + 31,
             caption(today, today + 31)},
            {&TfAfisha::sSpeedButton6Click, today, 0, today + 31, first, today + 31,
             caption(today, today + 31)},
        };
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(QString("December %1, button %2").arg(w.day).arg(i + 1).toStdString());
            const int before = window->AfishaHistory->Position;
            (window.get()->*c.handler)();
            const TAfisha& a = *window->CurrentAfisha;
            EXPECT_EQ(window->CalendarDate(), c.calendar);
            EXPECT_EQ(a.RangeStart, c.rangeStart);
            EXPECT_EQ(a.RangeEnd, c.rangeEnd);
            std::vector<int> ids;
            for (const auto& m : a.Measures)
                ids.push_back(m->Id);
            // Stops here on an empty list, since the minimum and maximum below are dereferenced.
            ASSERT_FALSE(ids.empty());
            EXPECT_EQ(*std::min_element(ids.begin(), ids.end()), c.loadStart);
            EXPECT_EQ(*std::max_element(ids.begin(), ids.end()), c.loadEnd);
            // With one event a day, the lowest id, the highest id and the count together show that
            // no day between is missing: 10 to 17 December makes 17 - 10 + 1 = 8.
            EXPECT_EQ(int(ids.size()), c.loadEnd - c.loadStart + 1);
            EXPECT_EQ(window->lblDate->text(), c.label);
            EXPECT_EQ(a.DocMode, 0);
            // One window serves all 42 clicks, so the history can fill up. From then on the
            // position stays at kSlots.
            EXPECT_EQ(window->AfishaHistory->Position, std::min(before + 1, TAfishaHist::kSlots));
        }
    }
    // Spot checks of the captions themselves.
    setToday(dec(13, 10));
    // The captions above are computed with RangeCaption, so they would follow a mistake in it.
    // These two are written out by hand.
    window->sSpeedButton3Click();
    EXPECT_EQ(window->lblDate->text(), "19.12.2026 - 20.12.2026");
    window->sSpeedButton6Click();
    EXPECT_EQ(window->lblDate->text(), "13.12.2026 - 13.1.2027");
}

TEST_F(EventsWindow, StatusByWholeDaysWhateverTheTimeOfDay) {
    townbuilder::AfishaDb db;
    db.Sprav = {{1, "Кино", {}}};
    db.Places = {{1, 0, "Зал", "", 0, {}}};
    struct Case {
        const char* name;
        plat::TDateTime start, end;
        int style;
        const char* status;
        int statusStyle;
    };
    // The first style is that of the title, the last that of the status after it. The day counts
    // are differences of whole dates, 31 - 10 = 21 for the last case, and cover the Russian plural
    // forms: 1 and 21 take "день", 2 takes "дня" and 5 takes "дней".
    const Case cases[] = {
        {"вчера", dec(1), dec(9, 20), 10, "  закончилось", 11},
        {"сегодня последний", dec(1), dec(10, 10), 1, "  сегодня", 13},
        {"идёт", dec(1), dec(20), 1, "  сегодня", 13},
        {"с утра", dec(10, 9), dec(10, 9), 1, "  сегодня", 13},
        {"завтра", dec(11), dec(11), 1, "  через 1 день", 12},
        {"послезавтра", dec(12, 19), dec(12, 19), 1, "  через 2 дня", 12},
        {"через пять", dec(15), dec(16), 1, "  через 5 дней", 12},
        {"через три недели", dec(31), dec(31), 1, "  через 21 день", 12},
    };
    int id = 0;
    for (const Case& c : cases) {
        ++id;
        db.Measures.push_back({id, QString::fromUtf8(c.name), "", 0, 1, {}});
        addShow(db, id, 1, c.start, c.end);
    }
    write(db);
    // The same results are expected at midnight, at 18:00 and at 23:50. The event that ended at
    // 10:00 today still counts as today's, and tomorrow's is one day away even ten minutes before
    // midnight.
    for (const plat::TDateTime now : {dec(10), dec(10, 18), dec(10, 23, 50)}) {
        setToday(now);
        openLoaded();
        const std::vector<Entry> all = entries();
        for (const Case& c : cases) {
            SCOPED_TRACE(plat::FormatDateTime("hh:nn ", now).toStdString() + c.name);
            auto it = std::find_if(all.begin(), all.end(),
                                   [&](const Entry& e) { return e.text == QString::fromUtf8(c.name); });
            ASSERT_NE(it, all.end());
            // The status is read from the item after the title, so that item has to exist.
            ASSERT_NE(it + 1, all.end());
            EXPECT_EQ(it->style, c.style);
            EXPECT_EQ((it + 1)->text, QString::fromUtf8(c.status));
            EXPECT_EQ((it + 1)->style, c.statusStyle);
        }
    }
}

TEST_F(EventsWindow, DescriptionsAreCutInTheListAndWholeOnTheEventPage) {
    townbuilder::AfishaDb db = windowDb();
    // A pair of UTF-16 units straddles the 150th: it is kept whole, or left out.
    const QString pair = QString::fromUcs4(U"\U0001F3AD");
    // 149 letters, the 2 units of the pair and 249 more make 400. A plain cut at 150 would fall
    // between the two halves of the pair, so the list is expected to stop at 149.
    db.Measures[2].Desc = QString(149, u'р') + pair + QString(249, u'р');
    write(db);
    openLoaded();
    const QStringList list = texts();
    EXPECT_TRUE(list.contains(QString(150, u'ж')));
    EXPECT_TRUE(list.contains(QString(149, u'р')));
    EXPECT_FALSE(list.contains(fourHundred(u'ж')));
    window->ShowFilmInfo(1);
    EXPECT_TRUE(texts().contains(fourHundred(u'ж')));
    window->ShowFilmInfo(3);
    EXPECT_TRUE(texts().contains(db.Measures[2].Desc));
}

TEST_F(EventsWindow, LinksDispatchByStyleAndBackShowsTheRecordedPage) {
    write(windowDb());
    openLoaded();
    // Both references are kept through the whole test, so they rely on the window changing these
    // objects in place rather than replacing them.
    TAfishaHist& h = *window->AfishaHistory;
    const TAfisha& a = *window->CurrentAfisha;
    // Only the event, venue, forward, back and update styles are links.
    for (int s = 0; s < window->RVStAfisha.TextStyleCount(); ++s)
        EXPECT_EQ(window->RVStAfisha.TextStyle(s).Jump,
                  s == 1 || s == 2 || s == 5 || s == 6 || s == 7 || s == 10)
            << s;

    // openLoaded left the history at 1. This link makes it 2, the venue 3 and the event opened
    // from the venue 4.
    click(1, "Ревизор");
    EXPECT_EQ(a.DocMode, 1);
    ASSERT_NE(a.SelectedEvent(), nullptr);
    EXPECT_EQ(a.SelectedEvent()->Id, 1);
    EXPECT_EQ(h.Position, 2);
    ASSERT_NE(find(4), nullptr);
    EXPECT_EQ(find(4)->text, "Ревизор");

    click(2, "ДК Строитель");
    EXPECT_EQ(a.DocMode, 2);
    ASSERT_NE(a.SelectedVenue(), nullptr);
    EXPECT_EQ(a.SelectedVenue()->Id, 2);
    EXPECT_EQ(h.Position, 3);
    EXPECT_EQ(find(4)->text, "ДК Строитель");

    click(1, "Ревизор"); // from the venue page
    // Called directly, ShowFilmInfo is followed by an explicit RecordView to add the page to the
    // history, which gives position 5.
    window->ShowFilmInfo(3);
    window->RecordView();
    EXPECT_EQ(h.Position, 5);
    // Back and forward links, as the document may hold them.
    window->rvAfisha->AddNL("назад", 6, 0);
    // The added item is laid out first, so that the click can find a jump id for it.
    window->rvAfisha->Format();
    click(6);
    EXPECT_EQ(h.Position, 4);
    EXPECT_EQ(a.DocMode, 1);
    EXPECT_EQ(find(4)->text, "Ревизор"); // the page recorded, not the last one selected
    window->sBitBtn3Click();
    EXPECT_EQ(h.Position, 3);
    EXPECT_EQ(a.DocMode, 2);
    EXPECT_EQ(find(4)->text, "ДК Строитель");
    // Going back has built another page, so the link for going forward is added to the one now
    // shown.
    window->rvAfisha->AddNL("вперёд", 5, 0);
    window->rvAfisha->Format();
    click(5);
    EXPECT_EQ(h.Position, 4);
    EXPECT_EQ(find(4)->text, "Ревизор");
    // Position 5 again, the page that was recorded by hand.
    window->sBitBtn2Click();
    EXPECT_EQ(find(4)->text, "Вечер романса");

    // The update link runs the update check: with nothing offered, the message.
    window->sSpeedButton1Click();
    click(7, "обновить афишу.");
    EXPECT_EQ(messages.texts(),
              QStringList({"Вы имеете последнюю версию Афиши. \n\rОбновление не требуется. "}));
}

// A day picked in the calendar keeps the range of the week: going back to it
// shows that day under its own caption, with the calendar on it.
TEST_F(EventsWindow, BackAndForwardShowCaptionCalendarAndContentOfOneEntry) {
    write(windowDb());
    openLoaded();
    window->sSpeedButtons[3]->click(); // "На Неделю"
    EXPECT_EQ(window->lblDate->text(), "10.12.2026 - 16.12.2026");
    const size_t weekEvents = window->CurrentAfisha->Measures.size();
    // Setting the date in code does not emit clicked, so the signal is sent by hand to stand in
    // for the user's click.
    window->sMonthCalendar1->setSelectedDate(QDate(2026, 12, 14));
    emit window->sMonthCalendar1->clicked(QDate(2026, 12, 14));
    EXPECT_EQ(window->lblDate->text(), "14.12.2026");
    const size_t dayEvents = window->CurrentAfisha->Measures.size();
    // The week holds the play on the 12th and the concerts, the 14th only the concerts. With equal
    // counts the steps below could not tell which content came back.
    ASSERT_NE(dayEvents, weekEvents) << "the fixture tells the day from the week";
    click(1, "Вечер романса");
    ASSERT_EQ(window->CurrentAfisha->DocMode, 1);

    struct Step {
        QPushButton* button;
        const char* caption;
        QDate calendar;
        int docMode;
        size_t events;
    };
    // The history holds the opening, the week, the day and the event page as entries 1 to 4. The
    // steps visit 3, 4, 3 and 2, so the day's list is reached from both sides.
    const Step steps[] = {
        {window->sBitBtn3, "14.12.2026", {2026, 12, 14}, 0, dayEvents},
        {window->sBitBtn2, "14.12.2026", {2026, 12, 14}, 1, dayEvents},
        {window->sBitBtn3, "14.12.2026", {2026, 12, 14}, 0, dayEvents},
        {window->sBitBtn3, "10.12.2026 - 16.12.2026", {2026, 12, 10}, 0, weekEvents},
    };
    for (const Step& st : steps) {
        st.button->click();
        SCOPED_TRACE(st.button->text().toStdString() + " to " + st.caption);
        EXPECT_EQ(window->lblDate->text(), st.caption);
        EXPECT_EQ(window->sMonthCalendar1->selectedDate(), st.calendar);
        EXPECT_EQ(window->CurrentAfisha->DocMode, st.docMode);
        EXPECT_EQ(window->CurrentAfisha->Measures.size(), st.events);
    }
}

TEST_F(EventsWindow, EscapeClosesTheWindowFromEveryControl) {
    write(windowDb());
    for (const char* control : {"rvAfisha", "sMonthCalendar1", "sTabControl1", "sBitBtn4"}) {
        window->show();
        QCoreApplication::processEvents();
        ASSERT_TRUE(window->isVisible());
        QWidget* w = window->findChild<QWidget*>(control);
        ASSERT_NE(w, nullptr) << control;
        // The calendar's days are a view inside it: the key goes where the focus is.
        w->setFocus();
        // Without an active window there may be no focus widget; the key then goes to the control
        // itself.
        QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : w;
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_FALSE(window->isVisible()) << control;
        // A failed check does not end the loop, so the window is hidden here to let the next
        // control start from a closed one.
        window->hide();
    }
}

// Tab goes down the left column (calendar, "Сегодня", the range buttons from
// "На Cегодня" to "Все", the update and close buttons), then along the right:
// back, forward, the type tabs and the document.
TEST_F(EventsWindow, TabWalksTheWindowInItsOrder) {
    const std::vector<std::string> order = {
        "sMonthCalendar1", "sTodayButton",  "sSpeedButton1", "sSpeedButton2", "sSpeedButton3",
        "sSpeedButton4",   "sSpeedButton5", "sSpeedButton6", "sBitBtn4",      "sBitBtn1",
        "sBitBtn3",        "sBitBtn2",      "sTabControl1",  "rvAfisha"};
    // The whole sequence is compared, so an extra stop fails just as a swapped pair does.
    EXPECT_EQ(testsupport::FocusOrderBelow(window.get()), order);
}

TEST_F(EventsWindow, EmptySectionsOfferTheUpdateAndTabsFilter) {
    write(windowDb());
    openLoaded();
    // The date is set and the handler called directly, as if the 5th had been picked in the
    // calendar.
    window->SetCalendarDate(dec(5));
    window->sMonthCalendar1Click();
    EXPECT_EQ(window->lblDate->text(), "5.12.2026");
    EXPECT_EQ(window->CurrentAfisha->RangeEnd, 99999); // the remembered range stays
    EXPECT_EQ(window->AfishaHistory->Position, 2);
    const QStringList one = texts();
    const QString line = "5.12 нет событий, либо нет данных о них. Возможно следует ";
    // Кино has past events only, Театр none on the 5th; Концерты runs all month.
    EXPECT_EQ(one.count(line), 2);
    EXPECT_FALSE(one.contains("Цирк"));
    const Entry* link = find(7);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text, "обновить афишу.");
    // This call refills the list that link points into, so link must not be used from here on.
    const Entry* heading = find(9, "Кино");
    ASSERT_NE(heading, nullptr);

    // Changing the tab redraws the page at once; no other call is needed before its texts are
    // read.
    window->sTabControl1->setCurrentIndex(2); // Театр
    EXPECT_EQ(window->sTabControl1->tabText(2), "Театр");
    QStringList theatre = texts();
    EXPECT_TRUE(theatre.contains("Театр"));
    EXPECT_FALSE(theatre.contains("Кино"));
    EXPECT_FALSE(theatre.contains("Концерты"));
    EXPECT_EQ(window->AfishaHistory->Position, 2); // no history entry

    window->sTabControl1->setCurrentIndex(0); // Все: every type, those without events too
    const QStringList all = texts();
    EXPECT_TRUE(all.contains("Цирк"));
    // One more than before: the circus section has no events either and now appears beside the
    // cinema and the theatre.
    EXPECT_EQ(all.count(line), 3);
}

TEST_F(EventsWindow, TimesOfOneRangeStandUnderEachOtherWithTheDateOnce) {
    write(windowDb());
    openLoaded();
    // The list: the venue, its range, then its times, each on a line.
    const QStringList list = texts();
    const int at = list.indexOf("Драмтеатр");
    ASSERT_GE(at, 0);
    // The database gives 19:00 before 13:00. The list shows them in order, with the date once
    // above both.
    EXPECT_EQ(list.mid(at, 4), QStringList({"Драмтеатр", "12 дек", "13:00", "19:00"}));

    // The picture has to be in place before the event page is built, since the page's tables are
    // expected to carry it as their background.
    QDir().mkpath(dir.filePath("program/afisha"));
    QFile background(dir.filePath("program/afisha/124.jpg"));
    ASSERT_TRUE(background.open(QIODevice::WriteOnly));
    background.write(jpeg(64, 48));
    background.close();
    window->ShowFilmInfo(1);
    // The event page is one outer table. Its first cell holds two inner tables, one for the event
    // itself and one for its venues.
    RVTable* outer = window->rvAfisha->Data().Item(0).Table.get();
    ASSERT_NE(outer, nullptr);
    RVData& root = outer->Cells(0, 0);
    // Checked before the two items are fetched by index below.
    ASSERT_EQ(root.ItemCount(), 2);
    RVTable* head = root.Item(0).Table.get();
    RVTable* venues = root.Item(1).Table.get();
    ASSERT_NE(venues, nullptr);
    EXPECT_EQ(head->BackgroundImage.size(), QSize(64, 48)); // tiled under both tables
    EXPECT_EQ(venues->BackgroundImage.size(), QSize(64, 48));
    // One heading row and a row for each of the two venues.
    ASSERT_EQ(venues->RowCount(), 3);
    const auto cellTexts = [&](int r, int c) {
        QStringList out;
        for (const auto& item : venues->Cells(r, c).Items())
            out << item.Text;
        return out;
    };
    EXPECT_EQ(cellTexts(0, 0), QStringList({"Место проведения"}));
    EXPECT_EQ(cellTexts(1, 0), QStringList({"Драмтеатр"}));
    // The empty second line matches the second time in the next column, so 19:00 stands level with
    // a blank instead of a repeated date. The other venue has a single time and needs no such
    // line.
    EXPECT_EQ(cellTexts(1, 1), QStringList({"12 дек", ""}));
    EXPECT_EQ(cellTexts(1, 2), QStringList({"13:00", "19:00"}));
    EXPECT_EQ(cellTexts(2, 1), QStringList({"12 дек"}));
    EXPECT_EQ(cellTexts(2, 2), QStringList({"18:30"}));
    // Every line starts a paragraph, so each stands on its own line.
    for (const auto& item : venues->Cells(1, 2).Items())
        EXPECT_TRUE(item.StartsParagraph());
    // The date column is held to the same rule; if its blank line ran on after the date, the two
    // columns would no longer match line by line.
    for (const auto& item : venues->Cells(1, 1).Items())
        EXPECT_TRUE(item.StartsParagraph());
}
