#include "map/cartorix.h"
#include "platform/fs.h"
#include "platform/rtl.h"
#include "towndata/data_module.h"
#include "towndata/globals.h"
#include "towndata/town_ui.h"
#include "towndata/user_db.h"
#include "towndata/world.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScopeGuard>

#include <utility>

namespace {

// Set while an opening hands a town it has just connected, with its Town row read,
// to the activation: the activation connects and reads neither again.
bool townRowFresh = false;

void setApplicationTitle(const TTown& town) {
    QGuiApplication::setApplicationDisplayName(town.Name.left(255) + u' ' + EditionTitle);
}

// Connects a fresh connection to the town's info.db and reads its Town table
// into townRow; true when both worked. The row (with its map blob) is read only
// here for the whole opening.
bool probeTownDb(plat::db::Connection& candidate, plat::db::Table& townRow, const TTown& town,
                 bool& connected) {
    connected = false;
    try {
        TDataModule1::ConnectTownDb(candidate, town, QStringLiteral("info.db"));
    } catch (const std::exception&) {
        return false;
    }
    connected = true;
    try {
        townRow.Connection_ = &candidate;
        TDataModule1::DescribeTownTable(townRow);
        townRow.Open();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

const QString kDirectory = QStringLiteral(" телефонный справочник организаций");

} // namespace

QString LoadTownCaption(const TOptions& o) {
    if (!plat::Trim(o.PhoneKode).isEmpty())
        return EditionTitle + u' ' + o.Name + QStringLiteral(" [телефонный код: ") + o.PhoneKode +
               QStringLiteral("] за ") + o.Period + kDirectory;
    return EditionTitle + u' ' + o.Name + QStringLiteral(" за ") + o.Period + kDirectory;
}

QString ActivateTownCaption(const TOptions& o) {
    if (plat::Trim(o.PhoneKode).isEmpty())
        return EditionTitle + u' ' + o.Name + QStringLiteral(" за ") + o.Period + kDirectory;
    if (EditionTitle != QStringLiteral("Лимбра"))
        return EditionTitle + u' ' + o.Name + QStringLiteral("[телефонный код: ") + o.PhoneKode +
               QStringLiteral("] за ") + o.Period + kDirectory;
    return EditionTitle + u' ' + o.Name + u'(' + o.PhoneKode + QStringLiteral(") за ") + o.Period +
           kDirectory;
}

QString TownMapName(const TOptions& o) {
    return (EditionTitle + u' ' + o.Name + kDirectory + QStringLiteral(" (") + o.Www + u')').left(255);
}

bool TWorld::LoadTown(const QString& townName, bool noCloseButton) {
    const int i = IndexOfTown(townName);
    TTown* t = town(i);
    if (t == nullptr || townUi().Window() == nullptr || DataModule1 == nullptr) return false;
    TDataModule1& dm = *DataModule1;
    // The window may go while events run between the steps: its interface goes with it.
    QPointer<QObject> form = townUi().Window();
    bool result = true;
    townUi().SetTownTabsEnabled(false);
    const auto enableTabs = qScopeGuard([&] {
        if (form) townUi().SetTownTabsEnabled(true);
    });
    townUi().StopBanners();

    // The town becomes current only once its directory database answers; until
    // then the previous town keeps its connection and stays current.
    plat::db::Connection candidate;
    plat::db::Table townRow;
    bool connected = false;
    if (!probeTownDb(candidate, townRow, *t, connected)) {
        if (!connected) ShowErrorMessage(3);
        townUi().StartBanners();
        return false;
    }
    dm.ADOConnection1.swap(candidate);
    if (i != Current) dm.CloseSideConnections();
    Current = i;
    plat::db::Table& opt = dm.TblOptions;
    opt.SwapRows(townRow);

    try {
        SplashCity = opt.FieldByName("Name").AsString();
        SplashVersion = MonthName(opt.FieldByName("Month").AsInteger()) + QStringLiteral(" ' ") +
                        QString::number(opt.FieldByName("Year").AsInteger());
        SplashPhoneCode = opt.FieldByName("PhoneKode").AsString();
    } catch (const std::exception&) {
        result = false;
        ShowErrorMessage(4);
    }

    try {
        townUi().ShowSplash(*t);
    } catch (const std::exception&) {
        result = false;
        ShowErrorMessage(5);
    }

    if (t->Loaded || t->Opened) {
        if (t->TabSheet) townUi().ShowTownPage(*t, true);
        townRowFresh = true;
        const auto notFresh = qScopeGuard([] { townRowFresh = false; });
        ActivateTown(townName);
    } else {
        if (!t->TabSheet) {
            townUi().AddTownPage(*t, QStringLiteral("Загрузка города.."), noCloseButton);
        } else {
            townUi().SetTownPageCaption(*t, QStringLiteral("Загрузка города.."));
            if (noCloseButton) townUi().RemoveTownPageClose(*t);
        }
        if (t->Map == nullptr) {
            try {
                townUi().CreateTownMap(*t);
            } catch (const std::exception&) {
                result = false;
                ShowErrorMessage(6);
            }
        }
        try {
            townUi().InitSession(*t);
        } catch (const std::exception&) {
            result = false;
            ShowErrorMessage(25);
        }
        t->Loaded = true;
        t->Opened = true;
        if (form && t->TabSheet) townUi().ShowTownPage(*t, false);
    }
    if (!form) return false;

    // These hooks report their own failures, which must not end the opening.
    GuardedStep(-1, [&] { townUi().AttachMinimap(*t); });
    GuardedStep(-1, [&] { townUi().RestoreSearchEdits(*t); });

    townUi().SplashReady(*t);

    if (t->Options) townUi().SetWindowTitle(LoadTownCaption(*t->Options));
    if (t->Map != nullptr && t->Options) t->Map->SetNameMap(TownMapName(*t->Options));
    townUi().SetTownPageCaption(*t, t->Name);
    setApplicationTitle(*t);
    return result;
}

void TWorld::AddTownTab(const QString& townName, bool noCloseButton) {
    TTown* t = town(IndexOfTown(townName));
    // A town with a tab already keeps it: a second tab would orphan its map.
    if (t == nullptr || t->Loaded || t->TabSheet || townUi().Window() == nullptr) return;
    townUi().AddTownPage(*t, townName, noCloseButton);
    try {
        townUi().CreateTownMap(*t);
    } catch (const std::exception&) {
        ShowErrorMessage(6);
    }
    t->Opened = false;
}

void TWorld::ActivateTown(const QString& townName) {
    const int i = IndexOfTown(townName);
    TTown* t = town(i);
    if (t == nullptr || townUi().Window() == nullptr || DataModule1 == nullptr) return;
    TDataModule1& dm = *DataModule1;
    QPointer<QObject> form = townUi().Window();
    const bool rowFresh = std::exchange(townRowFresh, false);
    townUi().StopBanners();
    // Events run between the steps: no other tab may start a second activation
    // on top of this one.
    const bool tabsEnabled = townUi().TownTabsEnabled();
    townUi().SetTownTabsEnabled(false);
    const auto restore = qScopeGuard([&] {
        if (!form) return;
        townUi().SetTownTabsEnabled(tabsEnabled);
        townUi().StartBanners();
    });

    if (TTown* current = currentTown()) {
        try {
            townUi().HideBalloon(*current);
        } catch (const std::exception&) {
            ShowErrorMessage(26);
        }
    }
    if (!t->Opened) {
        LoadTown(townName, false);
        return;
    }

    if (!rowFresh) {
        plat::db::Connection candidate;
        try {
            TDataModule1::ConnectTownDb(candidate, *t, QStringLiteral("info.db"));
        } catch (const std::exception&) {
            ShowErrorMessage(3, plat::MsgKind::Error);
            return;
        }
        dm.ADOConnection1.swap(candidate);
    }
    // The previous town's user, transport and real-estate databases go; only
    // those of this town are connected again below.
    dm.CloseSideConnections();
    Current = i;
    if (!rowFresh) {
        try {
            dm.TblOptions.Open();
        } catch (const std::exception&) {
        }
    }

    townUi().ApplyTownPanels(*t);
    townUi().LoadPictLib(*t);
    const int32_t cardMode = t->Base ? t->Base->CardMode : -1;
    townUi().ShowCardList(*t, cardMode < 0 ? 2 : cardMode);
    townUi().AttachMinimap(*t);
    QCoreApplication::processEvents();
    if (!form) return;
    townUi().ApplyMapTool(*t);
    townUi().RestoreSearchEdits(*t);
    QCoreApplication::processEvents();
    if (!form) return;
    townUi().ShowPanelImages(*t);
    QCoreApplication::processEvents();
    if (!form) return;
    townUi().ApplyModules(*t);
    if (t->Options) townUi().changeSprPosition(t->Options->SprPosition);
    townUi().NextBanner(*t);
    townUi().FillBookmarkList(*t);
    townUi().FillRubricList(*t);

    if (t->Options && t->Options->Trnsp &&
        !plat::findFileCaseInsensitive(t->Folder, QStringLiteral("transp.db")).isEmpty()) {
        TDataModule1::ConnectTownDb(dm.ADOTranspConnect, *t, QStringLiteral("transp.db"));
        townUi().ResetTransportPanel(*t);
    }
    if (t->Base && t->Base->NedvMode != -1) townUi().ConnectRealty(*t);
    if (ConnectUserDb(*t, false)) townUi().SynkDB(*t);

    if (t->Options) townUi().SetWindowTitle(ActivateTownCaption(*t->Options));
    if (t->Map != nullptr && t->Options) t->Map->SetNameMap(TownMapName(*t->Options));
    townUi().SetTownPageCaption(*t, t->Name);
    setApplicationTitle(*t);
}

void TWorld::LayoutTownTabs(int tabCount) {
    townUi().LayoutTownTabs(tabCount);
}

void TWorld::CloseTownTab(int pageIndex) {
    QObject* page = townUi().TownPageAt(pageIndex);
    if (page == nullptr) return;
    // The page owns the town's map and what hangs from it: nothing may point there afterwards.
    for (const auto& t : Towns) {
        if (t->TabSheet != page) continue;
        t->Map = nullptr;
        t->FlyMap = nullptr;
        t->ScaleBar = nullptr;
        t->Loaded = false;
        t->Opened = false;
    }
    // Removing the shown page shows another one, whose town then loads or activates.
    townUi().RemoveTownPage(pageIndex);
}

void TTown::TabShow() {
    if (World == nullptr || townUi().Window() == nullptr || !TabSheet) return;
    const QString caption = townUi().TownPageCaption(*this);
    try {
        if (!Loaded && !Opened)
            World->LoadTown(caption, false);
        else if (Loaded && Opened)
            World->ActivateTown(caption);
    } catch (const std::exception&) {
        // A database of the town failed while it was being shown.
        ShowErrorMessage(27, plat::MsgKind::Error);
    }
}

bool TWorld::SaveOptionsXml(const QString& fileName) {
    return SaveOptionsXml(fileName, townUi().TownPageCaptions());
}
