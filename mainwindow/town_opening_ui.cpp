// The window's half of opening and activating a town: the town tabs and their
// pages, the start window and the window's title.
#include "mainwindow/guide_town_ui.h"

#include "mainwindow/form1.h"
#include "mainwindow/splash.h"
#include "mainwindow/town_map.h"
#include "mainwindow/town_sequence.h"
#include "towndata/data_module.h"
#include "towndata/world.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <stdexcept>

namespace {

// Set while the program itself adds or selects pages, so that these changes do
// not load or activate a town behind the caller's back.
bool suppressTabShow = false;

// Restores the value it found, not false, so a guard nested inside another leaves the suppression
// on until the outer one ends.
class SuppressTabShow {
public:
    SuppressTabShow() : old_(suppressTabShow) { suppressTabShow = true; }
    ~SuppressTabShow() { suppressTabShow = old_; }
    SuppressTabShow(const SuppressTabShow&) = delete;
    SuppressTabShow& operator=(const SuppressTabShow&) = delete;

private:
    bool old_;
};

// The page shown loads or activates its town, once per page control.
void bindTabShow(QTabWidget* tabs) {
    // The mark lives on the tab control itself. AddTownPage calls this for each page, and without
    // the mark every added page would connect one more handler, so one tab change would run
    // ShowTownTab several times.
    if (tabs->property("townTabShowBound").toBool()) return;
    tabs->setProperty("townTabShowBound", true);
    QObject::connect(tabs, &QTabWidget::currentChanged, tabs, [tabs](int index) {
        if (suppressTabShow || World == nullptr) return;
        QWidget* page = tabs->widget(index);
        // Removing the last tab reports index -1, for which there is no page.
        if (page == nullptr) return;
        for (const auto& t : World->Towns)
            if (t->TabSheet == page) {
                ShowTownTab(*t);
                return;
            }
    });
}

// The widget style decides which side of a tab holds the close button, so both sides are cleared.
// An index of -1 changes nothing.
void removeCloseButton(QTabWidget* tabs, int index) {
    tabs->tabBar()->setTabButton(index, QTabBar::RightSide, nullptr);
    tabs->tabBar()->setTabButton(index, QTabBar::LeftSide, nullptr);
}

// Null for a town without a page; indexOf then gives -1, which the tab calls here ignore or answer
// with an empty text.
QWidget* pageOf(const TTown& town) {
    return qobject_cast<QWidget*>(town.TabSheet.data());
}

} // namespace

QObject* GuideTownUi::Window() {
    return form_.data();
}

void GuideTownUi::SetWindowTitle(const QString& title) {
    if (form_) form_->setWindowTitle(title);
}

void GuideTownUi::StopBanners() {
    if (form_) form_->BannerTimer->stop();
}

void GuideTownUi::StartBanners() {
    if (form_) form_->BannerTimer->start();
}

void GuideTownUi::FeaturesTownOpened(TTown& town) {
    if (form_) form_->TellFeatures(&GuideFeature::townOpened, town);
}

void GuideTownUi::FeaturesTownActivated(TTown& town) {
    if (form_) form_->TellFeatures(&GuideFeature::townActivated, town);
}

void GuideTownUi::FeaturesTownClosing(TTown& town) {
    if (form_) form_->TellFeatures(&GuideFeature::townClosing, town);
}

bool GuideTownUi::TownTabsEnabled() {
    // ActivateTown keeps this answer and puts it back at its end, so an activation inside an
    // opening leaves the tabs disabled.
    return form_ && form_->spcTowns->isEnabled();
}

void GuideTownUi::SetTownTabsEnabled(bool enabled) {
    if (form_) form_->spcTowns->setEnabled(enabled);
}

void GuideTownUi::LayoutTownTabs(int tabCount) {
    // No tabs: nothing to size (the width would divide by zero).
    if (!form_ || tabCount < 1) return;
    QTabWidget* tabs = form_->spcTowns;
    QToolButton* add = form_->AddTab;
    const int addWidth = add != nullptr ? add->width() : 0;
    // The tabs share what the add button and a margin of 10 leave, up to 150 each. With a width of
    // 830, a button of 20 and 4 tabs, 800 / 4 = 200 is cut to 150 and the button moves to x = 610;
    // with 10 tabs each gets 80 and the button stands at 810. A control narrower than the button
    // and margin gives a negative share, raised to 0.
    const auto w =
        static_cast<int>(plat::Trunc(static_cast<double>(tabs->width() - addWidth - 10) / tabCount));
    const int tabWidth = std::max(0, std::min(w, 150));
    tabs->setProperty("tabWidth", tabWidth);
    tabs->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { width: %1px; }").arg(tabWidth));
    if (add != nullptr) add->move(tabCount * tabWidth + 10, 1);
}

void GuideTownUi::AddTownPage(TTown& town, const QString& caption, bool noCloseButton) {
    if (!form_) return;
    QTabWidget* tabs = form_->spcTowns;
    // The new page is not in the control yet, hence the one more.
    LayoutTownTabs(tabs->count() + 1);
    bindTabShow(tabs);
    // The first page added to an empty control becomes current at once and emits currentChanged;
    // the guard keeps that from starting a load.
    SuppressTabShow quiet;
    auto* page = new QWidget(tabs);
    const int index = tabs->addTab(page, caption);
    if (noCloseButton) removeCloseButton(tabs, index);
    town.TabSheet = page;
}

void GuideTownUi::RemoveTownPageClose(TTown& town) {
    if (form_) removeCloseButton(form_->spcTowns, form_->spcTowns->indexOf(pageOf(town)));
}

void GuideTownUi::SetTownPageCaption(TTown& town, const QString& caption) {
    if (!form_) return;
    QTabWidget* tabs = form_->spcTowns;
    const int index = town.TabSheet ? tabs->indexOf(pageOf(town)) : -1;
    if (index >= 0) tabs->setTabText(index, caption);
}

QString GuideTownUi::TownPageCaption(TTown& town) {
    if (!form_) return {};
    // ShowTownTab passes this text on as the town's name to LoadTown or ActivateTown.
    return form_->spcTowns->tabText(form_->spcTowns->indexOf(pageOf(town)));
}

void GuideTownUi::ShowTownPage(TTown& town, bool quietly) {
    if (!form_ || !town.TabSheet) return;
    QTabWidget* tabs = form_->spcTowns;
    // LoadTown asks for the quiet way because it calls ActivateTown itself right after; the other
    // way lets the page change reach ShowTownTab.
    if (quietly) {
        SuppressTabShow quiet;
        tabs->setCurrentWidget(pageOf(town));
    } else if (tabs->currentWidget() != pageOf(town)) {
        tabs->setCurrentWidget(pageOf(town));
    }
}

QObject* GuideTownUi::TownPageAt(int index) {
    return form_ ? form_->spcTowns->widget(index) : nullptr;
}

void GuideTownUi::RemoveTownPage(int index) {
    if (!form_) return;
    QWidget* page = form_->spcTowns->widget(index);
    // removeTab only takes the page out of the control and does not free it, so the page is
    // fetched first and deleted after. No guard here: the page that becomes current has to load or
    // activate its town.
    form_->spcTowns->removeTab(index);
    delete page;
}

QStringList GuideTownUi::TownPageCaptions() {
    QStringList captions;
    if (form_)
        for (int i = 0; i < form_->spcTowns->count(); ++i)
            captions.append(form_->spcTowns->tabText(i));
    return captions;
}

void GuideTownUi::CreateTownMap(TTown& town) {
    if (form_) ::CreateTownMap(town, pageOf(town));
}

void GuideTownUi::ShowSplash(TTown& t) {
    if (!form_) return;
    // Needs a data module; LoadTown checks for one before it gets here.
    TDataModule1& dm = *DataModule1;
    plat::db::Table& opt = dm.TblOptions;
    auto splash = std::make_unique<TSplash>();
    // Taken before the move, which leaves splash empty; the data module owns the window from then
    // on.
    TSplash* s = splash.get();
    dm.AdoptSplash(t, s, std::move(splash));
    s->MainWindow = Form1;
    form_->setEnabled(false);
    // The texts come from the table's current row, so ReadSplashTexts has to run first, as it does
    // in LoadTown. An exception here is reported there and the opening goes on.
    s->lPhoneS->setText(opt.FieldByName("PhoneS").AsString());
    s->lPhoneM->setText(opt.FieldByName("PhoneM").AsString());
    s->lWWW->setText(opt.FieldByName("WWW").AsString());
    s->lEmail->setText(opt.FieldByName("email").AsString());
    // The address lines are only ever switched on here, each with its label, and only when there
    // is a text.
    if (!s->lWWW->text().isEmpty()) {
        s->lWWW->setVisible(true);
        s->Label2->setVisible(true);
    }
    if (!s->lEmail->text().isEmpty()) {
        s->lEmail->setVisible(true);
        s->Label1->setVisible(true);
    }
    // The bar starts at its minimum, so it is empty; a progress value of 0 already fills 10 of 115
    // parts, about 9%.
    s->sProgressBar1->setRange(-10, 105);
    s->sProgressBar1->setValue(-10);
    s->sProgressBar1->setVisible(true);
    s->show();
    // Paints at once instead of waiting for the event loop, which the opening's next steps may
    // keep from running.
    s->repaint();
}

void GuideTownUi::SplashReady(TTown& t) {
    TSplash* s = t.Splash;
    // LoadTown calls this even when ShowSplash failed, so there may be no start window to finish.
    if (s == nullptr) return;
    s->sProgressBar1->setVisible(false);
    s->sbNext->setEnabled(true);
    s->Timer1->start();
    // A town without tips has a window without their room: nothing to show there.
    if (!t.Tips.isEmpty())
        for (QWidget* w : {static_cast<QWidget*>(s->pnlTips), static_cast<QWidget*>(s->lbl_DidYouKnow),
                           static_cast<QWidget*>(s->lbl_tiptext), static_cast<QWidget*>(s->lbl_NextTip)})
            w->setVisible(true);
}
