// Reading a module INI of 1 MiB (100,000 keys, as a hostile update site could
// serve) through plat::IniFile, against reading the same file's bytes and
// decoding them to text: what any reader of the file must do.
#include "platform/cp1251.h"
#include "platform/ini.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

QString iniPath;
// Start far above any real time, so the first iteration replaces them.
double bestIni = 1e30, bestBytes = 1e30;

// Keeps the fastest iteration, which is the one least disturbed by other work on the machine.
// Whatever f creates is also destroyed within the timed span.
template <typename F> void timed(benchmark::State& state, double& best, F f) {
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
}

void BM_IniRead(benchmark::State& state) {
    timed(state, bestIni, [] {
        // The file is loaded anew in each iteration, so the figure covers reading and parsing plus
        // one key lookup.
        const plat::IniFile ini = plat::IniFile::load(iniPath);
        benchmark::DoNotOptimize(ini.ReadInteger(QStringLiteral("Afisha"), QStringLiteral("Ver"), -1));
    });
}

void BM_FileBytes(benchmark::State& state) {
    timed(state, bestBytes, [] {
        QFile f(iniPath);
        f.open(QIODevice::ReadOnly);
        const QString text = plat::fromCp1251(f.readAll());
        benchmark::DoNotOptimize(text.size());
    });
}

} // namespace

BENCHMARK(BM_IniRead)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FileBytes)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv) {
    QTemporaryDir dir;
    iniPath = dir.filePath("temp.upd");
    QByteArray bytes = "[Afisha]\r\nVer=6\r\nSize=1000\r\nFile=a.rar\r\n";
    // No further section header follows, so all these keys belong to Afisha. A line with a
    // five-digit number takes 16 bytes, hence the margin: the last one is added at 1,048,559 bytes
    // or fewer and the file ends just under 1 MiB.
    for (int i = 0; bytes.size() < (1 << 20) - 16; ++i) bytes += "Key" + QByteArray::number(i) + "=value\r\n";
    {
        // The block closes the file, which flushes its buffered bytes before the benchmarks open
        // it by name.
        QFile f(iniPath);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("INI of %lld bytes: %.1f ms; its bytes read and decoded: %.2f ms (best runs)\n",
                static_cast<long long>(bytes.size()), bestIni * 1e3, bestBytes * 1e3);
    std::printf("goal ini_read_vs_file_bytes: %.1f (limit <= 300)\n", bestIni / bestBytes);
    return 0;
}
