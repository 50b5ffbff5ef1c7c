#include "mainwindow/town_setup_ui.h"

#include "features/adverts/adverts.h"
#include "features/cards/search_clause.h"
#include "features/mapcoupling/minimap_window.h"
#include "features/mapcoupling/zoom_slider.h"
#include "features/search/search_page.h"
#include "mainwindow/form1.h"
#include "mainwindow/guide_town_ui.h"
#include "mainwindow/splash.h"
#include "map/cartorix.h"
#include "map/small_preview.h"
#include "platform/event_hook.h"
#include "towndata/data_module.h"
#include "towndata/globals.h"
#include "towndata/world.h"

#include <QEvent>
#include <QFrame>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <utility>

void CreateScaleBar(TTown& town, TCartorix& map, const TOptions& o) {
    if (town.ScaleBar == nullptr) town.ScaleBar = new TLineMashtab(&map);
    TLineMashtab& bar = *town.ScaleBar;
    bar.BuildScaleStops(o);
    bar.Map = &map;
    bar.InitialScale = float(o.M1);
    bar.MaxScale = float(o.MaxScale);
    bar.MinScale = float(o.MinScale);
    bar.LoadParts();
    bar.LayoutParts();
    bar.SetThumbByScale(float(map.Scale()));
    QPointer<TForm1> form(Form1);
    bar.OnChange = [form](float scale) {
        if (form) form->OnMashtabChangeMy(scale);
    };
}

namespace {

// The overview of a hidden minimap is rendered when the minimap is next shown, for
// the map it shows then: an opening does not draw the whole town for a window nobody sees.
void renderOverviewWhenShown(TfMinimap& minimap) {
    if (minimap.property("overviewOnShow").toBool()) return;
    minimap.setProperty("overviewOnShow", true);
    QPointer<TfMinimap> guard(&minimap);
    new EventHook(&minimap, [guard](QEvent* event) {
        if (event->type() != QEvent::Show || !guard || !guard->property("overviewStale").toBool())
            return false;
        guard->setProperty("overviewStale", false);
        if (World == nullptr) return false;
        for (const auto& t : World->Towns)
            if (t->Loaded && t->Map != nullptr && t->Map->SmallView() == guard->SmallPreView)
                GuardedStep(23, [&] { t->Map->RenderOverview(); });
        return false;
    });
}

// A window that shows no frame for this long (minimised, on another desktop) still
// gets what waits for its first frame.
constexpr int kFirstFrameWaitMs = 2000;

// Posts a step once, after the first paint of a widget, when the widget goes
// unpainted or when the wait ends. A child of the step's context, it goes with it,
// and so does the posted step.
class FirstFrameWatch : public QObject {
public:
    FirstFrameWatch(QWidget& painted, QObject& context, std::function<void()> step)
        : QObject(&context), painted_(&painted), step_(std::move(step)) {
        painted.installEventFilter(this);
        connect(&painted, &QObject::destroyed, this, [this](QObject* gone) {
            // A step that lives with the widget goes with it.
            if (gone != parent()) post();
        });
        wait_.setSingleShot(true);
        connect(&wait_, &QTimer::timeout, this, &FirstFrameWatch::post);
        wait_.start(kFirstFrameWaitMs);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) post();
        return false;
    }

private:
    void post() {
        if (!step_) return;
        // Posted from the paint, it runs once the whole frame is painted and flushed.
        QTimer::singleShot(0, parent(), std::exchange(step_, nullptr));
        if (painted_) painted_->removeEventFilter(this);
        wait_.stop();
        deleteLater();
    }

    QPointer<QWidget> painted_;
    std::function<void()> step_;
    QTimer wait_;
};

} // namespace

void AttachMinimap(TTown& town) {
    GuardedStep(23, [&] {
        if (World != nullptr)
            for (const auto& t : World->Towns)
                if (t->Loaded && t->Map != nullptr) t->Map->SetSmallView(nullptr);
        TfMinimap* minimap = Form1 != nullptr ? Form1->Minimap() : nullptr;
        if (town.Map != nullptr && minimap != nullptr && minimap->SmallPreView != nullptr) {
            town.Map->SetSmallView(minimap->SmallPreView);
            if (minimap->isVisible()) {
                town.Map->RenderOverview();
            } else {
                minimap->setProperty("overviewStale", true);
                renderOverviewWhenShown(*minimap);
            }
        }
    });
}

void GuideTownUi::KeepBannerHeight() {
    if (form_) form_->sSpeedButton6->setProperty("Tag", form_->sBannerPanel->height());
}

void GuideTownUi::LoadPanels(TTown& t) {
    if (!form_) return;
    ::LoadPanels(t);
    // Shown as soon as they are read: a town's first opening activates nothing.
    ShowPanelImages(t);
}

void GuideTownUi::CreateScaleBar(TTown& t, TCartorix& map, const TOptions& o) {
    if (form_) ::CreateScaleBar(t, map, o);
}

void GuideTownUi::SetScaleBarThumb(TTown& t, double scale) {
    if (t.ScaleBar != nullptr) t.ScaleBar->SetThumbByScale(float(scale));
}

void GuideTownUi::ShowSessionPanels(TTown& t) {
    if (!form_) return;
    form_->sToolPanel->setVisible(false);
    if (!t.IsRegion) {
        form_->sTownPanel->setVisible(false);
        form_->ToolButtonClick();
    } else if (t.RegionSearch) {
        form_->sTownPanel->setVisible(true);
        ShowTownChooser(form_->rvTown);
    } else {
        form_->btn1Click();
    }
}

void GuideTownUi::PlaceDirectory(int side) {
    if (form_) TForm1::changeSprPosition(side);
}

void GuideTownUi::HideToolPanel() {
    if (form_) form_->sSpeedButton28Click();
}

void GuideTownUi::LoadBanners(TTown& t) {
    if (!form_) return;
    ::LoadBanners(t);
    if (form_->Adverts) form_->Adverts->StartBanners();
}

void GuideTownUi::ShowAutoloadRubric() {
    if (form_ && form_->Search) form_->Search->ShowAutoloadRubric();
}

void GuideTownUi::ReadAutoloadAhead() {
    if (DataModule1 == nullptr) return;
    plat::db::Connection& c = DataModule1->ADOConnection1;
    // Without it the rubric reads its cards itself, and reports what fails.
    GuardedStep(-1, [&c] { c.ReadAhead(AutoloadStatement(CardColumns(c))); });
}

void AfterFirstFrame(QWidget& painted, QObject& context, std::function<void()> step) {
    // A window that is not shown paints no frame: the step follows what runs now.
    if (!painted.window()->isVisible())
        QTimer::singleShot(0, &context, std::move(step));
    else
        new FirstFrameWatch(painted, context, std::move(step));
}

void GuideTownUi::AfterFirstFrame(TTown& t, std::function<void()> step) {
    if (t.Map != nullptr)
        ::AfterFirstFrame(*t.Map, *t.Map, std::move(step));
    else
        step();
}

void GuideTownUi::SplashProgress(TTown& t, int value) {
    if (t.Splash != nullptr) t.Splash->sProgressBar1->setValue(value);
}
