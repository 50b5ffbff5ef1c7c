// Building and laying out a card list of 2,000 small card tables through the
// rich-text layer, against one QTextDocument::setHtml (plus layout) of the same
// HTML: the layer's cost over the bare parser is the model, the HTML writing
// and the position maps.
#include "platform/richview_document.h"
#include "platform/richview_render.h"
#include "platform/richview_style.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace plat;

namespace {

constexpr int kCards = 2000;
constexpr qreal kWidth = 420;

RVStyle makeSheet() {
    RVStyle sheet;
    RVTextStyle normal;
    normal.Size = 8;
    RVTextStyle heading = normal;
    heading.Size = 9;
    heading.Bold = true;
    RVTextStyle addr = normal;
    addr.Bold = true;
    addr.Underline = true;
    addr.Color = clMaroon;
    addr.Jump = true;
    RVTextStyle phone = normal;
    phone.Color = clGreen;
    sheet.TextStyles = {normal, heading, addr, phone};
    RVParaStyle plain;
    RVParaStyle title;
    title.LeftIndent = 3;
    title.RightIndent = 20;
    sheet.ParaStyles = {plain, title};
    return sheet;
}

const RVImageList& icons() {
    static const RVImageList list = [] {
        RVImageList l;
        for (int i = 0; i < 17; ++i) {
            QImage image(12, 12, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 20, 200, 200));
            l.push_back(image);
        }
        return l;
    }();
    return list;
}

void buildCards(RVData& root) {
    root.AddNL("Найдено: 2000", 1, 1);
    auto list = std::make_unique<RVTable>(0, 1);
    list->Tag = 100;
    list->CellHSpacing = 0;
    list->CellVSpacing = 1;
    list->CellPadding = 0;
    RVTable* table = root.AddTable(std::move(list));
    for (int i = 0; i < kCards; ++i) {
        RVTableCell& cell = table->Cells(table->AddRow(), 0);
        cell.Color = i % 2 ? 15790320 : 16777215;
        cell.BestHeight = 19;
        cell.BestWidth = RVWidth::Percents(90);
        cell.VAlign = RVCellVAlign::Middle;
        cell.AddNL("", 1, 1, i);
        cell.AddBullet(&icons(), 10, i, -1);
        cell.AddNL(QString("Организация номер %1").arg(i), 1, -1, i);
        auto card = std::make_unique<RVTable>(1, 2);
        card->Tag = 400;
        card->BorderWidth = 0;
        card->CellPadding = 0;
        card->CellHSpacing = 0;
        card->CellVSpacing = 0;
        card->Cells(0, 0).BestWidth = RVWidth::Percents(2);
        card->Cells(0, 0).AddBullet(&icons(), 9, 0, 0);
        RVTableCell& right = card->Cells(0, 1);
        right.AddNL(QString("ул. Центральная, %1").arg(i % 300 + 1), 2, 0, i);
        right.AddNL(QString("%1-%2-%3  ").arg(200 + i % 700).arg(10 + i % 89).arg(10 + i % 77), 3, -1);
        cell.AddTable(std::move(card));
    }
}

class BaselineDocument : public QTextDocument {
public:
    QHash<QString, QVariant> images;

protected:
    QVariant loadResource(int type, const QUrl& name) override {
        QUrl plain = name;
        plain.setFragment({});
        auto it = images.constFind(plain.toString());
        if (type == QTextDocument::ImageResource && it != images.constEnd()) return *it;
        return QTextDocument::loadResource(type, name);
    }
};

QString sampleHtml() {
    static const QString html = [] {
        const RVStyle sheet = makeSheet();
        RVData root;
        buildCards(root);
        RVRendering rendering(root, sheet);
        return rendering.Html();
    }();
    return html;
}

double layerSeconds() {
    const RVStyle sheet = makeSheet();
    QElapsedTimer timer;
    timer.start();
    RVData root;
    buildCards(root);
    RVRendering rendering(root, sheet);
    rendering.Layout(kWidth);
    benchmark::DoNotOptimize(rendering.Size());
    return timer.nsecsElapsed() / 1e9;
}

double baselineSeconds(const QString& html) {
    const RVStyle sheet = makeSheet();
    QElapsedTimer timer;
    timer.start();
    BaselineDocument doc;
    doc.setUndoRedoEnabled(false);
    doc.setDocumentMargin(4);
    QFont font("Arial");
    font.setPointSize(10);
    doc.setDefaultFont(font);
    doc.setHtml(html);
    for (int i = 0; i < icons().size(); ++i)
        doc.images.insert(QStringLiteral("rvimg:%1").arg(i), icons().at(i));
    doc.setTextWidth(kWidth);
    benchmark::DoNotOptimize(doc.documentLayout()->documentSize());
    return timer.nsecsElapsed() / 1e9;
}

void BM_RichViewCardList(benchmark::State& state) {
    for (auto _ : state)
        state.SetIterationTime(layerSeconds());
}
BENCHMARK(BM_RichViewCardList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SetHtmlBaseline(benchmark::State& state) {
    const QString html = sampleHtml();
    for (auto _ : state)
        state.SetIterationTime(baselineSeconds(html));
}
BENCHMARK(BM_SetHtmlBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The goal from alternating runs in one process, so both see the same machine state.
    const QString html = sampleHtml();
    std::vector<double> layer;
    std::vector<double> base;
    for (int i = 0; i < 5; ++i) {
        layer.push_back(layerSeconds());
        base.push_back(baselineSeconds(html));
    }
    std::printf("goal richview_cards_vs_sethtml: %.2f (limit <= 1.5)\n", median(layer) / median(base));
    return 0;
}
