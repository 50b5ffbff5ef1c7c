// The directory panel on the left or the right of the window, with the module
// buttons, the floating town panel and the map's scale bar following its side.
#include "mainwindow/form1.h"

#include "features/mapcoupling/zoom_slider.h"
#include "map/cartorix.h"
#include "towndata/data_module.h"
#include "towndata/model.h"
#include "towndata/world.h"

#include <QBoxLayout>
#include <QFrame>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>

namespace {

constexpr int kMargin = 5;
constexpr int kGap = 3;
constexpr int kTownPanelHeight = 340;

TTown* currentTown() {
    TTown* t = World != nullptr ? World->currentTown() : nullptr;
    return t != nullptr && t->Options ? t : nullptr;
}

// The layout that holds a widget directly, searched below root.
QBoxLayout* layoutHolding(QLayout* root, QWidget* w) {
    if (root == nullptr) return nullptr;
    if (root->indexOf(w) >= 0) return qobject_cast<QBoxLayout*>(root);
    for (int i = 0; i < root->count(); ++i)
        if (QBoxLayout* found = layoutHolding(root->itemAt(i)->layout(), w)) return found;
    return nullptr;
}

} // namespace

void TForm1::changeSprPosition(int Side) {
    if ((Side != 0 && Side != 1) || Form1 == nullptr) return;
    TForm1& f = *Form1;
    QWidget* central = f.centralWidget();
    QWidget* mapSide = central != nullptr ? central->findChild<QWidget*>(QStringLiteral("pnlMap")) : nullptr;
    auto* row = central != nullptr ? qobject_cast<QBoxLayout*>(central->layout()) : nullptr;
    if (row == nullptr || mapSide == nullptr || f.sBannerPanel == nullptr) return;

    // A hidden directory panel (Tag 1) keeps only its banner and module buttons: it
    // leaves the row, the map takes the whole width, and the panel floats over the
    // map's top corner on its side.
    const bool hidden = f.sBannerPanel->property("Tag").toInt() == 1;
    if (hidden && row->indexOf(f.sBannerPanel) >= 0) row->removeWidget(f.sBannerPanel);
    // The directory panel and the map side change places.
    // The window's resize calls this too: the layouts change only when the side does.
    const bool swap = !hidden && row->indexOf(f.sBannerPanel) != (Side == 0 ? 0 : 1);
    if (swap) {
        row->removeWidget(f.sBannerPanel);
        row->removeWidget(mapSide);
        if (Side == 0) {
            row->addWidget(f.sBannerPanel);
            row->addWidget(mapSide, 1);
        } else {
            row->addWidget(mapSide, 1);
            row->addWidget(f.sBannerPanel);
        }
    }

    // Module buttons from the left, 3 pixels apart: from the map's side outwards, sbMenu at the outer edge.
    QList<QToolButton*> order = f.toolPages_.buttonsFromMap();
    order.append(f.sbMenu);
    if (Side == 0) std::reverse(order.begin(), order.end());
    QBoxLayout* modules = layoutHolding(f.sBannerPanel->layout(), f.ToolButton);
    if (modules != nullptr && modules->indexOf(order.front()) != 0) {
        while (QLayoutItem* item = modules->takeAt(0)) delete item; // the buttons stay, their places go
        for (QToolButton* b : order) modules->addWidget(b);
        modules->addStretch(1);
        modules->setSpacing(kGap);
        modules->setContentsMargins(kMargin - 2, 0, 0, 0);
    }
    row->activate();
    for (QWidget* w : std::initializer_list<QWidget*>{f.sBannerPanel, mapSide})
        if (QLayout* inner = w->layout()) inner->activate();
    if (hidden) {
        const QWidget* below = f.spcTowns != nullptr ? static_cast<QWidget*>(f.spcTowns->tabBar()) : f.ToolPanel;
        const int top = below != nullptr ? below->mapTo(central, QPoint(0, below->height())).y() + kMargin : 0;
        const int w = f.sBannerPanel->width();
        const int left = Side == 0 ? mapSide->x() + kMargin : mapSide->x() + mapSide->width() - w - kMargin;
        f.sBannerPanel->setGeometry(left, top, w, f.sBannerPanel->height());
        f.sBannerPanel->raise();
    }

    // The floating town panel sits under the map's tool bar, beside the directory panel.
    if (f.sTownPanel != nullptr && f.ToolPanel != nullptr) {
        const QRect banner = f.sBannerPanel->geometry();
        const int toolBottom = f.ToolPanel->mapTo(central, QPoint(0, f.ToolPanel->height())).y();
        const int w = f.sTownPanel->width();
        const int left = Side == 0 ? banner.x() + banner.width() + kMargin : banner.x() - w;
        f.sTownPanel->setGeometry(left, toolBottom + kMargin, w, kTownPanelHeight);
    }

    if (TTown* t = currentTown(); t != nullptr && t->ScaleBar != nullptr && t->Map != nullptr) {
        t->ScaleBar->PlaceForSide(Side);
        t->ScaleBar->LayoutParts();
    }
}
