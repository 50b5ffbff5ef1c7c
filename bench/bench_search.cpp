// The directory search on a 50,000-card info.db whose texts are in the search
// index: a one-word and a three-word keyword search with 500 hits through
// sBFindClick (index, condition, query, card loader, card list rendered) against
// the index look-up and the same narrowed statement run bare; and a word with
// 9,000 hits timed from the click to the painted list, alternating with the
// least work that gives the same rows from the same index (bench/index_floor.h).
#include "bench/bench_guide.h"
#include "bench/index_floor.h"
#include "features/cards/search_clause.h"
#include "features/search/search_page.h"
#include "mainwindow/form1.h"
#include "platform/db.h"
#include "platform/richview_view.h"
#include "townbuilder/info_dat.h"
#include "townbuilder/town_db.h"
#include "towndata/data_module.h"
#include "towndata/search_index.h"
#include "towndata/town_setup.h"
#include "towndata/user_db.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The three counts are tied together by buildTown's modulo tests, and the benchmarks compare their
// results with them. kHits has to divide kCards and kCards has to be a multiple of 50, or the
// cards that carry the searched words no longer add up to kHits and kManyHits.
constexpr int kCards = 50000;
constexpr int kHits = 500;
constexpr int kManyHits = 9000; // 9 cards in every 50

// Seconds and runs add up over every call of a benchmark function, which the library may call
// several times while it settles on an iteration count. perRun is therefore a mean over all of
// them, and 0 when a command-line filter left the benchmark out.
struct Timing {
    double seconds = 0;
    long runs = 0;
    double perRun() const { return runs > 0 ? seconds / static_cast<double>(runs) : 0; }
};
Timing bare[2], full[2];
// Both keywords aim at the same 500 cards, so the two cases differ in the number of words and not
// in the size of the result. The card text has "Ярмарка" with one capital, so the hits depend on
// matching Cyrillic without regard to case.
const char* const kWords[2] = {"ярмарка", "ЯРМАРКА свежего мёда"};

void buildTown(const QString& folder) {
    townbuilder::InfoDb db;
    db.Town.Name = "Bench";
    const QString words[] = {QString::fromUtf8("Пекарня"), QString::fromUtf8("Аптека"), QString::fromUtf8("Ёлка"),
                             QString::fromUtf8("Магазин"), QString::fromUtf8("Салон"), "Studio"};
    db.Cards.reserve(kCards);
    for (int i = 1; i <= kCards; ++i) {
        townbuilder::Card c;
        c.Id = i;
        // 7919 shares no factor with 50,000, so the numbers in the titles are a permutation: no
        // two cards share one, and they don't rise with the Id. Card 1 gets 7919 and card 7 gets
        // 55433 % 50000 = 5433. The largest product, about 396 million, still fits an int.
        c.Title = words[i % 6] + QStringLiteral(" №%1").arg((i * 7919) % kCards);
        c.Memo = QString::fromUtf8("Режим работы: ежедневно с 9 до 21. Доставка по городу, оплата картой. ") +
                 QString::number(i);
        // 50000 / 500 = 100, so cards 100, 200 and so on up to 50,000 carry the phrase: 500 cards.
        if (i % (kCards / kHits) == 0) c.Memo += QString::fromUtf8(" Ярмарка свежего мёда по субботам.");
        // Remainders 0 to 8 qualify, nine in each run of 50 Ids, and 1,000 such runs give 9,000
        // cards. The word must stay out of every other field, or the many-hits counts go wrong.
        if (i % 50 < 9) c.Memo += QString::fromUtf8(" Своя выпечка.");
        c.Ids = QStringLiteral("%1;").arg(i);
        c.Www = QStringLiteral("www.shop%1.example").arg(i);
        c.Rubrics = {words[i % 5]};
        c.Addresses = {
            townbuilder::Address{.Street = QStringLiteral("Street %1").arg(i % 300),
                                 .Number = QString::number(i % 90),
                                 .MapId = i,
                                 .Phones = {townbuilder::Phone{.Phone = QString::number(200000 + i)}}}};
        db.Cards.push_back(std::move(c));
    }
    townbuilder::writeInfoDat(folder, townbuilder::InfoDat{.Name = "Bench"});
    townbuilder::writeInfoDb(QDir(folder).filePath("info.db"), db);
}

// Empty until main has a ready index whose cache file it can be given; bareManySeconds uses it
// unchecked, so nothing may call that earlier.
std::unique_ptr<bench::IndexFloor> indexFloor;

// The page's own work without the page: the index's candidates and the narrowed
// statement stepped bare.
void BM_BareQuery(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    plat::db::Connection& c = DataModule1->ADOConnection1;
    TFind find;
    find.Keyword = QString::fromUtf8(kWords[kind]);
    QString header;
    BuildSearchWhere(find, header);
    // SearchSql is handed the town and not the local find, so the condition has to be stored in
    // the town before the loop starts.
    TTown& town = *World->currentTown();
    *town.Find = find;
    const QStringList columns = CardColumns(c);
    long rows = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Making the statement is inside the timed span, since it belongs to the work a search has
        // to do; building the condition and reading the column list are done once outside it.
        const TSearchSql sql = SearchSql(town, columns);
        rows = bench::stepAllRows(c, sql.Sql, sql.Params);
        bare[kind].seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++bare[kind].runs;
    }
    if (rows != kHits) state.SkipWithError("wrong row count");
}

void BM_SearchToCardList(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    TForm1& form = *Form1;
    TSearchPage& search = *form.Search;
    TTown& town = *World->currentTown();
    // The form is cleared and the keyword typed once, outside the timing; each iteration then
    // clicks Find again on the same text.
    search.sBClearClick();
    search.SearchEditEnter(search.sEMegaFind);
    search.sEMegaFind->setText(QString::fromUtf8(kWords[kind]));
    for (auto _ : state) {
        full[kind].seconds += bench::secondsToPaintedList([&] { search.sBFindClick(); });
        ++full[kind].runs;
    }
    // Checks what the last click left behind: the loaded cards must number kHits and the view must
    // hold a rendering, so a search that found or showed nothing can't pass as a fast one.
    if (town.Base->Mains.size() != static_cast<size_t>(kHits) || form.rvFull->Rendering() == nullptr)
        state.SkipWithError("wrong result");
}

// One run of the many-hits floor, and one search from the click to the painted list.
double bareManySeconds(long& rows) {
    return indexFloor->seconds(DataModule1->ADOConnection1, QString::fromUtf8("выпечка"), rows);
}

double searchManySeconds(size_t& cards) {
    TForm1& form = *Form1;
    TSearchPage& search = *form.Search;
    search.sBClearClick();
    search.SearchEditEnter(search.sEMegaFind);
    search.sEMegaFind->setText(QString::fromUtf8("выпечка"));
    const double seconds = bench::secondsToPaintedList([&] { search.sBFindClick(); });
    cards = World->currentTown()->Base->Mains.size();
    return seconds;
}

// Takes its own copy to sort, so the caller's list keeps its order. Seven times give the fourth
// smallest; an even count gives the upper of the two middle ones.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The many-hits search from the click to the painted list, alternating with the bare query.
bool manyCardsGoal() {
    std::vector<double> manyBare;
    std::vector<double> manyFull;
    long rows = 0;
    size_t cards = 0;
    // The search comes second in each round, so the loop ends with the many-hits search as the
    // current one. The breakdown further down reads its statement, parameters, words and document.
    for (int i = 0; i < 7; ++i) {
        manyBare.push_back(bareManySeconds(rows));
        manyFull.push_back(searchManySeconds(cards));
    }
    if (rows != kManyHits || cards != static_cast<size_t>(kManyHits)) {
        std::printf("many cards: wrong result (%ld rows, %zu cards)\n", rows, cards);
        return false;
    }
    std::printf("many_cards (%d hits): click to painted list %.1f ms, index floor %.1f ms (medians of 7)\n",
                kManyHits, median(manyFull) * 1e3, median(manyBare) * 1e3);
    std::vector<double> shown;
    std::vector<double> opened;
    std::vector<double> stepped;
    std::vector<double> narrowed;
    for (int i = 0; i < 5; ++i) {
        plat::db::Query& q = DataModule1->QMain;
        const auto bare = std::chrono::steady_clock::now();
        // Runs the SQL and parameters the last search left in QMain, so it has to come before that
        // query is closed and opened again below.
        bench::stepAllRows(DataModule1->ADOConnection1, q.SQL, q.Parameters);
        stepped.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - bare).count());
        const auto lookup = std::chrono::steady_clock::now();
        World->currentTown()->SearchIndex->Candidates(World->currentTown()->Find->WhereWords);
        narrowed.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - lookup).count());
        const auto open = std::chrono::steady_clock::now();
        q.Close();
        OpenCards(q, *World->currentTown());
        opened.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - open).count());
        const auto start = std::chrono::steady_clock::now();
        // Lays out and paints the document already in the view without building it again, which
        // keeps the model's cost out of this figure. repaint() paints at once, where update()
        // would only queue it past the end of the timing.
        Form1->rvFull->Format();
        Form1->rvFull->viewport()->repaint();
        shown.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("many_cards: of the search, the query run into its dataset with the card loader %.1f ms, "
                "the view's rendering and paint %.1f ms; the rest is the document model\n",
                median(opened) * 1e3, median(shown) * 1e3);
    std::printf(
        "many_cards: the index's candidates %.1f ms, the search statement on them stepped bare %.1f ms\n",
        median(narrowed) * 1e3, median(stepped) * 1e3);
    std::printf("goal search_many_cards_vs_sql: %.2f (limit <= 2)\n", median(manyFull) / median(manyBare));
    return true;
}

} // namespace

BENCHMARK(BM_BareQuery)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SearchToCardList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Declared before the session, so it is destroyed after it and the folder outlives the session
    // that works in it.
    QTemporaryDir dir;
    const QString townFolder = dir.filePath("Bench");
    buildTown(townFolder);

    // The index's cache goes into the bench's own folder, never the user's.
    qputenv("XDG_CACHE_HOME", dir.filePath("cache").toUtf8());
    bench::GuideSession session(dir.path());
    TTown& town = session.town();
    StartSearchIndex(town);
    // Settling alone is not enough: the wait can end in a state other than Ready, and the searches
    // below would then not be measuring the index.
    if (!town.SearchIndex->WaitSettled(600000) || town.SearchIndex->state() != TSearchIndex::State::Ready) {
        std::printf("the search index was not made\n");
        return 1;
    }
    indexFloor = std::make_unique<bench::IndexFloor>(SearchIndexCachePath(town));
    std::printf(
        "search index of %d cards: made in %.2f s on its own thread, cache file %.1f MB (info.db %.1f MB)\n",
        kCards, town.SearchIndex->BuildSeconds(), QFileInfo(SearchIndexCachePath(town)).size() / 1e6,
        QFileInfo(DataModule1->ADOConnection1.Path()).size() / 1e6);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const char* const names[2] = {"one_word", "three_words"};
    for (int k = 0; k < 2; ++k) {
        std::printf("%s: search to card list %.1f ms, its index look-up and statement bare %.1f ms\n",
                    names[k], full[k].perRun() * 1e3, bare[k].perRun() * 1e3);
        // A ratio of 0 means the bare query was not run, not that the search cost nothing.
        const double ratio = bare[k].perRun() > 0 ? full[k].perRun() / bare[k].perRun() : 0;
        std::printf("goal search_vs_sql_%s: %.2f (limit <= 3)\n", names[k], ratio);
    }

    const bool ok = manyCardsGoal();
    // A global would otherwise last beyond main, after the temporary folder with its cache file is
    // gone.
    indexFloor.reset();
    // The exit code reports only whether the many-hits counts were right; a goal over its limit is
    // printed and doesn't change it.
    return ok ? 0 : 1;
}
