// Real estate on a 10,000-listing ndv.db: a search through sbNedvFindClick
// (condition, query, listing loader, rendered view) with 2,000 hits against its
// floor: a bare sqlite3 run of the same statement and parameters on the same
// connection, and the listings the view shows first set by QTextLayout in their
// fonts at their cells' widths and painted opaque. And SortNedv by address
// against a plain std::stable_sort of the same keys.
#include "bench/bench_sql.h"
#include "features/realty/realty.h"
#include "features/realty/realty_page.h"
#include "mainwindow/form1.h"
#include "platform/cp1251.h"
#include "platform/db.h"
#include "platform/richview_view.h"
#include "townbuilder/info_dat.h"
#include "townbuilder/town_db.h"
#include "towndata/data_module.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextTable>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>

namespace {

// The program writes a generated town to a temporary folder, opens it through the real data module
// and main form, and times searches and sorts on it. Each benchmark adds its measured part to a
// Timing of its own, leaving preparation out, and main turns their means into the ratios it
// prints. The benchmarks depend on the globals World, DataModule1 and Form1, and on the filters as
// they stand on the realty page, so main must have the form shown and connected before they run.
// The floor for the first screen is drawn from the document that a real search has just left in
// the view.
constexpr int kListings = 10000;
// A fifth of kListings, because buildTown gives listing i the type i % 5. The two must change
// together, or the row checks in the benchmarks fail.
constexpr int kHits = 2000;

// Sums the time of many runs and gives their mean, or 0 when nothing ran.
struct Timing {
    double seconds = 0;
    long runs = 0;
    double perRun() const { return runs > 0 ? seconds / static_cast<double>(runs) : 0; }
    // Only f lies between the two clock readings, so callers can prepare copies or inputs in the
    // same loop without paying for them here.
    template <class F> void add(F f) {
        const auto start = std::chrono::steady_clock::now();
        f();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
};
// File-level because the library may call a benchmark function several times while it settles on
// an iteration count. Those trial runs are added too, with their counts, so the means stay right.
Timing bareQuery, screenFloor, fullSearch, plainSort, nedvSort;

// The seed is fixed, so repeated runs of one build search and sort the same listings.
void buildTown(const QString& folder) {
    std::mt19937 rng(7);
    townbuilder::NdvDb db;
    const char* deals[] = {"Продажа квартир", "Аренда квартир", "Продажа домов", "Коммерческая", "Обмен"};
    // Types and Area of the listings below run over 0 to 4 and 0 to 8, the same ranges as the
    // third value of these entries, not their ids 1 to 5 and 10 to 18.
    for (int k = 0; k < 5; ++k)
        db.Sprav.push_back({k + 1, QString::fromUtf8(deals[k]), k, 1});
    for (int d = 0; d < 9; ++d)
        db.Sprav.push_back({10 + d, QString::fromUtf8("Район %1").arg(d + 1), d, 0});
    // Ё lies apart from the other Russian capitals in code page 1251, and one name is Latin, so
    // the sort keys are not all from one run of letters.
    const char* streets[] = {"ул. Ленина",   "пр. Мира",   "ул. Ёлочная",
                             "ул. Заречная", "пер. Южный", "ул. Abc"};
    for (int a = 0; a < 8; ++a)
        db.Agents.push_back({a + 1, QString::fromUtf8("Агентство %1").arg(a + 1), kListings / 8, {}});
    for (int i = 0; i < kListings; ++i) {
        townbuilder::NdvDb::Listing l;
        l.Id = i + 1;
        l.Types = i % 5; // a fifth of the listings is of the searched type
        l.Area = int(rng() % 9);
        // The cast comes before the subtraction because rng yields unsigned numbers; draws of 0 to
        // 9 become -4 to 5.
        l.Komnat = int(rng() % 10) - 4;
        l.Price = 500 + double(rng() % 9000);
        // Six streets and 150 numbers give at most 900 different addresses for 10,000 listings,
        // about eleven to each, so the sorts meet many equal keys.
        l.Adress = QString::fromUtf8(streets[rng() % 6]) + QStringLiteral(", %1").arg(1 + rng() % 150);
        l.S = QStringLiteral("%1/%2/8").arg(30 + rng() % 60).arg(20 + rng() % 30);
        l.Etazh = QStringLiteral("%1/9").arg(1 + rng() % 9);
        l.Pl = QString::fromUtf8("кирпичный");
        l.Comment = QString::fromUtf8("Хороший ремонт, рядом школа");
        l.IdAgent = db.Agents[rng() % 8].Name;
        l.Tel = QString::number(200000 + i);
        l.DateAdd = 40000 + double(rng() % 30);
        l.IdMap = i;
        l.IdMap2 = i + 1;
        db.Listings.push_back(std::move(l));
    }
    townbuilder::writeInfoDat(folder, townbuilder::InfoDat{.Name = "Bench"});
    townbuilder::writeInfoDb(QDir(folder).filePath("info.db"), townbuilder::sampleInfoDb());
    townbuilder::writeNdvDb(QDir(folder).filePath("ndv.db"), db);
}

// Reads the type and areas now chosen on the page, so that the bare query runs the statement of
// the search. It needs Form1 and its filters to be set up.
TNedvCondition pageCondition() {
    TNedvFilter f;
    f.TypePosition = Form1->Realty->scbNedvTypes->currentIndex();
    // isHidden is true just for a box hidden explicitly, while isVisible would also fail when a
    // parent is not on screen. Boxes hidden this way do not count even if checked.
    for (QCheckBox* b : Form1->Realty->NedvAreaBoxes)
        if (!b->isHidden() && b->isChecked()) f.Areas.push_back(b->property("Tag").toInt());
    // Every room choice is let through, so rooms take no hits away from the expected count.
    f.Rooms.fill(true);
    return NedvCondition(f);
}

// A paragraph of a listing cell: its text runs in their styles' fonts.
struct FloorParagraph {
    QString text;
    // Start and length of each range count characters of text, which therefore has to be joined in
    // the same order.
    QList<QTextLayout::FormatRange> formats;
};
struct FloorRow {
    QColor color;
    std::vector<FloorParagraph> left, right; // the summary's two cells
};

QTextCharFormat floorFormat(const plat::RVStyle& sheet, int styleNo) {
    const plat::RVTextStyle& s = sheet.TextStyle(styleNo);
    QFont font(s.FontName);
    // The second family steps in where the style's own font is not installed.
    font.setFamilies({s.FontName, QStringLiteral("Liberation Sans")});
    font.setPointSize(sheet.EffectiveSize(s));
    font.setBold(s.Bold);
    font.setItalic(s.Italic);
    font.setUnderline(s.Underline);
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(plat::toQColor(s.Color));
    return format;
}

// Joins the text items of a cell into paragraphs with one format range per item. A starting item
// of 4 characters and a continuing one of 6 give one paragraph of 10, with ranges {0, 4} and {4,
// 6}. Items of other types are passed over.
std::vector<FloorParagraph> floorParagraphs(const plat::RVData& cell, const plat::RVStyle& sheet) {
    std::vector<FloorParagraph> out;
    for (const plat::RVItem& item : cell.Items()) {
        if (item.Type != plat::RVItemType::Text) continue;
        // The first text item opens a paragraph even if it does not start one, since the item that
        // did may have been skipped; back() needs an element.
        if (out.empty() || item.StartsParagraph()) out.emplace_back();
        FloorParagraph& p = out.back();
        // The range starts at the length the text has so far, so it must be recorded before the
        // item's text is appended.
        p.formats.append({static_cast<int>(p.text.size()), static_cast<int>(item.Text.size()),
                          floorFormat(sheet, item.StyleNo)});
        p.text += item.Text;
    }
    return out;
}

// What the view shows on its first screen, from its model: the header, and the
// listings whose rows begin above the viewport's bottom.
std::vector<FloorRow> floorRows(plat::RichView& view) {
    const plat::RVData& root = view.Data();
    // The header and its link above the listings.
    std::vector<FloorRow> rows{{Qt::white, floorParagraphs(root, *view.Style), {}}};
    // The view must have been formatted already, as the pointer is dereferenced; the caller runs a
    // search first.
    const plat::RVRendering& rendering = *view.Rendering();
    const QAbstractTextDocumentLayout& layout = *rendering.Document().documentLayout();
    for (const plat::RVItem& item : root.Items()) {
        if (item.Type != plat::RVItemType::Table || !item.Table) continue;
        plat::RVTable& outer = *item.Table;
        const QTextTable* shown = rendering.RenderedTable(&outer);
        // The rendered table can have fewer rows than the model, as later listings are rendered on
        // scrolling. Rows past either count are not touched, and a table without a rendering gives
        // none.
        for (int r = 0; shown != nullptr && r < std::min(outer.RowCount(), shown->rows()); ++r) {
            const QTextBlock first = shown->cellAt(r, 0).firstCursorPosition().block();
            // The row's top is in document coordinates, so comparing it with the viewport's height
            // holds for a view at its top. With a height of 600, a row starting at 590 is kept
            // whole and one at 600 ends the loop.
            if (layout.blockBoundingRect(first).top() >= view.viewport()->height()) break;
            const plat::RVTableCell& cell = outer.Cells(r, 0);
            // A listing's summary is a table nested as the first item of its cell; rows built
            // otherwise are left out.
            if (cell.ItemCount() == 0 || !cell.Item(0).Table) continue;
            const plat::RVTable& summary = *cell.Item(0).Table;
            rows.push_back({plat::toQColor(cell.Color), floorParagraphs(summary.Cells(0, 0), *view.Style),
                            floorParagraphs(summary.Cells(0, 1), *view.Style)});
        }
    }
    return rows;
}

// Sets each paragraph at the width, one under the other; the height they take.
qreal setParagraphs(std::vector<std::unique_ptr<QTextLayout>>& layouts,
                    const std::vector<FloorParagraph>& paragraphs, qreal x, qreal width) {
    qreal height = 0;
    for (const FloorParagraph& p : paragraphs) {
        // The layouts are kept in the caller's vector because they are drawn later, once the
        // height of the row is known.
        auto& layout = layouts.emplace_back(std::make_unique<QTextLayout>(p.text));
        layout->setFormats(p.formats);
        layout->beginLayout();
        // A line's height is known only after its width is set, and the next line starts below it.
        // Two lines of 15 get the positions 0 and 15 and return 30. Positions are relative to the
        // row; drawing adds the row's own offset.
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(x, height));
            height += line.height();
        }
        layout->endLayout();
    }
    return height;
}

// The first screen: each row's summary set, then painted over its colour with a
// rule under it.
void paintFirstScreen(QImage& screen, const std::vector<FloorRow>& rows) {
    QPainter painter(&screen);
    painter.fillRect(screen.rect(), Qt::white);
    const qreal width = screen.width(), split = width * 0.7;
    qreal y = 0;
    std::vector<std::unique_ptr<QTextLayout>> layouts;
    for (const FloorRow& row : rows) {
        // Drops the layouts of the row before, which would otherwise be painted again in this one.
        layouts.clear();
        // Both cells are set before anything is painted, since the background takes the taller
        // one: 45 and 30 give 45. The fill must then precede the text or it would cover it. The
        // header has no right cell, which counts as 0.
        const qreal height = std::max(setParagraphs(layouts, row.left, 0, split),
                                      setParagraphs(layouts, row.right, split, width - split));
        painter.fillRect(QRectF(0, y, width, height), row.color);
        for (const auto& layout : layouts)
            layout->draw(&painter, QPointF(0, y));
        y += height;
        painter.fillRect(QRectF(0, y, width, 1), Qt::gray);
        y += 1;
    }
}

void BM_BareQuery(benchmark::State& state) {
    plat::db::Connection& c = DataModule1->ADONedvConnect;
    // Built once, outside the timing, so just stepping through the statement's rows is measured.
    const TNedvCondition cond = pageCondition();
    long rows = 0;
    for (auto _ : state) {
        bareQuery.add([&] { rows = bench::stepAllRows(c, cond.SQL, cond.Params); });
    }
    if (rows != kHits) state.SkipWithError("wrong row count");
}

void BM_FirstScreenFloor(benchmark::State& state) {
    // Leaves the view with a real result, from which the rows are taken once; only setting and
    // painting them is timed.
    Form1->Realty->sbNedvFindClick();
    plat::RichView& view = *Form1->Realty->rvNedvView;
    const std::vector<FloorRow> rows = floorRows(view);
    // The viewport's size, so the floor paints as many pixels as the view shows, in a format Qt's
    // raster painter handles well.
    QImage screen(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        screenFloor.add([&] { paintFirstScreen(screen, rows); });
    if (rows.empty()) state.SkipWithError("no listings");
}

void BM_SearchToView(benchmark::State& state) {
    TTown& town = *World->currentTown();
    for (auto _ : state)
        fullSearch.add([] { Form1->Realty->sbNedvFindClick(); });
    // Checks the last search's count and that the view was rendered, so a search that stopped
    // early cannot pass as a fast one.
    if (town.Base->Nedv.size() != static_cast<size_t>(kHits) ||
        Form1->Realty->rvNedvView->Rendering() == nullptr)
        state.SkipWithError("wrong result");
}

RefArray<TNedv> allListings() {
    Form1->Realty->ShowAllNedv(*World->currentTown());
    return World->currentTown()->Base->Nedv;
}

void BM_PlainStableSort(benchmark::State& state) {
    std::vector<QByteArray> keys;
    // The keys are converted ahead of the timing, leaving the baseline with nothing but byte
    // comparisons and moves.
    for (const auto& n : allListings())
        keys.push_back(plat::toCp1251(n->Adress));
    for (auto _ : state) {
        // A fresh copy each time; sorting the result of the last iteration again would measure
        // ordered input.
        std::vector<QByteArray> k = keys;
        plainSort.add([&] { std::stable_sort(k.begin(), k.end()); });
        benchmark::DoNotOptimize(k.data());
    }
}

void BM_SortNedv(benchmark::State& state) {
    const RefArray<TNedv> listings = allListings();
    for (auto _ : state) {
        // Copied outside the timing for the same reason, so each run starts from the order in
        // which the listings were loaded.
        RefArray<TNedv> list = listings;
        nedvSort.add([&] { SortNedv(list, 1); });
        benchmark::DoNotOptimize(list.data());
    }
}

} // namespace

BENCHMARK(BM_BareQuery)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FirstScreenFloor)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SearchToView)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PlainStableSort)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_SortNedv)->Unit(benchmark::kMillisecond)->MinTime(0.5);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Declared before the data module and the form, so the folder is removed only after both are
    // gone and the databases are no longer in use.
    QTemporaryDir dir;
    buildTown(dir.filePath("Bench"));

    auto dataModule = std::make_unique<TDataModule1>();
    DataModule1 = dataModule.get();
    World->ScanTowns(dir.path());
    World->Current = 0;
    TTown& town = *World->Towns.front();
    town.Base = std::make_unique<TBase>();
    town.Find = std::make_unique<TFind>();
    town.Options = std::make_unique<TOptions>();
    // The row colours of a town's settings: light, so the texts show as they would.
    town.Options->CC = 0xFFFFFF;
    town.Options->CE = 0xF5EBE1;
    town.History = std::make_unique<THistory>();
    town.Ready = true;

    auto form = std::make_unique<TForm1>();
    Form1 = form.get();
    // A fixed size keeps the number of listings on the first screen, and with it the rendering
    // work, the same from run to run.
    form->resize(1000, 700);
    form->setEnabled(true);
    form->show();
    Form1->Realty->ConnectRealty(town);
    // Lets the pending show and layout events run now, so the first measured step does not pay for
    // them.
    QCoreApplication::processEvents();

    // Where the time of one search goes, step by step as the search runs: query
    // and listing load, clearing the previous view, the document model, the
    // view's rendering of what it shows first, the events after it.
    Form1->Realty->sbNedvFindClick();
    constexpr int kPhases = 5;
    // Larger than any real time, so the first round always replaces it. Each round has its own
    // Timing objects, and the smallest time of each step is kept.
    double phases[kPhases] = {1e30, 1e30, 1e30, 1e30, 1e30};
    for (int round = 0; round < 5; ++round) {
        Timing t[kPhases];
        plat::RichView& view = *Form1->Realty->rvNedvView;
        // Reopens the query as the search above left it, with its statement and parameters.
        t[0].add([] {
            DataModule1->ADONedvQuery.Close();
            DataModule1->ADONedvQuery.Open();
        });
        t[1].add([&] { view.Clear(); });
        // Fills the view's own document, which Format then renders; the steps have to follow in
        // this order.
        t[2].add([&] { BuildRealtyDocument(view.Data(), {town.Base.get(), town.Options.get(), {}}, 0); });
        t[3].add([&] { view.Format(); });
        t[4].add([] { QCoreApplication::processEvents(); });
        for (int k = 0; k < kPhases; ++k)
            phases[k] = std::min(phases[k], t[k].seconds);
    }
    // Not in the goal: scrolling on from the top to the last listing once, which
    // builds and renders the listings the search left for later.
    Timing toEnd;
    {
        // The rounds above built the document by hand, so a real search puts the view back in its
        // usual state first.
        Form1->Realty->sbNedvFindClick();
        plat::RichView& view = *Form1->Realty->rvNedvView;
        // The height is asked for again before each scroll because it can change as more listings
        // are rendered. The limit of 100 ends the loop even if the rendering never completes.
        toEnd.add([&] {
            for (int k = 0; k < 100 && !view.Rendering()->Complete(); ++k)
                view.ScrollTo(view.DocumentHeight());
        });
        view.ScrollToTop();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("search to view %.1f ms, bare query %.1f ms, first screen set and painted %.1f ms; SortNedv "
                "%.2f ms, plain sort %.2f ms\n",
                fullSearch.perRun() * 1e3, bareQuery.perRun() * 1e3, screenFloor.perRun() * 1e3,
                nedvSort.perRun() * 1e3, plainSort.perRun() * 1e3);
    std::printf("phases: query and load %.1f ms, clearing the view %.1f ms, document %.1f ms, view's first "
                "rendering %.1f ms, events %.1f ms\n",
                phases[0] * 1e3, phases[1] * 1e3, phases[2] * 1e3, phases[3] * 1e3, phases[4] * 1e3);
    std::printf("scrolling on to the last of %d listings once: %.0f ms\n", kHits, toEnd.seconds * 1e3);
    // The least a search must do: fetch the rows and paint one screen. With a query of 8 ms, a
    // screen of 4 ms and a search of 24 ms, the first ratio is 24 / 12 = 2.00 and the second,
    // against the query alone, 24 / 8 = 3.00.
    const double floor = bareQuery.perRun() + screenFloor.perRun();
    std::printf("goal realty_search_vs_floor: %.2f (limit <= 2.5)\n",
                floor > 0 ? fullSearch.perRun() / floor : 0);
    std::printf("goal realty_search_vs_sql: %.2f (limit <= 3.5)\n",
                bareQuery.perRun() > 0 ? fullSearch.perRun() / bareQuery.perRun() : 0);
    std::printf("goal realty_sort_vs_stable_sort: %.2f (limit <= 2)\n",
                plainSort.perRun() > 0 ? nedvSort.perRun() / plainSort.perRun() : 0);

    // Each global is cleared before its object is destroyed, so none is left dangling. The form
    // goes before the data module, whose connection its page uses.
    Form1 = nullptr;
    form.reset();
    DataModule1 = nullptr;
    dataModule.reset();
    return 0;
}
