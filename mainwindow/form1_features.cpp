// The window's side of the features: what they ask of it, and their pages made
// and wired into the frame.
#include "mainwindow/form1.h"

#include "features/realty/realty_page.h"
#include "features/transport/transport_page.h"
#include "features/cards/card_list.h"
#include "map/cartorix.h"
#include "platform/richview_view.h"
#include "mainwindow/module_update_dialog.h"
#include "mainwindow/options_dialog.h"
#include "towndata/world.h"

#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QToolButton>

void TForm1::BuildFeatures() {
    if (Realty != nullptr || sTabSheet3 == nullptr) return;
    if (!ModuleUpdates) ModuleUpdates = std::make_unique<DialogModuleUpdate>();
    Realty = std::make_unique<TRealtyPage>(*guideShell_, ModuleUpdates.get(), sTabSheet3, stsNedv, NedvBtn);
    TRealtyPage* realty = Realty.get();
    connect(spcNavigate, &QTabWidget::currentChanged, realty, [this, realty] {
        if (spcNavigate->currentWidget() == stsNedv) realty->stsNedvShow();
    });

    // ---- Transport
    Transport->AttachResults(stsTransp, rvTransp, TranspButton);
}

// ---- Settings and module-update dialogs

void TForm1::SetOptionsDialog(TfOptions* Dialog) {
    if (options_ != nullptr) disconnect(options_, nullptr, this, nullptr);
    options_ = Dialog;
    if (Dialog != nullptr) connect(Dialog, &TfOptions::panelSideChosen, this, &TForm1::changeSprPosition);
}

TfOptions* TForm1::OptionsDialog() const {
    return options_;
}

void TForm1::SetModuleUpdateDialog(TfUpdate* Dialog) {
    if (!ModuleUpdates) ModuleUpdates = std::make_unique<DialogModuleUpdate>();
    ModuleUpdates->SetDialog(Dialog);
}
