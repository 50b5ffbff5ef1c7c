// Closing and resizing the main window, the town menu, the town tabs and the
// town chooser.
#include "mainwindow/form1.h"

#include "mainwindow/town_sequence.h"
#include "map/cartorix.h"
#include "platform/richview_view.h"
#include "towndata/data_module.h"
#include "towndata/globals.h"
#include "towndata/settings_file.h"
#include "towndata/temp_files.h"
#include "towndata/world.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTabWidget>

// The remainder keeps the month number below 13: 12 stays 12, while 13 becomes 0.
QString TownMenuCaption(const TTown& town) {
    return town.Name + QStringLiteral(" (") + MonthName(town.Month % 13) + u' ' + QString::number(town.Year) + u')';
}

void TForm1::FormClose() {
    if (World == nullptr) return;
    QString folder;
    TWorld::GetUserDataFolder(folder);
    // The common options are saved even when no town is loaded, but not when there is no user data
    // folder.
    if (!folder.isEmpty()) SaveOptionsXml(QDir(folder).filePath(QStringLiteral("Options.xml")));
    for (const auto& t : World->Towns) {
        if (!t->Loaded) continue;
        WriteSettingsFile(*t);
        // Clearing the flag makes a second call skip this town, so its settings are written once
        // per load.
        t->Loaded = false;
        MapReady = false;
        if (t->Base)
            for (const QString& file : t->Base->TempFiles) RemoveTempFile(file);
    }
}

void TForm1::FormResize() {
    if (World == nullptr || spcTowns == nullptr) return;
    // The tabs are laid out even without a current town; only the directory's side needs that
    // town's options.
    LayoutTownTabs(spcTowns->count());
    TTown* t = World->currentTown();
    if (t == nullptr || !t->Options) return;
    try {
        changeSprPosition(t->Options->SprPosition);
    } catch (const std::exception&) {
    }
}

void TForm1::BuildTownMenu() {
    try {
        TownMenu->clear();
        if (World == nullptr) return;
        // Towns whose name contains this word ("region") are listed first, each followed by a
        // separator; the second loop adds the remaining ones.
        const QString region = QStringLiteral("область");
        const auto add = [this](const TTown& t) {
            QAction* a = TownMenu->addAction(TownMenuCaption(t));
            // The item carries the town's Id, by which TownLoad1Click finds the town again when it
            // is chosen.
            a->setData(t.Id);
            connect(a, &QAction::triggered, this, [this, a] { TownLoad1Click(a); });
        };
        for (int i = 0; i < World->Count; ++i) {
            const TTown& t = *World->Towns.at(static_cast<size_t>(i));
            if (!t.Name.contains(region)) continue;
            add(t);
            TownMenu->addSeparator();
        }
        for (int i = 0; i < World->Count; ++i) {
            const TTown& t = *World->Towns.at(static_cast<size_t>(i));
            if (!t.Name.contains(region)) add(t);
        }
    } catch (const std::exception&) {
        ShowErrorMessage(2);
    }
}

void TForm1::TownLoad1Click(QObject* Sender) {
    auto* item = qobject_cast<QAction*>(Sender);
    if (item == nullptr || World == nullptr) return;
    const int id = item->data().toInt();
    for (int i = 0; i < World->Count; ++i) {
        const TTown& t = *World->Towns.at(static_cast<size_t>(i));
        if (t.Id != id) continue;
        LoadTown(t.Name, false);
        return;
    }
}

// Finds the town whose page sits at TabIndex, drops its working set and then closes the tab. For a
// loaded town an exception during the release reaches the caller; for one not loaded it is
// swallowed and the tab still closes.
void TForm1::spcTownsCloseBtnClick(int TabIndex) {
    if (World != nullptr) {
        for (size_t i = 0; i < World->Towns.size(); ++i) {
            TTown& t = *World->Towns[i];
            if (!t.TabSheet || spcTowns->indexOf(qobject_cast<QWidget*>(t.TabSheet.data())) != TabIndex) continue;
            // Kept in a local because release clears the flag, and the choice between the two
            // paths below comes after TownTabClosing.
            const bool loaded = t.Loaded;
            // Everything that hangs from the town's page or working set goes, and
            // so does every reference to it: timers and resizes that run after the
            // last tab has gone must find no current town.
            const auto release = [&] {
                t.Loaded = false;
                t.Opened = false;
                t.Ready = false;
                if (t.Map != nullptr) {
                    TCartorix* map = t.Map;
                    // The town lets go of the map before it is torn down, so code that looks at
                    // the town meanwhile finds null and not a dying map.
                    t.Map = nullptr;
                    map->ClearMap();
                    delete map;
                }
                t.FlyMap = nullptr;
                t.ScaleBar = nullptr;
                t.History.reset();
                t.Base.reset();
                t.Find.reset();
                t.Options.reset();
                t.TabSheet = nullptr;
                // Current is an index into Towns; it is reset only if it points at this town, so
                // closing another tab keeps the current one.
                if (World->Current == static_cast<int>(i)) World->Current = -1;
                // The page is still in the tab control here, hence one less: with three tabs open
                // the layout is made for two.
                LayoutTownTabs(spcTowns->count() - 1);
            };
            if (t.Opened) TownTabClosing(t);
            if (loaded) {
                release();
                break;
            }
            try {
                release();
            } catch (const std::exception&) {
            }
        }
        // The tab goes last, because the search above compares page positions with TabIndex. It is
        // closed even when no town owns the page.
        CloseTownTab(TabIndex);
    }
}

void ShowTownChooser(plat::RichView* view) {
    if (view == nullptr || World == nullptr) return;
    view->Clear();
    view->AddNL(QStringLiteral("Для поиска информации об организациях выберите нужный город:"), 23, 0);
    const TTown* current = World->currentTown();
    for (int i = 0; i < World->Count; ++i) {
        const TTown& t = *World->Towns.at(static_cast<size_t>(i));
        // Towns are compared by name, the same key that LoadTown receives from a clicked link.
        if (current != nullptr && t.Name == current->Name) continue;
        // Style 27 marks a town link: rvTownJump reacts to this style alone and takes the item's
        // text as the town name, so the style and the bare name must stay in step with it.
        view->AddNL(t.Name, 27, 10);
    }
    view->Format();
}

void TForm1::rvTownJump(plat::RichView* Sender, int id) {
    if (Sender != rvTown || World == nullptr) return;
    plat::RVData* data = nullptr;
    int itemNo = -1;
    // An id that leads to no item is ignored; itemNo is used only after the lookup succeeded.
    if (!Sender->GetJumpPointLocation(id, data, itemNo) || data == nullptr) return;
    const plat::RVItem& item = data->Item(itemNo);
    if (item.StyleNo == 27) LoadTown(item.Text, false);
}
