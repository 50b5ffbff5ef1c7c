// bench_scale's main and its cache of towns (see scale_towns.h).
#include "bench/scale_towns.h"

#include "bench/startup_floor.h"

#include "platform/process.h"

#include "townbuilder/demo_town.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace scale {

namespace {

// Stays 0 until main has built the QApplication. Each child process passes through main too, so it
// reads the time of its own application object.
double appSeconds = 0;

// One registered name with one of the two functions filled: addGoal leaves child empty and
// addChild leaves goal empty, so an entry must stay in its own list.
struct Entry {
    const char* name;
    std::function<void()> goal;
    std::function<int(const QStringList&)> child;
};

// The list is built on the first call, so a registration made while another source's globals are
// being initialised still finds it alive.
std::vector<Entry>& goals() {
    static std::vector<Entry> list;
    return list;
}

std::vector<Entry>& children() {
    static std::vector<Entry> list;
    return list;
}

QString cacheRoot() {
    return QStringLiteral(VELMORA_SCALE_CACHE);
}

// The stamp, the writer and the folder name all take their options from here, so they can't
// disagree about a factor's town.
townbuilder::DemoTownOptions optionsFor(int factor) {
    townbuilder::DemoTownOptions o;
    o.Objects = kObjects * factor;
    o.Cards = kCards * factor;
    return o;
}

// What made a cached town: its sizes and the builder's libraries, by content.
QByteArray builderStamp(int factor) {
    const townbuilder::DemoTownOptions o = optionsFor(factor);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // One hash runs over the libraries in their listed order, so a change in one of them gives
    // another stamp and the town is written again.
    for (const char* lib : {VELMORA_SCALE_BUILDER_LIBS}) {
        QFile f(QString::fromUtf8(lib));
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read the town builder %s\n", lib);
            std::exit(1);
        }
        hash.addData(&f);
    }
    return QStringLiteral("seed %1, objects %2, cards %3, date %4, builder %5\n")
        .arg(o.Seed)
        .arg(o.Objects)
        .arg(o.Cards)
        .arg(o.Today.toString(Qt::ISODate), QString::fromLatin1(hash.result().toHex()))
        .toUtf8();
}

QString folderOf(int factor) {
    return QDir(cacheRoot()).filePath(QStringLiteral("%1x").arg(factor));
}

// A file that can't be opened reads as empty, which never equals a stamp, so a missing stamp
// counts as out of date.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

const std::vector<int>& factors() {
    static const std::vector<int> list = [] {
        std::vector<int> v;
        const QString text = qEnvironmentVariable("VELMORA_SCALE_FACTORS", QStringLiteral("1,4,16"));
        for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
            bool ok = false;
            const int f = part.trimmed().toInt(&ok);
            if (!ok || f < 1 || f > 64) {
                std::fprintf(stderr, "VELMORA_SCALE_FACTORS: %s is not a factor\n", qPrintable(part));
                std::exit(1);
            }
            v.push_back(f);
        }
        // unique drops only neighbouring duplicates, so the sort must come first: "16,1, 4,1"
        // becomes 1, 4, 16. The growth goals rely on the ascending order and divide by the log of
        // last over first.
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
        return v;
    }();
    return list;
}

QString townFolder(int factor) {
    const QString folder = folderOf(factor);
    const QString stampPath = QDir(folder).filePath(QStringLiteral("stamp"));
    const QByteArray stamp = builderStamp(factor);
    // No lock is needed here: a folder gets its final name only once its stamp is inside. The
    // stamp hashes the libraries on each call, so call this outside timed stretches.
    if (readAll(stampPath) == stamp) return folder;
    QDir().mkpath(cacheRoot());
    QLockFile lock(QDir(cacheRoot()).filePath(QStringLiteral("%1x.lock").arg(factor)));
    // Zero turns off the age test. With the default of 30 seconds, a waiting run could take the
    // lock from one still writing a large town.
    lock.setStaleLockTime(0);
    if (!lock.lock()) {
        std::fprintf(stderr, "cannot lock the town cache %s\n", qPrintable(folder));
        std::exit(1);
    }
    if (readAll(stampPath) == stamp) return folder; // another run wrote it meanwhile
    const townbuilder::DemoTownOptions o = optionsFor(factor);
    std::fprintf(stderr, "writing the %dx town (%d objects, %d cards) into %s\n", factor, o.Objects, o.Cards,
                 qPrintable(folder));
    // The town grows under another name, so an interrupted run leaves only a partial folder, which
    // the next one clears. The old folder has to go as well, because the rename doesn't replace
    // it.
    const QString partial = folder + QStringLiteral(".partial");
    QDir(partial).removeRecursively();
    QDir(folder).removeRecursively();
    const auto t0 = bench::Clock::now();
    townbuilder::WriteDemoTown(partial, o);
    QFile stampFile(QDir(partial).filePath(QStringLiteral("stamp")));
    // The order matters: the stamp is written after the town and flushed before the rename, which
    // runs only if both succeeded.
    if (!stampFile.open(QIODevice::WriteOnly) || stampFile.write(stamp) != stamp.size() ||
        !stampFile.flush() || !QDir().rename(partial, folder)) {
        std::fprintf(stderr, "cannot write the town cache %s\n", qPrintable(folder));
        std::exit(1);
    }
    std::fprintf(stderr, "wrote the %dx town in %.1f s\n", factor, bench::since(t0));
    return folder;
}

QString townDir(int factor) {
    return QDir(townFolder(factor)).filePath(optionsFor(factor).FolderName);
}

// Gives a run its own copy, so what the program writes there doesn't reach the cache. Only plain
// files directly in the town's folder are copied, not subfolders.
void copyTown(int factor, const QString& target) {
    const QDir from(townDir(factor));
    const QDir to(QDir(target).filePath(optionsFor(factor).FolderName));
    if (!QDir().mkpath(to.path())) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(to.path()));
        std::exit(1);
    }
    for (const QString& name : from.entryList(QDir::Files)) {
        // QFile::copy refuses to overwrite an existing file.
        QFile::remove(to.filePath(name));
        if (!QFile::copy(from.filePath(name), to.filePath(name))) {
            std::fprintf(stderr, "cannot copy %s\n", qPrintable(from.filePath(name)));
            std::exit(1);
        }
        // The copy takes over the source's permissions, so a read-only cached file would otherwise
        // stay unwritable.
        QFile(to.filePath(name))
            .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
}

double applicationSeconds() {
    return appSeconds;
}

int addGoal(const char* name, std::function<void()> print) {
    goals().push_back({name, std::move(print), {}});
    return int(goals().size());
}

int addChild(const char* name, std::function<int(const QStringList&)> run) {
    children().push_back({name, {}, std::move(run)});
    return int(children().size());
}

// Starts this same executable again and returns its standard output, which callers parse; its
// error output goes straight to the terminal. A child that can't start, crashes or returns nonzero
// ends the whole run.
QByteArray runChild(const char* name, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(),
            QStringList{QStringLiteral("--scale-child=%1").arg(name)} + args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "the child %s %s failed (exit %d)\n%s", name, qPrintable(args.join(u' ')),
                     p.exitCode(), p.readAllStandardOutput().constData());
        std::exit(1);
    }
    return p.readAllStandardOutput();
}

} // namespace scale

int main(int argc, char** argv) {
    // The towns' processes run with the heap the program itself starts with.
    plat::restartWithHugePageHeap(argv);
    // This program's own flags, taken out before Google Benchmark reads the rest.
    std::string_view child, goalFilter;
    // Starts at 1 to keep the program name. "--scale-child=startup 4" leaves "4" as argv[1], which
    // becomes args[0] of the child.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a.starts_with("--scale-child="))
            child = a.substr(std::strlen("--scale-child="));
        else if (a.starts_with("--scale_goals="))
            goalFilter = a.substr(std::strlen("--scale_goals="));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;

    // Qt picks its platform while QApplication is constructed, so the variable must be set before.
    // Declared ahead of app, the file also outlives it.
    QTemporaryFile screenConfig;
    qputenv("QT_QPA_PLATFORM", bench::screenPlatform(screenConfig));
    const auto appStart = bench::Clock::now();
    QApplication app(argc, argv);
    scale::appSeconds = bench::since(appStart);

    // A child leaves main here, before Google Benchmark sees its arguments. Its return value is
    // the exit code runChild tests.
    if (!child.empty()) {
        QStringList args;
        for (int i = 1; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        for (const auto& c : scale::children())
            if (child == c.name) return c.child(args);
        std::fprintf(stderr, "no child %.*s\n", int(child.size()), child.data());
        return 2;
    }

    // Initialize takes out the flags it knows, so what remains is reported as an error.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The filter is a plain substring, not a pattern: "ar" runs "search" and "startup" but not
    // "click".
    for (const auto& g : scale::goals())
        if (goalFilter.empty() || std::string_view(g.name).find(goalFilter) != std::string_view::npos)
            g.goal();
    return 0;
}
