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
    for (QToolButton* b : {TopicButton, ToolButton, TranspButton, BookmarkBtn, NedvBtn}) b->setChecked(false);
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
        if (QWidget* page = ToolPageWidget(module)) sPageControl1->setCurrentWidget(page);
        sToolPanel->setVisible(true);
    }
    if (QToolButton* button = ToolPageButton(module)) button->setChecked(true);
}

// TOptions.ToolPage counts the module buttons, not the tabs: the tab order differs
// and holds the hidden version-1 transport page.
QWidget* TForm1::ToolPageWidget(int Module) const {
    switch (Module) {
    case 0: return sTabSheet1;
    case 1: return sTabSheet2;
    case 2: {
        const TTown* t = World != nullptr ? World->currentTown() : nullptr;
        return t != nullptr && t->Options && t->Options->VerTrnsp == 1 ? TabTransp1 : TabTransp;
    }
    case 3: return Bookmarks;
    case 4: return sTabSheet3;
    default: return nullptr;
    }
}

QToolButton* TForm1::ToolPageButton(int Module) const {
    QToolButton* const buttons[] = {TopicButton, ToolButton, TranspButton, BookmarkBtn, NedvBtn};
    return Module >= 0 && Module < 5 ? buttons[Module] : nullptr;
}

int TForm1::ToolPageOf(const QWidget* Page) const {
    if (Page != nullptr && Page == TabTransp1) return 2;
    for (int module = 0; module < 5; ++module)
        if (Page != nullptr && ToolPageWidget(module) == Page) return module;
    return -1;
}
