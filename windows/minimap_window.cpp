#include "windows/minimap_window.h"

#include "mainwindow/form1.h"
#include "map/small_preview.h"

#include <QCloseEvent>
#include <QToolButton>
#include <QVBoxLayout>

TfMinimap::TfMinimap(QWidget* parent) : QWidget(parent, Qt::Tool) {
    setObjectName(QStringLiteral("fMinimap"));
    setWindowTitle(QStringLiteral("Общий вид"));
    setWindowOpacity(200.0 / 255);
    setMaximumSize(400, 400);
    resize(200, 200);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    SmallPreView = new TSmallPreView(this);
    SmallPreView->setObjectName(QStringLiteral("SmallPreView"));
    SmallPreView->SetObjectView(1);
    SmallPreView->SetColor(plat::clWhite);
    // Notes (result markers, stops, logos) are drawn at their own pixel size and
    // would cover the small picture of the whole town: they stay on the main map.
    SmallPreView->OnFilteredObject = [](const TZEVMapObjectMem& MapObject, bool& Visible) {
        if (MapObject.Kind == cZametka) Visible = false;
    };
    layout->addWidget(SmallPreView);
    FormCreate();
}

TfMinimap::~TfMinimap() = default;

void TfMinimap::FormCreate() {
    if (Form1 == nullptr) return;
    const QRect main = Form1->geometry();
    move(main.left() + main.width() - width() - 9, main.top() + 68);
}

void TfMinimap::closeEvent(QCloseEvent* event) {
    if (Form1 != nullptr && Form1->sBMiniMap != nullptr && Form1->sBMiniMap->isChecked())
        Form1->sBMiniMap->setChecked(false);
    QWidget::closeEvent(event);
}
