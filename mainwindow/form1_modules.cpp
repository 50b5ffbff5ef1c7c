// The controls of the current town's modules (TTown.ApplyModules).
#include "mainwindow/form1.h"

#include "features/transport/transport_page.h"
#include "mainwindow/town_setup_ui.h"
#include "map/cartorix.h"
#include "platform/fitted_tabs.h"
#include "towndata/globals.h"
#include "towndata/model.h"
#include "towndata/town_setup.h"

#include <QAction>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

namespace {

// The width the tabs take when their captions leave room for it; a longer caption widens its tab.
void setTabWidth(QTabWidget* tabs, int width) {
    tabs->setProperty("tabWidth", width);
    if (auto* bar = dynamic_cast<plat::FittedTabBar*>(tabs->tabBar())) bar->setPreferredTabWidth(width);
}

} // namespace

// Brings the main window's tabs, buttons and menu items in line with the town's Options. It does
// nothing before Form1 exists or when the town has no options, so the controls then keep the state
// of the previous call.
void ApplyModules(TTown& town) {
    if (Form1 == nullptr || !town.Options) return;
    TForm1& f = *Form1;
    const TOptions& o = *town.Options;

    GuardedStep(11, [&] {
        f.spcNavigate->setTabVisible(f.spcNavigate->indexOf(f.stsNedv), o.Ndv);
        const bool transport = o.Trnsp && o.VerTrnsp == 2;
        f.spcNavigate->setTabVisible(f.spcNavigate->indexOf(f.stsTransp), transport);
        // Two optional tabs share the strip: with transport and real estate both shown each tab
        // gets 97, with transport alone 135, and without transport 123, whatever Ndv is.
        setTabWidth(f.spcNavigate, transport ? (o.Ndv ? 97 : 135) : 123);
    });
    f.sPageControl1->setTabVisible(f.sPageControl1->indexOf(f.TabTransp), o.VerTrnsp == 2);
    f.sPageControl1->setTabVisible(f.sPageControl1->indexOf(f.TabTransp1), o.VerTrnsp == 1);

    GuardedStep(12, [&] {
        // Start again from the full icon list, because the steps below remove entries. They go
        // from index 2 down to 0 so that no removal shifts an index still to be used: without Afs
        // and discounts, entries 2 and 0 go and the old entry 1 remains.
        f.sAlphaImageList4 = f.sAlphaImageList6;
        f.N12->setVisible(o.Afs);
        if (!o.Afs) f.sAlphaImageList4.removeAt(2);
        f.N13->setVisible(o.Rasp);
        if (!o.Rasp) f.sAlphaImageList4.removeAt(1);
        if (o.Discont == 1) {
            f.nDiscont->setText(QStringLiteral("% Скидки %"));
            f.nDiscont->setVisible(true);
        } else {
            f.nDiscont->setVisible(false);
            f.sAlphaImageList4.removeAt(0);
        }
        if (o.TvShow) f.nTV->setText(QStringLiteral("Телепрограмма"));
        f.nTV->setVisible(o.TvShow);
        f.sbMenu->setVisible(o.Rasp || o.Afs || o.Discont != 0 || o.TvShow);
    });

    f.NedvBtn->setVisible(o.Ndv);
    f.sPageControl1->setTabVisible(f.sPageControl1->indexOf(f.sTabSheet3), o.Ndv);
    f.TranspButton->setVisible(o.Trnsp);
    // The stop list belongs to the window: it takes this town's names.
    if (o.Trnsp && o.VerTrnsp == 1 && f.Transport) f.Transport->LoadStationNames(town);
    f.sB3d->setChecked(o.Pseudo3D);

    if (town.Map != nullptr) {
        tZevMapOptions& mo = town.Map->Options();
        try {
            const int code = SmoothingCode(o.AntiAliasing);
            // A negative code takes the same path as a failed conversion: smoothing is switched
            // off and message 13 is shown.
            if (code < 0) throw std::out_of_range("smoothing position");
            mo.AntiAliasing = static_cast<zevSmothing>(code);
        } catch (const std::exception&) {
            mo.AntiAliasing = zevSmoothingModeNone;
            ShowErrorMessage(13);
        }
        const double scale = town.Map->Scale();
        // The lower limit wins: at or below MinScale only zooming out is disabled, even if
        // MaxScale is reached as well.
        const bool atMin = !(scale > o.MinScale);
        const bool atMax = !atMin && scale >= o.MaxScale;
        f.sbZoomIn->setEnabled(!atMax);
        f.sbZoomOut->setEnabled(!atMin);
    }
}
