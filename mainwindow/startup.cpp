#include "mainwindow/startup.h"

#include "features/adverts/adverts.h"
#include "mainwindow/guide_icon.h"
#include "platform/event_hook.h"
#include "mainwindow/form1.h"
#include "platform/fs.h"
#include "towndata/data_module.h"
#include "towndata/data_module_custom.h"
#include "towndata/globals.h"
#include "towndata/machine_id.h"
#include "towndata/town_setup.h"
#include "features/mapcoupling/minimap_window.h"
#include "mainwindow/aux_windows.h"
#include "mainwindow/module_update_dialog.h"
#include "mainwindow/town_sequence.h"
#include "mainwindow/town_setup_ui.h"
#include "map/cartorix.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QWindow>

#include <memory>

namespace {

struct StartupObjects {
    std::unique_ptr<TDataModule1> dataModule;
    std::unique_ptr<TDataModuleCustom> dataModuleCustom;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TfMinimap> minimap;
    std::unique_ptr<AuxWindows> aux;
};

// The main window is shown and painted empty before the opening of the first
// town holds the event loop; otherwise it stays black behind the start window
// until the town is open. Waits at most a moment for the window to be mapped.
void paintBeforeOpening(QWidget& window) {
    window.show();
    QWindow* handle = window.windowHandle();
    bool exposed = false;
    if (handle != nullptr && !handle->isExposed()) {
        QEventLoop wait;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &wait, &QEventLoop::quit);
        EventHook exposing(handle, [&wait, &exposed, handle](QEvent* event) {
            if (event->type() == QEvent::Expose && handle->isExposed()) {
                exposed = true;
                QTimer::singleShot(0, &wait, &QEventLoop::quit);
            }
            return false;
        });
        guard.start(500);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // The window paints itself as it is exposed: only one that was on screen already
    // (or is not yet) is painted here.
    if (!exposed) window.repaint();
}

StartupObjects& objects() {
    static StartupObjects o;
    return o;
}

void readUserSettings() {
    QString folder;
    TWorld::GetUserDataFolder(folder);
    if (folder.isEmpty()) {
        ShowErrorMessage(28);
        return;
    }
    const QString options = QDir(folder).filePath(QStringLiteral("Options.xml"));
    if (QFileInfo::exists(options)) World->ReadOptionsXml(options);
}

// Opens the first town; false when start-up must end with "Не возможно загрузить город.".
bool openFirstTown() {
    if (RequestedTowns.isEmpty()) {
        for (int i = 0; i < World->Count; ++i)
            if (LoadTown(World->Towns[static_cast<size_t>(i)]->Name, true)) return true;
        return true; // nothing opened; the main window shows no town
    }
    for (const QString& name : RequestedTowns)
        if (LoadTown(name, true)) return true;
    if (World->Count > 0 && LoadTown(World->Towns[0]->Name, true)) return true;
    return false;
}

// The town openFirstTown tries first.
const TTown* firstTownToOpen() {
    for (const QString& name : RequestedTowns)
        if (const int i = World->IndexOfTown(name); i >= 0) return World->Towns[static_cast<size_t>(i)].get();
    return World->Count > 0 ? World->Towns[0].get() : nullptr;
}

void makeAuxWindows() {
    StartupObjects& o = objects();
    if (o.form == nullptr || o.aux != nullptr) return;
    o.aux = std::make_unique<AuxWindows>(o.form->Shell());
    o.form->Adverts->coupon().RegisterCouponLinks();
    o.form->Events.SetWindow(&o.aux->afisha());
    o.form->SetMeasureResult(&o.aux->measureResult());
    o.form->StreetSearch.SetWindow(&o.aux->findForm());
    o.form->SetOptionsDialog(&o.aux->options());
    o.form->SetModuleUpdateDialog(&o.aux->update());
    o.aux->afisha().SetUpdateOffer(o.form->ModuleUpdates.get());
}

} // namespace

bool StartUp(const QStringList& arguments) {
    StartupObjects& o = objects();
    o.dataModule = std::make_unique<TDataModule1>();
    DataModule1 = o.dataModule.get();
    o.dataModuleCustom = std::make_unique<TDataModuleCustom>();
    DataModuleCustom = o.dataModuleCustom.get();

    EditionTitle = QString::fromUtf8(kEditionTitle);
    ShowErrorMessages = true;
    SingleTownMode = false;
    MapReady = false;
    OnlineCatalogue = false;
    RequestedTowns.clear();

    const QString programFolder = plat::programFolder();
    World->ScanTowns(programFolder);

    try {
        for (const QString& name : ParseTownParameter(arguments)) RequestedTowns.append(name);
    } catch (...) {
        ShowErrorMessage(1);
    }

    readUserSettings();

    // The first town's map field is read meanwhile: the windows are made first.
    if (const TTown* first = firstTownToOpen()) ReadMapFieldAhead(*first);
    const auto dropMapField = qScopeGuard([] { DropMapFieldAhead(); });

    if (World->UserId.isEmpty()) World->UserId = QString::number(static_cast<int32_t>(GetMachineNumber()));

    plat::SkinManager& skins = DataModuleCustom->sSkinManager1;
    skins.SkinDirectory = QDir(programFolder).filePath(QStringLiteral("Skins"));
    if (skins.skinFileExists(World->SkinName)) skins.SetSkinName(World->SkinName);
    skins.Apply();

    QApplication::setApplicationDisplayName(EditionTitle);
    QApplication::setApplicationName(EditionTitle);
    // The desktop entry's name: Wayland's app id, by which the desktop finds its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("velmora"));
    QApplication::setWindowIcon(GuideIcon());

    o.form = std::make_unique<TForm1>();
    Form1 = o.form.get();
    o.minimap = std::make_unique<TfMinimap>(o.form->Shell());
    o.form->SetMinimap(o.minimap.get());

    if (World->Count == 0) {
        plat::ShowMessage(QStringLiteral("Не найдено ни одной базы."));
        return false;
    }
    paintBeforeOpening(*Form1);
    bool opened = false;
    {
        // The window is painted once the first town has opened, not for every step of
        // the opening that changes it (the start window shows the progress meanwhile).
        QPointer<TForm1> form = Form1;
        form->setUpdatesEnabled(false);
        const auto paint = qScopeGuard([form] {
            if (form) form->setUpdatesEnabled(true);
        });
        opened = openFirstTown();
    }
    if (!opened) {
        plat::ShowMessage(QStringLiteral("Не возможно загрузить город."));
        return false;
    }

    // The auxiliary windows and the coupon's are hidden until asked for: they are made
    // once the town's first frame is on screen (while its start window still holds the
    // main window).
    QWidget* painted = o.form.get();
    if (TTown* town = World->currentTown(); town != nullptr && town->Map != nullptr) painted = town->Map;
    AfterFirstFrame(*painted, *o.form, makeAuxWindows);

    for (const QString& name : RequestedTowns) AddTownTab(name, false);
    return true;
}

void ShutDown() {
    StartupObjects& o = objects();
    o.aux.reset();
    o.minimap.reset();
    Form1 = nullptr;
    o.form.reset();
    DataModuleCustom = nullptr;
    o.dataModuleCustom.reset();
    DataModule1 = nullptr;
    o.dataModule.reset();
    RequestedTowns.clear();
}
