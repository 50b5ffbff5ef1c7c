// A card list of 2,000 small card tables through the rich-text view, from
// building the model to the painted view, against QTextLayout of the same card
// texts in their fonts at the view's width: the least work that sets every
// text of the list. The time to scroll through the whole list is printed too.
#include "platform/richview_document.h"
#include "platform/richview_render.h"
#include "platform/richview_style.h"
#include "platform/richview_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTextLayout>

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

// The view as the card list uses it: 420 pixels of text, a window's height.
RichView& view() {
    static RichView* v = [] {
        auto* w = new RichView;
        static RVStyle sheet = makeSheet();
        w->Style = &sheet;
        w->SetNoHScroll(true);
        w->resize(static_cast<int>(kWidth) + w->verticalScrollBar()->sizeHint().width() + 2, 700);
        w->show();
        QCoreApplication::processEvents();
        return w;
    }();
    return *v;
}

// The model built, rendered and the view painted: what a search pays before the
// list shows; with toEnd, then scrolled through to the last card.
double listSeconds(bool toEnd) {
    RichView& v = view();
    v.Clear();
    v.ScrollToTop(); // a new list starts at its top
    QElapsedTimer timer;
    timer.start();
    buildCards(v.Data());
    v.Format();
    while (toEnd && !v.Rendering()->Complete())
        v.ScrollTo(v.verticalScrollBar()->maximum());
    v.viewport()->repaint();
    return timer.nsecsElapsed() / 1e9;
}

// The floor: every text of every card laid out by QTextLayout in its font at the view's width.
double textLayoutSeconds() {
    const RVStyle sheet = makeSheet();
    auto fontOf = [&](int styleNo) {
        const RVTextStyle& s = sheet.TextStyle(styleNo);
        QFont font;
        font.setFamilies({s.FontName, QStringLiteral("Liberation Sans")});
        font.setPointSize(sheet.EffectiveSize(s));
        font.setBold(s.Bold);
        font.setUnderline(s.Underline);
        return font;
    };
    const QFont heading = fontOf(1);
    const QFont addr = fontOf(2);
    const QFont phone = fontOf(3);
    QElapsedTimer timer;
    timer.start();
    qreal height = 0;
    auto layOut = [&](QTextLayout& layout) {
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(kWidth);
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout.endLayout();
    };
    for (int i = 0; i < kCards; ++i) {
        QTextLayout title(QString("Организация номер %1").arg(i), heading);
        layOut(title);
        const QString street = QString("ул. Центральная, %1").arg(i % 300 + 1);
        QTextLayout line(street + QString("%1-%2-%3  ").arg(200 + i % 700).arg(10 + i % 89).arg(10 + i % 77),
                         addr);
        QTextCharFormat phoneFormat;
        phoneFormat.setFont(phone);
        line.setFormats({{static_cast<int>(street.size()),
                          static_cast<int>(line.text().size() - street.size()), phoneFormat}});
        layOut(line);
    }
    benchmark::DoNotOptimize(height);
    return timer.nsecsElapsed() / 1e9;
}

void BM_RichViewCardList(benchmark::State& state) {
    for (auto _ : state)
        state.SetIterationTime(listSeconds(false));
}
BENCHMARK(BM_RichViewCardList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RichViewWholeList(benchmark::State& state) {
    for (auto _ : state)
        state.SetIterationTime(listSeconds(true));
}
BENCHMARK(BM_RichViewWholeList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TextLayoutFloor(benchmark::State& state) {
    for (auto _ : state)
        state.SetIterationTime(textLayoutSeconds());
}
BENCHMARK(BM_TextLayoutFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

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
    std::vector<double> layer;
    std::vector<double> floor;
    for (int i = 0; i < 5; ++i) {
        layer.push_back(listSeconds(false));
        floor.push_back(textLayoutSeconds());
    }
    std::printf(
        "card list of %d: shown in %.1f ms, QTextLayout of its texts %.1f ms, whole list scrolled %.1f ms\n",
        kCards, median(layer) * 1e3, median(floor) * 1e3, listSeconds(true) * 1e3);
    std::printf("goal richview_cards_vs_textlayout: %.2f (limit <= 3)\n", median(layer) / median(floor));
    return 0;
}
