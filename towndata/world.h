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

    // The database steps of a town's opening and activation; the shell takes them in
    // order (mainwindow/town_sequence.cpp).
    // Connects the town at index and reads its Town row: only then does it become
    // current, the previous town keeping its connection until then. Error#3 when its
    // info.db cannot be connected; false when either failed.
    bool ConnectOpenedTown(int index);
    // The start window's texts from the current Town row; Error#4 and false when they
    // cannot be read.
    bool ReadSplashTexts();
    // Makes the opened town at index current again: its info.db connected anew unless
    // rowFresh (an opening has just connected it and read its row), the side databases
    // of the previous town closed. Error#3 and false when it cannot be connected.
    bool ConnectActivatedTown(int index, bool rowFresh);
    // Connects transp.db of a town that has transport and the file; true when it did.
    // Throws when the file cannot be opened.
    static bool ConnectTownTransport(TTown& town);
    // The towns shown on page lose their map and what hangs from it, and are no longer
    // open: the page goes.
    void ForgetTownPage(const QObject* page);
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
