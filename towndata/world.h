// The town catalogue: every sub-folder of the program folder that holds an
// info.dat is a town; towns are kept in sorted folder order for the life of the
// process. One instance, World, owned by the data module.
#pragma once

#include "towndata/model.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class TWorld {
public:
    int32_t Count = 0;
    std::vector<std::unique_ptr<TTown>> Towns;
    int32_t Current = -1;
    QString UserId;
    double LastUpdate = 0;
    QString SkinName;

    TTown* town(int index) const;
    TTown* currentTown() const { return town(Current); }

    // Appends one town per town folder of programFolder. A folder whose info.dat
    // cannot be read or parsed is skipped; Error#0 is shown once when any was.
    void ScanTowns(const QString& programFolder);

    // Index of the first town named townName ignoring letter case, else -1.
    int IndexOfTown(const QString& townName) const;

    // The per-user folder for EditionTitle, created when missing, with a trailing
    // "/"; empty when it cannot be determined or made.
    static void GetUserDataFolder(QString& folder);
    static QString editionFolder(const QString& editionTitle);

    // Starts the update centre of the program folder; the result is not checked.
    void RunUpdater() const;

    // Reads Options.xml into the catalogue and RequestedTowns (silently; what was
    // read before a failure stays).
    void ReadOptionsXml(const QString& fileName);
    // Writes Options.xml; pageCaptions are the captions of the main window's town
    // tabs in page order. Reports a failure when ShowErrorMessages is set.
    bool SaveOptionsXml(const QString& fileName, const QStringList& pageCaptions);
    // The same with the tabs of the main window.
    bool SaveOptionsXml(const QString& fileName);

    // Town opening (tab, start window, map, session set-up); true when every
    // step succeeded. The current town changes only once the town's info.db is
    // connected and its Town table read.
    bool LoadTown(const QString& townName, bool noCloseButton);
    // A tab and a map for a catalogue town that is not loaded; showing the tab
    // loads it. Nothing for an unknown name, a loaded town or one with a tab.
    void AddTownTab(const QString& townName, bool noCloseButton);
    // Makes an opened town current again (opens it when it is not).
    void ActivateTown(const QString& townName);
    // Tab width and the place of AddTab for tabCount tabs; nothing for none.
    void LayoutTownTabs(int tabCount);
    // Frees the tab page at pageIndex of the town tabs.
    void CloseTownTab(int pageIndex);
};

// The main window caption as the opening and the activation write it, and the
// map name, from a town's options.
QString LoadTownCaption(const TOptions& options);
QString ActivateTownCaption(const TOptions& options);
QString TownMapName(const TOptions& options);

// Parses a descrambled town descriptor "Year*Month*Name*..."; throws
// plat::ConvertError when Year or Month is not a decimal integer.
struct TownDescriptor {
    int32_t Year = 0;
    int32_t Month = 0;
    QString Name;
};
TownDescriptor ParseTownDescriptor(const QString& descriptor);

// Reads a town folder's info.dat; std::nullopt when it is missing, unreadable or
// malformed.
std::optional<TownDescriptor> ReadInfoDat(const QString& townFolder);

// The towns a "town=" parameter requests: the first argument that begins with
// "town=", "_" read as a blank, items ended by ";".
QStringList ParseTownParameter(const QStringList& arguments);

// Adds names to list unless a name that IndexOfTown would take for the same town
// is already there.
void AppendRequestedTown(QStringList& list, const QString& name);

// The town of the current tab, or nullptr without a world or a town.
TTown* CurrentTown();
// The same, with its directory data and options made when missing, for the
// handlers that fill them.
TTown* CurrentTownWithData();
