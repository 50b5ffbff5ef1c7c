// The directory search at the scale factors, each factor's runs in processes of
// their own: a directory of 50,000 cards times the factor (townbuilder's
// searchDirectory, written once into the build folder), its search index made
// from nothing on the index's own thread (time and cache size), then keyword
// searches timed from the click to the painted card list: a word in one card of
// a hundred and one in one of ten against the index floor (bench/index_floor.h:
// one FTS5 query of the word and the same rows fetched), and a word in the same
// 50 cards at every size, whose cost must not grow with the town. The first run
// of each factor also times the searches without the index, as they were before.
#include "bench/bench_guide.h"
#include "bench/index_floor.h"
#include "bench/scale_towns.h"
#include "features/search/search_page.h"
#include "platform/richview_view.h"
#include "townbuilder/info_dat.h"
#include "townbuilder/search_words.h"
#include "towndata/search_index.h"
#include "towndata/town_setup.h"
#include "towndata/user_db.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 3;
constexpr int kTimings = 5; // searches per word and run, alternating with the floor
struct Word {
    const char* name;
    const char* text;
};
const Word kSearchWords[] = {{"50 cards", townbuilder::kFiftyCardsWord},
                             {"1 %", townbuilder::kOnePercentWord},
                             {"10 %", townbuilder::kTenPercentWord}};
constexpr int kWordCount = int(std::size(kSearchWords));

// The program folder of the directory of factor f, written when missing.
QString searchTownFolder(int factor) {
    const QString program = QStringLiteral(VELMORA_SCALE_CACHE "/search-%1x").arg(factor);
    const QString town = QDir(program).filePath(QStringLiteral("Search"));
    const QString stampPath = QDir(program).filePath(QStringLiteral("stamp"));
    const int cards = scale::kCards * factor;
    const QByteArray stamp = QByteArray("searchDirectory 1 ") + QByteArray::number(cards);
    QFile in(stampPath);
    if (in.open(QIODevice::ReadOnly) && in.readAll() == stamp) return program;
    QDir(program).removeRecursively();
    QDir().mkpath(town);
    const auto start = std::chrono::steady_clock::now();
    townbuilder::writeInfoDat(town, townbuilder::InfoDat{.Name = "Search"});
    townbuilder::writeInfoDb(QDir(town).filePath("info.db"), townbuilder::searchDirectory(cards));
    QFile out(stampPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(stamp) != stamp.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(stampPath));
        std::exit(1);
    }
    std::fprintf(stderr, "search directory of %d cards written in %.0f s\n", cards,
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return program;
}

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One keyword search from the click to the painted list; cards is what it showed.
double clickSeconds(const QString& word, size_t& cards) {
    TSearchPage& search = *Form1->Search;
    search.sBClearClick();
    search.SearchEditEnter(search.sEMegaFind);
    search.sEMegaFind->setText(word);
    const double seconds = bench::secondsToPaintedList([&] { search.sBFindClick(); });
    cards = World->currentTown()->Base->Mains.size();
    return seconds;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Factor args[0]; args[1] "scan" also times the searches without the index. Prints
// the index's build seconds, cache bytes and take-up seconds, then per word its
// cards and the median seconds with the index, of the floor and without the index.
int searchChild(const QStringList& args) {
    const int factor = args.value(0).toInt();
    const bool scan = args.value(1) == QLatin1String("scan");
    const QString program = searchTownFolder(factor);
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
    qputenv("XDG_CACHE_HOME", dir.filePath("cache").toUtf8());
    bench::GuideSession session(program);
    TTown& town = session.town();
    StartSearchIndex(town);
    // The window's thread runs its event loop while the index is made: the longest
    // a 5 ms timer of the window waited past its time says how responsive it stayed.
    double longestLag = 0;
    {
        QEventLoop loop;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        auto last = std::chrono::steady_clock::now();
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            longestLag = std::max(longestLag, since(last) - 0.005);
            last = std::chrono::steady_clock::now();
            if (town.SearchIndex->state() != TSearchIndex::State::Building) loop.quit();
        });
        tick.start(5);
        loop.exec();
    }
    if (!town.SearchIndex->WaitSettled(3600000) || town.SearchIndex->state() != TSearchIndex::State::Ready) {
        std::fprintf(stderr, "the search index was not made\n");
        return 1;
    }
    const double built = town.SearchIndex->BuildSeconds();
    const QString cache = SearchIndexCachePath(town);
    double takeUp = 0;
    {
        TSearchIndex again(town.SearchIndex->Source());
        again.WaitSettled(3600000);
        if (!again.ReusedCache()) {
            std::fprintf(stderr, "the search index's cache was not taken up\n");
            return 1;
        }
        takeUp = again.BuildSeconds();
    }
    bench::IndexFloor floor(cache);
    std::printf("%.6f %lld %.6f %.6f", built, static_cast<long long>(QFileInfo(cache).size()), takeUp,
                longestLag);
    for (const Word& w : kSearchWords) {
        const QString word = QString::fromUtf8(w.text);
        std::vector<double> indexed, floors;
        size_t cards = 0;
        long rows = 0;
        for (int k = 0; k < kTimings; ++k) {
            floors.push_back(floor.seconds(DataModule1->ADOConnection1, word, rows));
            indexed.push_back(clickSeconds(word, cards));
        }
        double before = 0;
        if (scan) {
            std::unique_ptr<TSearchIndex> index = std::move(town.SearchIndex);
            size_t scanned = 0;
            before = clickSeconds(word, scanned);
            town.SearchIndex = std::move(index);
            if (scanned != cards) {
                std::fprintf(stderr, "%s: %zu cards without the index, %zu with it\n", w.name, scanned,
                             cards);
                return 1;
            }
        }
        if (static_cast<long>(cards) != rows) {
            std::fprintf(stderr, "%s: %zu cards, %ld rows of the floor\n", w.name, cards, rows);
            return 1;
        }
        std::printf(" %zu %.6f %.6f %.6f", cards, median(indexed), median(floors), before);
    }
    std::printf("\n");
    return 0;
}

VELMORA_SCALE_CHILD("search", searchChild);

struct Range {
    double min = 0, median = 0, max = 0;
};
Range rangeOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? Range{} : Range{v.front(), v[v.size() / 2], v.back()};
}

VELMORA_SCALE_GOAL("search", [] {
    std::vector<std::pair<int, double>> fiftyCards; // factor, median seconds
    for (const int f : scale::factors()) {
        searchTownFolder(f); // written before anything is timed
        std::vector<double> builds, takeUps, lags, indexed[kWordCount], floors[kWordCount],
            ratios[kWordCount];
        double before[kWordCount] = {};
        long long cacheBytes = 0;
        long cards[kWordCount] = {};
        for (int run = 0; run < kRuns; ++run) {
            const QByteArray out = scale::runChild(
                "search", {QString::number(f), run == 0 ? QStringLiteral("scan") : QString()});
            const QList<QByteArray> fields = out.simplified().split(' ');
            if (fields.size() != 4 + 4 * kWordCount) {
                std::printf("the search child printed %s\n", out.constData());
                std::exit(1);
            }
            builds.push_back(fields[0].toDouble());
            cacheBytes = fields[1].toLongLong();
            takeUps.push_back(fields[2].toDouble());
            lags.push_back(fields[3].toDouble());
            for (int k = 0; k < kWordCount; ++k) {
                cards[k] = fields[4 + 4 * k].toLong();
                indexed[k].push_back(fields[5 + 4 * k].toDouble());
                floors[k].push_back(fields[6 + 4 * k].toDouble());
                ratios[k].push_back(indexed[k].back() / floors[k].back());
                if (run == 0) before[k] = fields[7 + 4 * k].toDouble();
            }
        }
        const Range b = rangeOf(builds), t = rangeOf(takeUps), l = rangeOf(lags);
        std::printf(
            "%dx directory (%d cards): search index made in %.1f / %.1f / %.1f s on its own thread, "
            "cache %.1f MB, taken up again in %.2f / %.2f / %.2f s (min / median / max of %d processes); "
            "meanwhile the window's 5 ms timer waited at most %.1f / %.1f / %.1f ms past its time\n",
            f, scale::kCards * f, b.min, b.median, b.max, cacheBytes / 1e6, t.min, t.median, t.max, kRuns,
            l.min * 1e3, l.median * 1e3, l.max * 1e3);
        for (int k = 0; k < kWordCount; ++k) {
            const Range i = rangeOf(indexed[k]), fl = rangeOf(floors[k]), r = rangeOf(ratios[k]);
            std::printf(
                "%dx search of a word in %s (%ld cards), click to painted list: %.1f / %.1f / %.1f ms "
                "with the index, %.0f ms without it; index floor %.1f / %.1f / %.1f ms; ratio %.2f / %.2f "
                "/ %.2f\n",
                f, kSearchWords[k].name, cards[k], i.min * 1e3, i.median * 1e3, i.max * 1e3, before[k] * 1e3,
                fl.min * 1e3, fl.median * 1e3, fl.max * 1e3, r.min, r.median, r.max);
        }
        std::printf("goal scale_search_1pct_vs_index_%dx: %.2f (limit <= 2)\n", f, rangeOf(ratios[1]).median);
        std::printf("goal scale_search_10pct_vs_index_%dx: %.2f (limit <= 2)\n", f,
                    rangeOf(ratios[2]).median);
        fiftyCards.emplace_back(f, rangeOf(indexed[0]).median);
    }
    // From the smallest factor to the largest: t ~ factor^exponent.
    if (fiftyCards.size() >= 2 && fiftyCards.front().second > 0) {
        const auto& [f0, t0] = fiftyCards.front();
        const auto& [f1, t1] = fiftyCards.back();
        std::printf("goal scale_search_50_cards_growth_%dx_%dx: %.2f (limit <= 0.3)\n", f0, f1,
                    std::log(t1 / t0) / std::log(double(f1) / f0));
    }
});

} // namespace
