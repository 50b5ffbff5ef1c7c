// "Expand all" over 1,000 cards: the details of every card (rubrics, site,
// addresses by range, phones, work times) loaded by LoadCardDetails, against
// bare sqlite3 reads of the same rows with the same statements prepared once and
// re-bound per card. The whole command with the expanded card list rendered is
// printed beside it for information.
#include "bench/bench_guide.h"
#include "mainwindow/form1.h"
#include "platform/db.h"
#include "platform/richview_view.h"
#include "townbuilder/info_dat.h"
#include "townbuilder/town_db.h"
#include "towndata/card_details.h"
#include "towndata/data_module.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

// Builds a town of 50,000 cards and times three ways of getting the details of its first 1,000:
// bare statements, LoadCardDetails, and the form's own command. Each benchmark adds to a global
// Timing with its own clock, from which main prints milliseconds per run and the ratio of the
// first two. The GuideSession has to exist before the benchmarks run, as they work through
// DataModule1, World and Form1. The ids used in freshCards and BM_BareReads must be ids that
// buildTown writes.
constexpr int kCards = 1000;

// Filled from the benchmarks' own clock readings, not the library's timer, so building fresh cards
// and checking results stay out of it. perRun is 0 if the benchmark did not run.
struct Timing {
    double seconds = 0;
    long runs = 0;
    double perRun() const { return runs > 0 ? seconds / static_cast<double>(runs) : 0; }
};
Timing bare, details, expandAll;

void buildTown(const QString& folder) {
    townbuilder::InfoDb db;
    db.Town.Name = "Bench";
    // Five schedules with ids 1 to 5, the range WorkTimeId takes below; each has its lunch break
    // on a different day.
    for (int w = 1; w <= 5; ++w) {
        townbuilder::WorkTime t;
        t.Id = w;
        t.Days[6].Active = false;
        t.Days[size_t(w)].LunchActive = true;
        db.WorkTimes.push_back(t);
    }
    const QString rubrics[] = {QString::fromUtf8("Аптеки"), QString::fromUtf8("Кафе"), QString::fromUtf8("Банки"),
                               QString::fromUtf8("Пекарни"), QString::fromUtf8("Школы"), QString::fromUtf8("Такси")};
    for (int i = 1; i <= 50 * kCards; ++i) { // the town: 50,000 cards, the result: the first 1,000
        townbuilder::Card c;
        c.Id = i;
        c.Title = QString::fromUtf8("Организация №%1").arg(i);
        c.Memo = QString::fromUtf8("Режим работы: ежедневно с 9 до 21. Доставка по городу.");
        c.Www = QStringLiteral("www.org%1.example").arg(i);
        c.Mail = QStringLiteral("info@org%1.example").arg(i);
        c.Rubrics = {rubrics[i % 6]};
        // Takes the next rubric in the list, so never the one just given: card 3 gets rubrics[3]
        // and rubrics[4].
        if (i % 3 == 0) c.Rubrics << rubrics[(i + 1) % 6];
        // One, two or three addresses by i % 3, with two phones each. For ids 1 to 1,000 that
        // makes 333 + 668 + 999 = 2,000 addresses and 4,000 phones, the number BM_LoadCardDetails
        // checks. MapId stays unique because a is at most 2 while the ids are spread by a factor
        // of 3.
        for (int a = 0; a < 1 + i % 3; ++a)
            c.Addresses.push_back(townbuilder::Address{
                .Street = QString::fromUtf8("Улица %1").arg((i + a) % 300),
                .Pre = QString::fromUtf8("ул. "),
                .Number = QString::number(1 + (i * 7 + a) % 90),
                .MapId = i * 3 + a,
                .WorkTimeId = 1 + (i + a) % 5,
                .Phones = {townbuilder::Phone{.Phone = QString::number(200000 + i)},
                           townbuilder::Phone{.Phone = QStringLiteral("8900%1").arg(1000000 + i),
                                              .Kind = QString::fromUtf8("м"),
                                              .Comment = QString::fromUtf8("администратор")}}});
        db.Cards.push_back(std::move(c));
    }
    townbuilder::writeInfoDat(folder, townbuilder::InfoDat{.Name = "Bench"});
    townbuilder::writeInfoDb(QDir(folder).filePath("info.db"), db);
}

// Cards with Id and Title only, made anew for each run, so that no run finds details left by the
// one before.
RefArray<TMain> freshCards() {
    RefArray<TMain> cards;
    for (int i = 1; i <= kCards; ++i) {
        auto m = std::make_shared<TMain>();
        m->Id = i;
        m->Title = QString::fromUtf8("Организация №%1").arg(i);
        cards.push_back(std::move(m));
    }
    return cards;
}

// Steps a statement bound to id and touches every column of every row.
size_t readRows(sqlite3_stmt* st, int64_t id, std::vector<int64_t>* firstColumn = nullptr) {
    // A statement that has been stepped accepts no new binding until it is reset.
    sqlite3_reset(st);
    sqlite3_bind_int64(st, 1, id);
    size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const int n = sqlite3_column_count(st);
        for (int k = 0; k < n; ++k) {
            benchmark::DoNotOptimize(sqlite3_column_text(st, k));
            bytes += static_cast<size_t>(sqlite3_column_bytes(st, k));
        }
        if (firstColumn != nullptr) firstColumn->push_back(sqlite3_column_int64(st, 0));
    }
    return bytes;
}

// Works on the connection the data module holds, so it needs the session from main. One run makes
// 1,000 topic reads, 1,000 address reads and 2,000 phone reads, and preparing the three statements
// is timed with them.
void BM_BareReads(benchmark::State& state) {
    sqlite3* db = DataModule1->ADOConnection1.handle();
    const auto prepare = [&](const char* sql) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        return st;
    };
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        sqlite3_stmt* topics = prepare(
            "SELECT Main.Id, Main.www, Main.mail, Topics.Name FROM Main INNER JOIN (Topics INNER JOIN Jumps ON "
            "Topics.id = Jumps.Id_Topic) ON Main.Id = Jumps.Id_Main WHERE Main.Id = ?");
        // Adr.* stands first so that column 0 is the first column of Adr, which readRows hands on
        // as the key for the phones statement. With another column in front, the phones would be
        // looked up by the wrong ids.
        sqlite3_stmt* adr = prepare("SELECT Adr.*, Streets.Name FROM Streets INNER JOIN Adr ON Streets.id = "
                                    "Adr.Id_Street WHERE Adr.Id_Main = ? ORDER BY Adr.Range, Adr.Id");
        sqlite3_stmt* phones = prepare("SELECT Phones.Id_Adr, Phones.Kind, Phones.Phone, Phones.Comment FROM Phones "
                                       "WHERE Phones.Id_Adr = ? ORDER BY Phones.Range, Phones.Id");
        size_t bytes = 0;
        std::vector<int64_t> addresses;
        for (int id = 1; id <= kCards; ++id) {
            bytes += readRows(topics, id);
            addresses.clear();
            bytes += readRows(adr, id, &addresses);
            for (int64_t a : addresses) bytes += readRows(phones, a);
        }
        sqlite3_finalize(topics);
        sqlite3_finalize(adr);
        sqlite3_finalize(phones);
        benchmark::DoNotOptimize(bytes);
        bare.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++bare.runs;
    }
}

void BM_LoadCardDetails(benchmark::State& state) {
    TTown& town = *World->currentTown();
    size_t phones = 0;
    for (auto _ : state) {
        // Pausing affects only the library's figure; the printed one counts from start, which is
        // read after the cards are built.
        state.PauseTiming();
        RefArray<TMain> cards = freshCards();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (const auto& card : cards) LoadCardDetails(town, *card);
        details.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++details.runs;
        // Counted after the clock has been read and set back in each run, so the check below sees
        // the last run only.
        phones = 0;
        for (const auto& card : cards)
            for (const auto& a : card->Addresses) phones += a->Phones.size();
    }
    if (phones != 4000) state.SkipWithError("wrong details");
}

void BM_ExpandAllWithCardList(benchmark::State& state) {
    TTown& town = *World->currentTown();
    for (auto _ : state) {
        state.PauseTiming();
        // Replacing the list also lets go of the cards the previous run expanded, while the
        // library's timer is paused.
        town.Base->Mains = freshCards();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        Form1->SpeedButton1Click();
        expandAll.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++expandAll.runs;
    }
}

} // namespace

BENCHMARK(BM_BareReads)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LoadCardDetails)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ExpandAllWithCardList)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    buildTown(dir.filePath("Bench"));

    bench::GuideSession session(dir.path());
    LoadWorkTimes(session.town());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("expand all over %d cards: details %.1f ms, bare reads %.1f ms; with the card list rendered %.1f ms\n",
                kCards, details.perRun() * 1e3, bare.perRun() * 1e3, expandAll.perRun() * 1e3);
    // A ratio of 0 means that one of the two benchmarks did not run, not that the limit is met.
    const double ratio = bare.perRun() > 0 ? details.perRun() / bare.perRun() : 0;
    std::printf("goal details_vs_sql: %.2f (limit <= 3)\n", ratio);
    return 0;
}
