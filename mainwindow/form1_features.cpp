// The window's side of the features: what they ask of it, and their pages made
// and wired into the frame.
#include "mainwindow/form1.h"

#include "features/realty/realty_page.h"
#include "features/realty/realty_update.h"
#include "mainwindow/card_list.h"
#include "map/cartorix.h"
#include "platform/richview_view.h"
#include "towndata/module_update.h"
#include "towndata/town_hooks.h"
#include "towndata/world.h"

#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QToolButton>

namespace {

// The real-estate module through the module-update dialog; without the dialog
// the installed module counts as the latest.
class DialogRealtyUpdate : public RealtyUpdate {
public:
    Check CheckUpdate(TTown&) override {
        if (fUpdate == nullptr) return Check::Latest;
        if (fUpdate->CheckUpdate(1)) return Check::Offered;
        return fUpdate->CheckFailed ? Check::Failed : Check::Latest;
    }
    bool ShowUpdate(TTown&, QString& version) override {
        if (fUpdate == nullptr || fUpdate->exec() != QDialog::Accepted) return false;
        version = fUpdate->sEdit2->text();
        return true;
    }
};

} // namespace

void TForm1::BuildFeatures() {
    if (Realty != nullptr || sTabSheet3 == nullptr) return;
    RealtyUpdates = std::make_unique<DialogRealtyUpdate>();
    Realty = std::make_unique<TRealtyPage>(*this, RealtyUpdates.get(), sTabSheet3, stsNedv, NedvBtn);
    TRealtyPage* realty = Realty.get();
    connect(spcNavigate, &QTabWidget::currentChanged, realty, [this, realty] {
        if (spcNavigate->currentWidget() == stsNedv) realty->stsNedvShow();
    });
    TownHooks.ConnectRealty = [page = QPointer<TRealtyPage>(realty)](TTown& t) {
        if (page) page->ConnectRealty(t);
    };
}

QWidget* TForm1::window() {
    return this;
}

plat::RVStyle& TForm1::cardStyles() {
    return RVStyle1;
}

void TForm1::showMapObjects(const std::vector<int32_t>& indices, TCartorix& map) {
    if (CardListHooks.ShowMapObjects) {
        CardListHooks.ShowMapObjects(indices, map);
        return;
    }
    ViewMapObj(indices, &map);
    StartBlink(indices, &map);
}

// The card list always shows the current town.
void TForm1::showCardList(TTown& town, uint8_t mode) {
    if (&town == CurrentTownWithData()) ShowCardList(mode);
}

bool TForm1::toggleToolPanelPage(QWidget* page, int height) {
    sToolPanel->resize(sToolPanel->width(), height);
    bool open = false;
    if (sToolPanel->isVisible() && sPageControl1->currentWidget() == page) {
        sToolPanel->hide();
    } else {
        if (!sToolPanel->isVisible()) {
            sToolPanel->show();
            sToolPanel->raise();
        }
        sPageControl1->setCurrentWidget(page);
        open = true;
    }
    sPageControl1->update();
    return open;
}

void TForm1::showNavigatorPage(QWidget* page) {
    if (spcNavigate->currentWidget() != page) spcNavigate->setCurrentWidget(page);
}

void TForm1::showHiddenDirectoryPanel() {
    if (sBannerPanel->property("Tag").toInt() == 1) sSpeedButton5->click();
}

void TForm1::disableCardButtons() {
    for (QToolButton* b : {sBHistoryBack, sBHistoryNext, SpeedButton1, SpeedButton2})
        b->setEnabled(false);
}

void TForm1::cardViewJump(plat::RichView* view, int id) {
    rvFullJump(view, id);
}

void TForm1::cardViewMouseUp(plat::RichView* view, Qt::MouseButton button, int x, int y) {
    rvFullRVMouseUp(view, button, x, y);
}

void TForm1::clearLogoNotes(TTown& town) {
    callHook(TownHooks.ClearLogoNotes, town);
}

void TForm1::clearOrgMarkers(TTown& town) {
    callHook(TownHooks.ClearOrgMarkers, town);
}

void TForm1::putNedvMarkers(TTown& town) {
    callHook(TownHooks.PutNedvMarkers, town);
}

void TForm1::redrawMap(TTown& town) {
    callHook(CardListHooks.RedrawMap, town);
}
