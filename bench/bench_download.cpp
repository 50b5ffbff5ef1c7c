// A 50 MB module archive from the loopback server through TfUpdate::DownloadFile
// (size query, gauge, stop checks, completeness) against a plain download of the
// same bytes into a file: one GET through Qt's network access, each piece of the
// body written to the file as it arrives. Both run on the GUI thread with the server.
#include "bench/bench_support.h"
#include "tests/support/http_server.h"
#include "townbuilder/rar_archive.h"
#include "mainwindow/module_update_dialog.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

testsupport::LoopbackHttpServer* server = nullptr;
QTemporaryDir* scratch = nullptr;
qint64 archiveSize = 0;
double bestModule = 1e30, bestPlain = 1e30;

qint64 plainDownload(QNetworkAccessManager& manager, const QString& fileName) {
    QFile::remove(fileName); // as DownloadFile does: a fresh file, not a truncated one
    QFile file(fileName);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(server->baseUrl() + "upd/afisha.rar")));
    qint64 written = 0;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] { written += file.write(reply->readAll()); });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    written += file.write(reply->readAll());
    reply->deleteLater();
    return written;
}

void BM_PlainDownload(benchmark::State& state) {
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const qint64 n = plainDownload(manager, scratch->filePath("plain.rar"));
        bestPlain = std::min(bestPlain, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (n != archiveSize) state.SkipWithError("short plain download");
    }
}

void BM_DownloadFile(benchmark::State& state) {
    TfUpdate dialog;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = dialog.DownloadFile(server->baseUrl() + "upd/afisha.rar", server->baseUrl() + "upd/afisha.rar",
                                            scratch->filePath("upd.rar"), {}, archiveSize);
        bestModule =
            std::min(bestModule, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (!ok || QFileInfo(scratch->filePath("upd.rar")).size() != archiveSize) state.SkipWithError("incomplete");
    }
}

} // namespace

BENCHMARK(BM_PlainDownload)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_DownloadFile)->Unit(benchmark::kMillisecond)->Iterations(8);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    scratch = &dir;
    testsupport::LoopbackHttpServer loopback;
    server = &loopback;
    // A module of 50 MB whose bytes do not repeat in short runs.
    QByteArray data(50 * 1024 * 1024, '\0');
    uint32_t x = 12345;
    for (char& c : data) c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
    const QByteArray archive = townbuilder::rar4StoredBytes({{"afisha.db", data}});
    archiveSize = archive.size();
    loopback.route("/upd/afisha.rar", {200, archive});

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("DownloadFile: %.1f ms; plain download: %.1f ms (best of 8, %lld bytes)\n", bestModule * 1e3,
                bestPlain * 1e3, static_cast<long long>(archiveSize));
    std::printf("goal download_file_vs_plain: %.2f (limit <= 1.5)\n", bestModule / bestPlain);
    return 0;
}
