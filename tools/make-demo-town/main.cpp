// make-demo-town OUTDIR [--seed N] [--objects N] [--cards N] [--date YYYY-MM-DD]
// Writes the demo town into a sub-folder of the program folder OUTDIR. The
// same arguments give the same files; the date defaults to today's.
#include "townbuilder/demo_town.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <cstdio>
#include <exception>

namespace {

// Leaves value untouched when the option is absent, so the default the caller put there stands.
// Text that is not a whole number, or one below minimum, prints a message and returns false, again
// without changing value.
bool readCount(const QCommandLineParser& parser, const QString& name, int minimum, int& value) {
    if (!parser.isSet(name)) return true;
    bool ok = false;
    const int v = parser.value(name).toInt(&ok);
    if (!ok || v < minimum) {
        std::fprintf(stderr, "make-demo-town: --%s must be a number of at least %d\n", qPrintable(name), minimum);
        return false;
    }
    value = v;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Pictures are drawn with QPainter, which wants a GUI application; no window is shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Writes the demo town into a sub-folder of a program folder.");
    parser.addHelpOption();
    parser.addPositionalArgument("OUTDIR", "the program folder");
    parser.addOption({"seed", "random seed (default 1)", "N"});
    parser.addOption({"objects", "map objects (default 30000)", "N"});
    parser.addOption({"cards", "organisation cards (default 3000)", "N"});
    parser.addOption({"date", "first day of the events, YYYY-MM-DD (default today)", "DATE"});
    parser.process(app);
    // showHelp ends the process with code 2, so the code below can rely on exactly one positional
    // argument.
    if (parser.positionalArguments().size() != 1) parser.showHelp(2);

    townbuilder::DemoTownOptions options;
    options.Today = QDate::currentDate();
    int seed = 1;
    // The chain stops at the first bad option. buildTown raises smaller sizes to the same minimums
    // on its own copy of the options; refusing them here keeps the counts printed at the end equal
    // to those used.
    if (!readCount(parser, "seed", 0, seed) ||
        !readCount(parser, "objects", townbuilder::kDemoMinObjects, options.Objects) ||
        !readCount(parser, "cards", townbuilder::kDemoMinCards, options.Cards))
        return 2;
    // The minimum of 0 above rules out negative seeds, so the cast keeps the value.
    options.Seed = uint32_t(seed);
    if (parser.isSet("date")) {
        // An unreadable text gives an invalid QDate, caught here as a usage error with code 2;
        // inside the try block it would end as code 1.
        options.Today = QDate::fromString(parser.value("date"), Qt::ISODate);
        if (!options.Today.isValid()) {
            std::fprintf(stderr, "make-demo-town: --date must be YYYY-MM-DD\n");
            return 2;
        }
    }
    try {
        QElapsedTimer timer;
        timer.start();
        const QString folder = townbuilder::WriteDemoTown(parser.positionalArguments().front(), options);
        townbuilder::WriteEventsBackground(parser.positionalArguments().front());
        std::printf("make-demo-town: %s (%d map objects, %d cards) in %.1f s\n", qPrintable(folder),
                    options.Objects, options.Cards, double(timer.elapsed()) / 1000);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make-demo-town: %s\n", e.what());
        return 1;
    }
    return 0;
}
