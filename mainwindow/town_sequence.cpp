#include "mainwindow/town_sequence.h"

#include "map/cartorix.h"
#include "towndata/data_module.h"
#include "towndata/globals.h"
#include "towndata/town_setup.h"
#include "towndata/town_ui.h"
#include "towndata/user_db.h"
#include "towndata/world.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScopeGuard>

#include <utility>

namespace {

// The window's steps, while a window is set.
TownSteps* windowSteps = nullptr;

// Set while an opening hands a town it has just connected, with its Town row read,
// to the activation: the activation connects and reads neither again.
bool townRowFresh = false;

TTown* townNamed(const QString& townName) {
    return World != nullptr ? World->town(World->IndexOfTown(townName)) : nullptr;
}

// The captions an opening or an activation ends with.
void captionTown(TTown& t, QString (*windowTitle)(const TOptions&)) {
    if (t.Options) townSteps().SetWindowTitle(windowTitle(*t.Options));
    if (t.Map != nullptr && t.Options) t.Map->SetNameMap(TownMapName(*t.Options));
    townSteps().SetTownPageCaption(t, t.Name);
    QGuiApplication::setApplicationDisplayName(t.Name.left(255) + u' ' + EditionTitle);
}

// The opening of a town that was never opened: its tab, its map and its session.
bool openNewTown(TTown& t, bool noCloseButton, const QPointer<QObject>& form) {
    bool result = true;
    if (!t.TabSheet) {
        townSteps().AddTownPage(t, QStringLiteral("Загрузка города.."), noCloseButton);
    } else {
        townSteps().SetTownPageCaption(t, QStringLiteral("Загрузка города.."));
        if (noCloseButton) townSteps().RemoveTownPageClose(t);
    }
    if (t.Map == nullptr) {
        try {
            townSteps().CreateTownMap(t);
        } catch (const std::exception&) {
            result = false;
            ShowErrorMessage(6);
        }
    }
    try {
        townSteps().InitSession(t);
    } catch (const std::exception&) {
        result = false;
        ShowErrorMessage(25);
    }
    t.Loaded = true;
    t.Opened = true;
    if (form && t.TabSheet) townSteps().ShowTownPage(t, false);
    return result;
}

// The window's half of an activation; false once the window went while events ran.
bool showActivatedTown(TTown& t, const QPointer<QObject>& form) {
    townSteps().ApplyTownPanels(t);
    townSteps().LoadPictLib(t);
    const int32_t cardMode = t.Base ? t.Base->CardMode : -1;
    townSteps().ShowCardList(t, cardMode < 0 ? 2 : cardMode);
    townSteps().AttachMinimap(t);
    QCoreApplication::processEvents();
    if (!form) return false;
    townSteps().ApplyMapTool(t);
    // Search.
    townSteps().RestoreSearchEdits(t);
    QCoreApplication::processEvents();
    if (!form) return false;
    // Adverts: the panel images.
    townSteps().ShowPanelImages(t);
    QCoreApplication::processEvents();
    if (!form) return false;
    townSteps().ApplyModules(t);
    if (t.Options) townSteps().PlaceDirectory(t.Options->SprPosition);
    return true;
}

// The features' half of an activation: first every feature's hook (the next banner,
// the user's bookmarks and rubrics), then the side databases, each with what its
// feature does once it is connected. A side database that fails is not caught: it ends
// the activation and leaves the ones after it as they were, so they keep this order.
// Transport and realty stay out of the hook, where transport comes before user data
// and adverts: a transport database that failed there would keep their steps from the
// town too.
void activateTownFeatures(TTown& t) {
    townSteps().FeaturesTownActivated(t);
    if (TWorld::ConnectTownTransport(t)) townSteps().ResetTransportPanel(t);
    if (t.Base && t.Base->NedvMode != -1) townSteps().ConnectRealty(t);
    // The cards the user commented on in this directory.
    if (ConnectUserDb(t, false)) townSteps().SynkDB(t);
}

// The window's steps of a set-up up to its map: the panels, the scale bar, the modules.
void setUpSessionWindow(TTown& town, TSessionSetUp& setUp) {
    if (townSteps().Window() != nullptr && World != nullptr && World->currentTown() == &town)
        townSteps().ReadAutoloadAhead();
    townSteps().KeepBannerHeight();
    setUp.MakeWorkObjects();
    // Adverts: the panels, shown as soon as they are read.
    townSteps().LoadPanels(town);
    setUp.ReadOptions();
    TOptions& o = *town.Options;
    if (TCartorix* map = setUp.Map()) townSteps().CreateScaleBar(town, *map, o);
    townSteps().ApplyModules(town);
    townSteps().ShowSessionPanels(town);
    setUp.LoadMap();
    if (TCartorix* map = setUp.Map(); map != nullptr && town.ScaleBar != nullptr)
        townSteps().SetScaleBarThumb(town, map->Scale());
    setUp.CheckView();
    GuardedStep(20, [&] { townSteps().PlaceDirectory(o.SprPosition); });
    if (town.IsRegion && townSteps().Window() != nullptr) townSteps().HideToolPanel();
}

// The set-up's databases, the banners and the autoload rubric, with the map's drawing
// off: it is drawn once, for the window the opening ends with, and not once more for
// every step after the set-up that changes it.
void openSessionDatabases(TTown& town, TSessionSetUp& setUp) {
    auto enableOnFailure = qScopeGuard([&] {
        if (TCartorix* map = setUp.Map()) map->EnableDrawing();
    });
    const TSessionSetUp::SideDatabases side = setUp.OpenSideDatabases();
    // User data: the bookmarks and rubrics just read. Without its user database, or
    // without rubrics, the town leaves the list as it was.
    if (side != TSessionSetUp::SideDatabases::Gone && DataModule1 != nullptr) {
        if (DataModule1->ADOUserConnection.Connected()) townSteps().FillBookmarkList(town);
        if (town.Base && !town.Base->Topics.empty()) townSteps().FillRubricList(town);
    }
    // Transport.
    if (side == TSessionSetUp::SideDatabases::WithTransport)
        GuardedStep(-1, [&] { townSteps().ResetTransportPanel(town); });
    if (side != TSessionSetUp::SideDatabases::Gone) setUp.SideDatabasesOpened();
    // Adverts: the banners.
    townSteps().LoadBanners(town);
    // Search: the town opens on its autoload rubric; a directory without one still opens.
    if (townSteps().Window() != nullptr && setUp.SameDataModule() && World != nullptr &&
        World->currentTown() == &town)
        GuardedStep(-1, [] { townSteps().ShowAutoloadRubric(); });
    enableOnFailure.dismiss();
}

} // namespace

TownSteps& townSteps() {
    static TownSteps none;
    return windowSteps != nullptr ? *windowSteps : none;
}

void SetTownWindow(TownUi* ui, TownSteps* steps) {
    SetTownUi(ui);
    windowSteps = steps;
}

void ReleaseTownWindow(TownUi* ui, TownSteps* steps) {
    if (steps != nullptr && World != nullptr)
        for (const auto& t : World->Towns)
            if (t->Opened) steps->FeaturesTownClosing(*t);
    if (&townSteps() == steps) windowSteps = nullptr;
    if (&townUi() == ui) SetTownUi(nullptr);
}

bool LoadTown(const QString& townName, bool noCloseButton) {
    const int i = World != nullptr ? World->IndexOfTown(townName) : -1;
    TTown* t = World != nullptr ? World->town(i) : nullptr;
    if (t == nullptr || townSteps().Window() == nullptr || DataModule1 == nullptr) return false;
    QPointer<QObject> form = townSteps().Window();
    townSteps().SetTownTabsEnabled(false);
    const auto enableTabs = qScopeGuard([&] {
        if (form) townSteps().SetTownTabsEnabled(true);
    });
    townSteps().StopBanners();
    if (!World->ConnectOpenedTown(i)) {
        townSteps().StartBanners();
        return false;
    }
    bool result = World->ReadSplashTexts();
    try {
        townSteps().ShowSplash(*t);
    } catch (const std::exception&) {
        result = false;
        ShowErrorMessage(5);
    }

    if (t->Loaded || t->Opened) {
        if (t->TabSheet) townSteps().ShowTownPage(*t, true);
        townRowFresh = true;
        const auto notFresh = qScopeGuard([] { townRowFresh = false; });
        ActivateTown(townName);
    } else if (!openNewTown(*t, noCloseButton, form)) {
        result = false;
    }
    if (!form) return false;

    // These steps report their own failures, which must not end the opening.
    GuardedStep(-1, [&] { townSteps().AttachMinimap(*t); });
    GuardedStep(-1, [&] { townSteps().FeaturesTownOpened(*t); });
    townSteps().SplashReady(*t);
    captionTown(*t, LoadTownCaption);
    return result;
}

void ActivateTown(const QString& townName) {
    const int i = World != nullptr ? World->IndexOfTown(townName) : -1;
    TTown* t = World != nullptr ? World->town(i) : nullptr;
    if (t == nullptr || townSteps().Window() == nullptr || DataModule1 == nullptr) return;
    QPointer<QObject> form = townSteps().Window();
    const bool rowFresh = std::exchange(townRowFresh, false);
    townSteps().StopBanners();
    // Events run between the steps: no other tab may start a second activation
    // on top of this one.
    const bool tabsEnabled = townSteps().TownTabsEnabled();
    townSteps().SetTownTabsEnabled(false);
    const auto restore = qScopeGuard([&] {
        if (!form) return;
        townSteps().SetTownTabsEnabled(tabsEnabled);
        townSteps().StartBanners();
    });

    if (TTown* current = World->currentTown()) {
        try {
            townSteps().HideBalloon(*current);
        } catch (const std::exception&) {
            ShowErrorMessage(26);
        }
    }
    if (!t->Opened) {
        LoadTown(townName, false);
        return;
    }
    if (!World->ConnectActivatedTown(i, rowFresh)) return;
    if (!showActivatedTown(*t, form)) return;
    activateTownFeatures(*t);
    captionTown(*t, ActivateTownCaption);
}

void InitSession(TTown& town) {
    TSessionSetUp setUp(town);
    setUpSessionWindow(town, setUp);
    openSessionDatabases(town, setUp);
    setUp.EndDrawing();
    // The update check waits on the network: it runs once the town's first frame is on
    // screen, for as long as the town's map stays; so does the start of the search
    // index, which is made on a thread of its own.
    if (setUp.Map() != nullptr)
        townUi().AfterFirstFrame(town, [&town] { AfterSessionShown(town); });
    else
        AfterSessionShown(town);
}

void AddTownTab(const QString& townName, bool noCloseButton) {
    TTown* t = townNamed(townName);
    // A town with a tab already keeps it: a second tab would orphan its map.
    if (t == nullptr || t->Loaded || t->TabSheet || townSteps().Window() == nullptr) return;
    townSteps().AddTownPage(*t, townName, noCloseButton);
    try {
        townSteps().CreateTownMap(*t);
    } catch (const std::exception&) {
        ShowErrorMessage(6);
    }
    t->Opened = false;
}

void ShowTownTab(TTown& town) {
    if (World == nullptr || townSteps().Window() == nullptr || !town.TabSheet) return;
    const QString caption = townSteps().TownPageCaption(town);
    try {
        if (!town.Loaded && !town.Opened)
            LoadTown(caption, false);
        else if (town.Loaded && town.Opened)
            ActivateTown(caption);
    } catch (const std::exception&) {
        // A database of the town failed while it was being shown.
        ShowErrorMessage(27, plat::MsgKind::Error);
    }
}

void LayoutTownTabs(int tabCount) {
    townSteps().LayoutTownTabs(tabCount);
}

void TownTabClosing(TTown& town) {
    townSteps().FeaturesTownClosing(town);
}

void CloseTownTab(int pageIndex) {
    QObject* page = townSteps().TownPageAt(pageIndex);
    if (page == nullptr) return;
    if (World != nullptr) World->ForgetTownPage(page);
    // Removing the shown page shows another one, whose town then loads or activates.
    townSteps().RemoveTownPage(pageIndex);
}

bool SaveOptionsXml(const QString& fileName) {
    return World != nullptr && World->SaveOptionsXml(fileName, townSteps().TownPageCaptions());
}
