// TForm1: the map tool buttons (drag, magnifier, measure) and the measure window.
#include "mainwindow/form1.h"

#include "features/mapcoupling/measure_result_window.h"
#include "features/mapcoupling/minimap_window.h"
#include "map/cartorix.h"
#include "towndata/data_module.h"
#include "towndata/world.h"

#include <QLabel>
#include <QToolButton>

// Makes one of the tools 1 to 3 active on the town's map and remembers it. The measure window is
// hidden first whatever the tool, and shown again for tool 3 alone. Another number changes no
// instrument but is still stored.
void SelectTool(TTown& Town, uint8_t Tool) {
    TfMeasureResult* measureResult = Form1 != nullptr ? Form1->MeasureResult() : nullptr;
    if (measureResult != nullptr && measureResult->isVisible()) measureResult->hide();
    TCartorix* map = Town.Map;
    if (Tool == 1) {
        if (map != nullptr) map->SetInstrument(iDragMap);
    } else if (Tool == 2) {
        if (map != nullptr) map->SetInstrument(iLinza);
    } else if (Tool == 3) {
        if (measureResult != nullptr) {
            // measureResult is non-null only when Form1 is, so Form1 needs no test here.
            const QRect main = Form1->frameGeometry();
            const TfMinimap* minimap = Form1->Minimap();
            const int minimapWidth = minimap != nullptr ? minimap->frameGeometry().width() : 0;
            int top = main.y() + 30;
            if (Form1->ToolPanel != nullptr)
                top += Form1->ToolPanel->mapTo(Form1, QPoint(0, 0)).y() + Form1->ToolPanel->height();
            // Right-aligned in the main window, with ten pixels and the minimap's width left free;
            // the minimap counts even while hidden. A main window at x 0 and 1280 wide, a measure
            // window of 200 and a minimap of 220 give 1280 - 200 - 220 - 10 = 850.
            measureResult->move(main.x() + main.width() - measureResult->frameGeometry().width() - minimapWidth - 10,
                                top);
            measureResult->show();
        }
        if (map != nullptr) map->SetInstrument(iMeasure);
    }
    // ApplyMapTool reads this number back to restore the town's tool.
    if (Town.Options) Town.Options->MapTool = Tool;
}

void TForm1::sSBdragmapClick() {
    if (TTown* town = CurrentTown()) SelectTool(*town, 1);
}

void TForm1::sSBlinseClick() {
    if (TTown* town = CurrentTown()) SelectTool(*town, 2);
}

void TForm1::ClearMeasureLabels() {
    if (measureResult_ == nullptr) return;
    measureResult_->lLast->setText(QStringLiteral("0 м."));
    measureResult_->lSumm->setText(QStringLiteral("0 м."));
}

// The exclusive group keeps the button checked on a second press, so the window's visibility tells
// the two cases apart: hidden means start measuring, visible means go back to dragging.
void TForm1::sSBmeasureClick() {
    ClearMeasureLabels();
    TTown* town = CurrentTown();
    if (town == nullptr) return;
    if (sSBmeasure != nullptr && sSBmeasure->isChecked() && measureResult_ != nullptr && measureResult_->isVisible()) {
        // The buttons are one exclusive group: pressing the drag button releases this one.
        if (sSBdragmap != nullptr) sSBdragmap->setChecked(true);
        SelectTool(*town, 1);
    } else {
        SelectTool(*town, 3);
    }
}

// Brings the buttons and the measure window in line with the town's stored tool. setChecked sends
// no clicked signal, so SelectTool does not run and the map's instrument stays as it is. A number
// outside 1 to 3 changes nothing.
void TForm1::ApplyMapTool(TTown& Town) {
    if (!Town.Options) return;
    const uint8_t tool = Town.Options->MapTool;
    QToolButton* button = tool == 1 ? sSBdragmap : tool == 2 ? sSBlinse : tool == 3 ? sSBmeasure : nullptr;
    if (button == nullptr) return;
    button->setChecked(true);
    if (measureResult_ == nullptr) return;
    if (tool == 3) measureResult_->show();
    else measureResult_->hide();
}

// Only the pointer is kept; the window is not deleted here.
void TForm1::SetMeasureResult(TfMeasureResult* Window) {
    measureResult_ = Window;
}

TfMeasureResult* TForm1::MeasureResult() const {
    return measureResult_;
}

void TForm1::connectMapTools() {
    connect(sSBdragmap, &QToolButton::clicked, this, [this] { sSBdragmapClick(); });
    connect(sSBlinse, &QToolButton::clicked, this, [this] { sSBlinseClick(); });
    connect(sSBmeasure, &QToolButton::clicked, this, [this] { sSBmeasureClick(); });
}
