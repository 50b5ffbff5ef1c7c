/*
 * Carries out what features ask of the main window by working through a single reference to the
 * form. Switching the tool panel and the navigator is done here on the form's widgets, while
 * showing map objects, blinking them and listing cards go on to the form's own methods. Settings
 * are read from the options dialog at the moment of the call, with a fallback when no dialog is
 * set. Some widgets are used without a null check, the tool panel and its pages among them, so the
 * window must have built them before a feature calls.
 */
#include "mainwindow/form1_guide_shell.h"

#include "mainwindow/form1.h"
#include "features/search/search_page.h"
#include "features/transport/transport_page.h"
#include "platform/richview_view.h"
#include "towndata/world.h"
#include "mainwindow/options_dialog.h"
#include "mainwindow/town_sequence.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <QToolButton>

QWidget* TForm1GuideShell::window() {
    return &form_;
}

plat::RVStyle& TForm1GuideShell::cardStyles() {
    return form_.RVStyle1;
}

void TForm1GuideShell::showMapObjects(const std::vector<int32_t>& indices, TCartorix& map) {
    form_.ViewMapObj(indices, &map);
    // Blinking starts after the view has moved: ViewMapObj clears the blink objects in both of its
    // move modes, so the other order would drop the highlight.
    form_.StartBlink(indices, &map);
}

// The card list always shows the current town.
void TForm1GuideShell::showCardList(TTown& town, uint8_t mode) {
    // Towns are compared by address, so a request for a town that is no longer current is dropped.
    if (&town == CurrentTownWithData()) form_.ShowCardList(mode);
}

void TForm1GuideShell::expandAllCards() {
    form_.SpeedButton1Click();
}

bool TForm1GuideShell::printCardFrame() {
    const TfOptions* options = form_.OptionsDialog();
    // Without a dialog the cards print without a frame.
    return options != nullptr && options->Choice().CardFrame;
}

std::optional<int32_t> TForm1GuideShell::cardMenuCardId() {
    // No menu item gives nullopt. An item whose data holds no number gives 0, so callers can't
    // take 0 for "no menu".
    if (form_.N4 == nullptr) return std::nullopt;
    return form_.N4->data().toInt();
}

QString TForm1GuideShell::suggestionLimitSetting() {
    const TfOptions* options = form_.OptionsDialog();
    return options != nullptr ? options->Choice().SuggestionLimit : QString();
}

// Returns true when the page ends up shown. With page A open, asking for B switches to B and
// returns true; asking for B again hides the panel and returns false.
bool TForm1GuideShell::toggleToolPanelPage(QWidget* page, int height) {
    QFrame* panel = form_.sToolPanel;
    panel->resize(panel->width(), height);
    bool open = false;
    if (panel->isVisible() && form_.sPageControl1->currentWidget() == page) {
        panel->hide();
    } else {
        if (!panel->isVisible()) {
            panel->show();
            panel->raise();
        }
        form_.sPageControl1->setCurrentWidget(page);
        open = true;
    }
    form_.sPageControl1->update();
    return open;
}

void TForm1GuideShell::showNavigatorPage(QWidget* page) {
    if (form_.spcNavigate->currentWidget() != page) form_.spcNavigate->setCurrentWidget(page);
}

void TForm1GuideShell::showHiddenDirectoryPanel() {
    // A missing "Tag" property reads as 0 and leaves the panel alone. The change goes through the
    // button's click, so whatever is connected to the button runs as for a user.
    if (form_.sBannerPanel->property("Tag").toInt() == 1) form_.sSpeedButton5->click();
}

void TForm1GuideShell::disableCardButtons() {
    for (QToolButton* b : {form_.sBHistoryBack, form_.sBHistoryNext, form_.SpeedButton1, form_.SpeedButton2})
        b->setEnabled(false);
}

void TForm1GuideShell::cardViewJump(plat::RichView* view, int id) {
    form_.rvFullJump(view, id);
}

void TForm1GuideShell::cardViewMouseUp(plat::RichView* view, Qt::MouseButton button, int x, int y) {
    form_.rvFullRVMouseUp(view, button, x, y);
}

void TForm1GuideShell::minimapClosed() {
    // setChecked emits toggled but not clicked, so handlers tied to the click don't run.
    if (form_.sBMiniMap != nullptr && form_.sBMiniMap->isChecked()) form_.sBMiniMap->setChecked(false);
}

void TForm1GuideShell::measureWindowClosing() {
    form_.sSBmeasureClick();
}

void TForm1GuideShell::viewMapObjects(const std::vector<int32_t>& indices, TCartorix& map) {
    form_.ViewMapObj(indices, &map);
}

void TForm1GuideShell::blinkMapObjects(const std::vector<int32_t>& indices, TCartorix& map) {
    form_.StartBlink(indices, &map);
}

void TForm1GuideShell::clearMeasureTotals() {
    form_.ClearMeasureLabels();
}

// ---- Search
void TForm1GuideShell::repaintProgressBar() {
    if (form_.sProgressBar1 != nullptr) form_.sProgressBar1->repaint();
}

// ---- Transport

QWidget* TForm1GuideShell::shownToolPanelPage() {
    // A panel that is hidden, or sits in a hidden parent, counts as showing no page, although the
    // page control still has a current one.
    return form_.sToolPanel->isVisible() ? form_.sPageControl1->currentWidget() : nullptr;
}

void TForm1GuideShell::toggleModulePage(QWidget* page, int module) {
    form_.toggleToolPage(page, module);
}

void TForm1GuideShell::showCardListView() {
    if (form_.rvFull != nullptr) form_.rvFull->setVisible(true);
}

// ---- Towns
void TForm1GuideShell::loadTown(const QString& townName) {
    LoadTown(townName, false);
}
