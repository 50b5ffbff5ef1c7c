/*
 * Forwards the town data's requests to the main window, its feature pages and free functions. The
 * guarded pointer form_ turns null when the window is destroyed, so calls that need the window
 * test it each time and otherwise do nothing. Feature pages are tested as well, since a window may
 * exist without them. The row progress calls share one bar and treat a missing bar as hidden.
 */
#include "mainwindow/guide_town_ui.h"

#include "features/adverts/adverts.h"
#include "features/realty/realty_page.h"
#include "features/search/search_page.h"
#include "features/transport/transport_page.h"
#include "features/userdata/user_data.h"
#include "features/userdata/user_data_feature.h"
#include "features/cards/article.h"
#include "mainwindow/form1.h"
#include "features/mapclicks/map_clicks.h"
#include "mainwindow/town_setup_ui.h"
#include "map/cartorix.h"
#include "towndata/card_details.h"
#include "towndata/data_module.h"
#include "towndata/globals.h"
#include "towndata/town_setup.h"

#include <QFrame>
#include <QListWidget>
#include <QProgressBar>
#include <QToolButton>

GuideTownUi::GuideTownUi(TForm1* form) : form_(form) {}

void GuideTownUi::FillRubricList(TTown& t) {
    if (form_ && form_->UserData) form_->UserData->rubrics().FillRubricList(t);
}

void GuideTownUi::FillBookmarkList(TTown& t) {
    if (form_ && form_->UserData) form_->UserData->bookmarks().FillBookmarkList(t);
}

// The leading :: matters: inside this method the plain name would find the method itself and
// recurse without end. AttachMinimap and ApplyModules need it for the same reason.
void GuideTownUi::InitSession(TTown& t) {
    ::InitSession(t);
}

void GuideTownUi::AttachMinimap(TTown& t) {
    if (form_) ::AttachMinimap(t);
}

void GuideTownUi::RestoreSearchEdits(TTown& t) {
    if (form_ && form_->Search) form_->Search->RestoreSearchEdits(t);
}

void GuideTownUi::HideBalloon(TTown& t) {
    HideMapBalloon(t);
}

void GuideTownUi::ApplyTownPanels(TTown& t) {
    if (!form_) return;
    // A region without RegionSearch leaves sTownPanel as it stands. isVisible() is also false
    // while the window itself is hidden, so ToolButtonClick then runs for an ordinary town.
    if (t.IsRegion) {
        if (form_->sToolPanel->isVisible()) form_->sSpeedButton28Click();
        if (t.RegionSearch) form_->sTownPanel->setVisible(true);
    } else {
        form_->sTownPanel->setVisible(false);
        if (!form_->sToolPanel->isVisible()) form_->ToolButtonClick();
    }
}

void GuideTownUi::LoadPictLib(TTown& t) {
    if (form_ && DataModule1 != nullptr) LoadTownPictLib(t);
}

void GuideTownUi::ShowCardList(TTown&, int32_t mode) {
    // The mode is narrowed to eight bits: 256 would arrive as 0.
    if (form_) form_->ShowCardList(static_cast<uint8_t>(mode));
}

void GuideTownUi::ApplyMapTool(TTown& t) {
    if (form_) form_->ApplyMapTool(t);
}

void GuideTownUi::ShowPanelImages(TTown& t) {
    if (form_ && form_->Adverts) form_->Adverts->ShowPanelImages(t);
}

void GuideTownUi::ApplyModules(TTown& t) {
    if (form_) ::ApplyModules(t);
}

void GuideTownUi::ResetTransportPanel(TTown& t) {
    if (form_ && form_->Transport) form_->Transport->ResetTransportPanel(t);
}

void GuideTownUi::ConnectRealty(TTown& t) {
    if (form_ && form_->Realty) form_->Realty->ConnectRealty(t);
}

void GuideTownUi::SynkDB(TTown&) {
    ::SynkDB();
}

void GuideTownUi::LoadTips(TTown& t) {
    if (DataModule1 != nullptr) ::LoadTips(t, EditionTitle, t.Name);
}

bool GuideTownUi::HasRowProgress() {
    return form_ && form_->sProgressBar1 != nullptr;
}

void GuideTownUi::RowProgressStart(int maximum) {
    if (!HasRowProgress()) return;
    form_->sProgressBar1->setMaximum(maximum);
    form_->sProgressBar1->setValue(0);
}

bool GuideTownUi::RowProgressHidden() {
    // isHidden() reports the bar's own state, even when its window is not on screen.
    return !HasRowProgress() || form_->sProgressBar1->isHidden();
}

void GuideTownUi::RowProgressShow() {
    if (HasRowProgress()) form_->sProgressBar1->setVisible(true);
}

void GuideTownUi::RowProgressSet(int value) {
    // QProgressBar ignores a value outside its range, so RowProgressStart has to set the maximum
    // first.
    if (HasRowProgress()) form_->sProgressBar1->setValue(value);
}

void GuideTownUi::RowProgressHide() {
    if (HasRowProgress()) form_->sProgressBar1->setVisible(false);
}
