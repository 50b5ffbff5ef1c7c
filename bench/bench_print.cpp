// Printing 500 expanded cards with the map: building the print document (map
// picture and card tables) and paginating it, against rendering the same card
// list for the screen (document model, rich-text rendering, layout at the
// same width).
#include "bench/bench_support.h"
#include "features/printing/print_window.h"
#include "features/cards/card_list.h"
#include "features/cards/rv_styles.h"
#include "platform/richview_render.h"
#include "tests/support/fake_guide_shell.h"
#include "towndata/data_module.h"
#include "towndata/world.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// Two benchmarks time their own work by hand into shared totals, one laying out the card list for
// the screen, the other building and paginating the print document. main first sets up what both
// need: a world with one town, its cards and map, a style sheet and a print window, reached
// through the file-level pointers. It then prints once and times the two print phases alone before
// the benchmarks run. Last it divides each total by its run count and reports the ratio of the
// means.
constexpr int kCards = 500;

// Summed over all iterations together with the run counts, so main gets a mean that does not
// depend on how many iterations the library chose.
double screenSeconds = 0, printSeconds = 0;
long screenRuns = 0, printRuns = 0;

// None of these own anything: the world holds the town, and the print window and sheet are locals
// of main. They must be set before the benchmarks run.
TTown* town = nullptr;
TfPrint* printer = nullptr;
plat::RVStyle* screenSheet = nullptr;

// Everything follows from i, so each run gets the same cards. Card i = 4 has the plain memo, a
// mail address and two addresses on "Улица 4", numbers 1 and 2, with phones 22-14-10 and 22-14-11
// besides 22-14-99 on both. Over 500 cards this makes 999 addresses with two phones each.
void fillCards(TBase& base) {
    for (int i = 0; i < kCards; ++i) {
        auto card = std::make_shared<TMain>();
        card->Id = i + 1;
        card->Title = QStringLiteral("Организация «Номер %1»").arg(i);
        card->Memo = i % 3 == 0 ? QStringLiteral("Доставка <b>бесплатно</b>, работаем без выходных")
                                : QStringLiteral("Продукты, бытовая химия, овощи и фрукты");
        card->TopicNames = {QStringLiteral("Магазины"), QStringLiteral("Продукты")};
        card->Www = QStringLiteral("www.shop%1.example").arg(i);
        if (i % 2 == 0) card->Mail = QStringLiteral("info@shop%1.example").arg(i);
        for (int a = 0; a < 1 + i % 3; ++a) {
            auto adr = std::make_shared<TAdr>();
            adr->Street = QStringLiteral("Улица %1").arg(i % 40);
            adr->Number = QString::number(1 + a);
            adr->MapId = i;
            adr->AdrPre = QStringLiteral("ул.");
            adr->Phones = {{QStringLiteral("22-%1-%2").arg(i % 90 + 10).arg(a + 10), QStringLiteral("т"), {}},
                           {QStringLiteral("22-%1-99").arg(i % 90 + 10), QStringLiteral("ф"),
                            a == 1 ? QStringLiteral("бухгалтерия") : QString()}};
            card->Addresses.push_back(adr);
        }
        card->Expanded = true;
        base.Mains.push_back(card);
    }
}

void BM_ScreenCardList(benchmark::State& state) {
    // The print area's width makes the screen list wrap its text as on paper; another width would
    // change the work compared.
    const qreal width = printer->RVPrint1.PrintAreaSize().width();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // Built anew in each iteration. The clock is read before root and r are destroyed, so
        // freeing them does not count in screenSeconds.
        plat::RVData root;
        TCardListContext c;
        c.Base = town->Base.get();
        c.Options = town->Options.get();
        c.Year = 2026;
        c.Month = 12;
        c.Sheet = screenSheet;
        c.Icons = &rvs::DljaKartochki();
        // A fixed day in the town's own month keeps the document the same whenever the benchmark
        // runs.
        c.Now = plat::EncodeDate(2026, 12, 10);
        BuildCardListDocument(root, c, 1);
        plat::RVRendering r(root, *screenSheet);
        r.Layout(width);
        benchmark::DoNotOptimize(r.Size());
        screenSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++screenRuns;
    }
}

void BM_PrintDocument(benchmark::State& state) {
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        printer->prePrintSprav(PrintKind::MapAndDirectory);
        benchmark::DoNotOptimize(printer->FormatPages());
        printSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++printRuns;
    }
}

BENCHMARK(BM_ScreenCardList)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PrintDocument)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin when the application object is constructed, so this has to come
    // first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TWorld world;
    World = &world;
    auto t = std::make_unique<TTown>(1, QStringLiteral("Bench"), QString(), 2026, 12);
    t->Base = std::make_unique<TBase>();
    t->Options = std::make_unique<TOptions>();
    t->Options->Name = QStringLiteral("Bench");
    t->Options->Period = QStringLiteral("декабрь 2026");
    fillCards(*t->Base);
    // A dense town of 50,000 objects, viewed at the scale the side panel shows.
    bench::GridTown grid = bench::loadGridTown(50000, 7, 700, 500, true);
    grid.Map->SetScale(grid.Map->Scale());
    t->Map = grid.Map.get();
    // Taken before the move below, which leaves t empty; the town itself stays where it is, so the
    // pointer remains valid.
    town = t.get();
    world.Towns.push_back(std::move(t));
    world.Current = 0;

    plat::RVStyle sheet;
    rvs::InitRVStyle1(sheet);
    screenSheet = &sheet;
    // Its own card sheet, as a window apart from the screen's; expanding does nothing.
    testsupport::FakeGuideShell shell;
    rvs::InitRVStyle1(shell.Styles);
    TfPrint print(shell);
    printer = &print;
    // A first pass outside the totals, so one-time costs fall here and not on the measured runs.
    print.prePrintSprav(PrintKind::MapAndDirectory);
    std::printf("print: %d pages, map view %.0f x %.0f world units\n", print.FormatPages(),
                double(town->Map->ViewWidth()), double(town->Map->ViewHeight()));

    // Where the print time goes: the map picture alone, then the pages.
    const double mapOnly = bench::bestSeconds(2, [&] { print.prePrintSprav(PrintKind::MapFragment); });
    // The timing above left a document with the map alone; the pages to be formatted next need the
    // cards back.
    print.prePrintSprav(PrintKind::MapAndDirectory);
    const double pages = bench::bestSeconds(2, [&] { print.FormatPages(); });
    std::printf("phases: map picture %.1f ms, formatting the pages %.1f ms\n", mapOnly * 1e3, pages * 1e3);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // A benchmark filtered out on the command line has no runs, and its mean is then 0 instead of
    // a division by zero.
    const double screen = screenRuns > 0 ? screenSeconds / double(screenRuns) : 0;
    const double printed = printRuns > 0 ? printSeconds / double(printRuns) : 0;
    std::printf("print document %.1f ms, screen card list %.1f ms\n", printed * 1e3, screen * 1e3);
    std::printf("goal print_vs_screen_list: %.2f (limit <= 2)\n", screen > 0 ? printed / screen : 0);
    World = nullptr;
    return 0;
}
