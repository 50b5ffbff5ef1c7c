// The buttons under the card list: result history back and forward, and hiding
// and showing the directory panel.
#include "mainwindow/form1.h"

#include "towndata/data_module.h"

#include <QFrame>
#include <QTabWidget>
#include <QToolButton>

namespace {

// The side of the current town's directory panel; the left one without a town.
int directorySide() {
    const TTown* t = World != nullptr ? World->currentTown() : nullptr;
    return t != nullptr && t->Options && t->Options->SprPosition == 1 ? 1 : 0;
}

TTown* currentTownWithHistory() {
    TTown* t = World != nullptr ? World->currentTown() : nullptr;
    return t != nullptr && t->History && t->Base ? t : nullptr;
}

} // namespace

void TForm1::sBHistoryBackClick() {
    if (TTown* t = currentTownWithHistory(); t != nullptr && t->History->Back(*t->Base)) ShowCardList(1);
}

void TForm1::sBHistoryNextClick() {
    if (TTown* t = currentTownWithHistory(); t != nullptr && t->History->Forward(*t->Base)) ShowCardList(1);
}

void TForm1::setCardButtonsEnabled(bool enabled) {
    for (QToolButton* b : {sBHistoryBack, sBHistoryNext, SpeedButton1, SpeedButton2})
        if (b != nullptr) b->setEnabled(enabled);
}

void TForm1::sSpeedButton6Click() {
    sSpeedButton5->setVisible(true);
    setCardButtonsEnabled(false);
    sSpeedButton6->setProperty("Tag", sBannerPanel->height());
    // The panel keeps its banner and module buttons; the list gives up its room.
    if (spcNavigate != nullptr) spcNavigate->setVisible(false);
    sBannerPanel->setFixedHeight(135);
    sBannerPanel->setProperty("Tag", 1);
    sToolPanel->setVisible(false);
    toolPages_.pressOnly(-1);
    sSpeedButton6->setVisible(false);
    changeSprPosition(directorySide());
}

void TForm1::sSpeedButton5Click() {
    sSpeedButton5->setVisible(false);
    sSpeedButton6->setVisible(true);
    // The full height of the window's client side, which the layout gives it.
    sBannerPanel->setMinimumHeight(0);
    sBannerPanel->setMaximumHeight(QWIDGETSIZE_MAX);
    if (spcNavigate != nullptr) spcNavigate->setVisible(true);
    sBannerPanel->setProperty("Tag", 0);
    changeSprPosition(directorySide());
    // Enabled whatever the tool page: they were disabled when the panel was hidden.
    setCardButtonsEnabled(true);
    TTown* t = World != nullptr ? World->currentTown() : nullptr;
    if (t == nullptr || !t->Options || t->Options->ToolPage == -1) return;
    const int module = t->Options->ToolPage;
    if (!sToolPanel->isVisible() && !t->IsRegion) {
        if (QWidget* page = toolPages_.pageOf(module, t->Options.get()))
            sPageControl1->setCurrentWidget(page);
        sToolPanel->setVisible(true);
    }
    if (QToolButton* button = toolPages_.button(module)) button->setChecked(true);
}
