// Showing help pages of the size cap (16 MiB, the largest object a help file
// may hand the viewer) in each shape that is slow to lay out: the page's bytes
// read from its file, decoded, bounded, read by Qt and laid out at the viewer's
// width, and its first screen drawn. Against reading the same bytes from the
// file, which any viewer of the page must do: about 1 ms, so the limit of 1000
// stands for the second within which every such page must show.
#include "platform/help_viewer.h"
#include "townbuilder/help_pages.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Page {
    std::string name;
    QString path;
    double show = 1e30, read = 1e30, bound = 1e30;
};
std::vector<Page> pages;

template <typename F> void timed(benchmark::State& state, double& best, F f) {
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void BM_Show(benchmark::State& state, Page* page) {
    timed(state, page->show, [page] {
        QTextDocument doc;
        doc.setHtml(plat::BoundHelpPage(plat::DecodeHelpPage(readAll(page->path))));
        doc.setTextWidth(680);
        benchmark::DoNotOptimize(doc.documentLayout()->documentSize());
        QImage screen(680, 600, QImage::Format_RGB32);
        screen.fill(Qt::white);
        QPainter p(&screen);
        doc.drawContents(&p, QRectF(0, 0, 680, 600));
    });
}

void BM_Bound(benchmark::State& state, Page* page) {
    timed(state, page->bound, [page] {
        benchmark::DoNotOptimize(plat::BoundHelpPage(plat::DecodeHelpPage(readAll(page->path))).size());
    });
}

// The floor reads the bytes into memory the process already holds: a fresh
// 16 MiB buffer costs thousands of page faults, which this machine prices
// anywhere from nothing to 50 ms depending on what the allocator kept.
void BM_Read(benchmark::State& state, Page* page) {
    QByteArray buffer(QFileInfo(page->path).size(), '\0');
    timed(state, page->read, [page, &buffer] {
        QFile f(page->path);
        f.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(f.read(buffer.data(), buffer.size()));
    });
}

std::string key(const char* name) {
    std::string k;
    for (const char* c = name; *c != '\0'; ++c)
        if ((*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9'))
            k += *c;
        else if (!k.empty() && k.back() != '_')
            k += '_';
    while (!k.empty() && k.back() == '_')
        k.pop_back();
    return k;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const qsizetype cap = plat::ChmFile::kMaxObject;
    std::vector<townbuilder::NamedPage> all = townbuilder::largeHelpPages(cap);
    // The pages the UTF-8 mark makes readable as they were written, at most the cap.
    pages.reserve(all.size());
    for (const townbuilder::NamedPage& p : all) {
        QByteArray bytes = "\xEF\xBB\xBF" + p.Html.toUtf8();
        bytes.truncate(cap);
        Page page{key(p.Name), dir.filePath(QString::fromStdString(key(p.Name)) + ".html")};
        QFile f(page.path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        pages.push_back(page);
    }
    for (Page& p : pages) {
        benchmark::RegisterBenchmark(("BM_Show/" + p.name).c_str(), BM_Show, &p)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark(("BM_Bound/" + p.name).c_str(), BM_Bound, &p)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark(("BM_Read/" + p.name).c_str(), BM_Read, &p)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(10);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const Page& p : pages)
        std::printf("%s: shown in %.0f ms (read, decoded and bounded in %.0f ms); its bytes read in %.1f ms "
                    "(best runs)\n",
                    p.name.c_str(), p.show * 1e3, p.bound * 1e3, p.read * 1e3);
    for (const Page& p : pages)
        std::printf("goal help_page_%s_vs_read: %.1f (limit <= 1000)\n", p.name.c_str(), p.show / p.read);
    return 0;
}
