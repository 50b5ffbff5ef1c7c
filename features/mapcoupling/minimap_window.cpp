#include "features/mapcoupling/minimap_window.h"

#include "features/core/guide_shell.h"
#include "map/small_preview.h"

#include <QCloseEvent>
#include <QVBoxLayout>

TfMinimap::TfMinimap(GuideShell& Shell, QWidget* parent) : QWidget(parent, Qt::Tool), shell_(Shell) {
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
    const QWidget* window = shell_.window();
    if (window == nullptr) return;
    const QRect main = window->geometry();
    move(main.left() + main.width() - width() - 9, main.top() + 68);
}

void TfMinimap::closeEvent(QCloseEvent* event) {
    shell_.minimapClosed();
    QWidget::closeEvent(event);
}
