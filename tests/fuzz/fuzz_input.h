// What the fuzz targets share: odd first bytes mutate one of the files the
// project's builders write (so the fuzzer starts deep inside a reader), even
// first bytes hand the rest of the input over as it is; the seed corpus each
// target writes of those files; and a scratch file for readers that take a path.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <unistd.h>

namespace fuzz {

inline QByteArray Input(const uint8_t* data, size_t size, const std::vector<QByteArray>& seeds) {
    if (size == 0) return {};
    if (size < 3 || (data[0] & 1) == 0 || seeds.empty())
        return QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    QByteArray out = seeds[data[1] % seeds.size()];
    if (out.isEmpty()) return out;
    for (size_t i = 3; i + 2 < size; i += 3) {
        const int at = (data[i] | (data[i + 1] << 8)) % static_cast<int>(out.size());
        out[at] = static_cast<char>(data[i + 2]);
    }
    if (data[2] != 0) out.truncate(out.size() * data[2] / 256);
    return out;
}

// A folder of its own for the run, left behind on purpose: libFuzzer ends the
// process from inside its driver.
inline QString ScratchFolder() {
    static const QString folder = [] {
        // Memory-backed where there is such a folder: the readers take a file per run.
        const QDir base =
            QDir(QStringLiteral("/dev/shm")).exists() ? QDir(QStringLiteral("/dev/shm")) : QDir::temp();
        const QString f = base.filePath(QStringLiteral("velmora-fuzz-%1").arg(::getpid()));
        QDir().mkpath(f);
        return f;
    }();
    return folder;
}

// The target's Qt application, alive until the process ends: libFuzzer exits
// from inside its driver, and tearing Qt down from exit handlers would crash.
template <class App> void StartApplication() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    new App(argc, argv);
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    f.write(bytes);
}

// With VELMORA_FUZZ_SEEDS naming a folder, the target writes its seeds there as
// its starting corpus and ends (./dev fuzz does this before each run): each as
// an input that hands it over whole, and cut short at its half and at 16 bytes,
// as damaged files are. rawFiles writes them without the leading even byte, for
// a target that reads its input otherwise.
inline void OfferSeeds(const std::vector<QByteArray>& seeds, bool rawFiles = false) {
    const QString folder = qEnvironmentVariable("VELMORA_FUZZ_SEEDS");
    if (folder.isEmpty()) return;
    if (!QDir().mkpath(folder)) std::abort();
    int n = 0;
    const auto write = [&](const QByteArray& bytes) {
        const QString name = QStringLiteral("seed-%1").arg(n++, 4, 10, QLatin1Char('0'));
        WriteFile(QDir(folder).filePath(name), rawFiles ? bytes : QByteArray(1, '\0') + bytes);
    };
    for (const QByteArray& s : seeds) {
        write(s);
        if (s.size() > 32) {
            write(s.left(s.size() / 2));
            write(s.left(16));
        }
    }
    std::fflush(nullptr);
    ::_exit(0); // libFuzzer's driver and Qt are not torn down
}

} // namespace fuzz

// Qt keeps caches until exit on purpose; only faults count here. Each target
// is one translation unit, so this is defined once per program.
extern "C" const char* __lsan_default_options() {
    return "detect_leaks=0";
}
