// The window's side of the features: what they ask of it, and their pages made
// and wired into the frame.
#include "mainwindow/form1.h"

#include "features/realty/realty_page.h"
#include "features/realty/realty_update.h"
#include "features/transport/transport_page.h"
#include "features/cards/card_list.h"
#include "map/cartorix.h"
#include "platform/richview_view.h"
#include "mainwindow/module_update_dialog.h"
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
    Realty = std::make_unique<TRealtyPage>(*guideShell_, RealtyUpdates.get(), sTabSheet3, stsNedv, NedvBtn);
    TRealtyPage* realty = Realty.get();
    connect(spcNavigate, &QTabWidget::currentChanged, realty, [this, realty] {
        if (spcNavigate->currentWidget() == stsNedv) realty->stsNedvShow();
    });

    // ---- Transport
    Transport = std::make_unique<TTransportPage>(
        *guideShell_, TTransportPage::Widgets{TabTransp, TabTransp1, stsTransp, rvTransp, TranspButton});
}
