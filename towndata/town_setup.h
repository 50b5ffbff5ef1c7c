// Setting up an opened town: working objects, settings from the Town table and
// the per-user settings file, the map options and layers, the icon library, the
// map taken out of the database, the user and transport databases; and the
// synchronisation of the user database and the tips of the day. The window's steps
// of the set-up are the shell's, which takes these in order between its own.
#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class TCartorix;
class TDataModule1;
class TMapFieldAhead;
class TTown;

// The database half of a town's session set-up (TTown.InitSession), step by step. A
// step throws when an unguarded part of it fails.
class TSessionSetUp {
public:
    // Drawing stops until EndDrawing; the map field is read on a thread of its own while
    // the window is set up, or the read ReadMapFieldAhead started of the same file is
    // taken. Throws without a data module.
    explicit TSessionSetUp(TTown& town);
    ~TSessionSetUp();
    TSessionSetUp(const TSessionSetUp&) = delete;
    TSessionSetUp& operator=(const TSessionSetUp&) = delete;

    // The town's map while it lives; null for a town without one.
    TCartorix* Map() const;
    // The data module the set-up began with is still the one in use.
    bool SameDataModule() const;

    // The working objects: directory, search, options, history, work times.
    void MakeWorkObjects();
    // The options from the Town row and the user's settings file; the view placed.
    void ReadOptions();
    // The map's looks and icon library, the map itself from the Town row, the view
    // placed again.
    void LoadMap();
    // A view outside the map (another map version) comes from the table again; the
    // map's drawing settings and house-number font; MapReady.
    void CheckView();

    // The user, directory and transport databases, step by step with the window's
    // events run in between: Gone when the map or the data module went meanwhile,
    // WithTransport when the town's transport was read for its panel.
    enum class SideDatabases { Gone, Opened, WithTransport };
    SideDatabases OpenSideDatabases();
    // The end of their progress, once the window has taken the transport.
    void SideDatabasesOpened();
    // Drawing on again, and the map drawn once.
    void EndDrawing();

private:
    TTown& town_;
    TDataModule1& dm_;
    QPointer<TCartorix> map_;
    std::unique_ptr<TMapFieldAhead> mapField_;
};
// What the set-up leaves until the town's first frame is on screen: the search index
// and the update-version check.
void AfterSessionShown(TTown& town);
// Starts reading the map field of the town's info.db for the set-up to come, before
// the town is even connected; DropMapFieldAhead ends one that no set-up took.
void ReadMapFieldAhead(const TTown& town);
void DropMapFieldAhead();
// The map field of the current town into its map (Error#15, Error#16).
void LoadFromBase();
// Marks the commented cards once per directory the user's user.db meets: from the
// user's comments, in memory; info.db is only read.
void SynkDB();
// The current town's pict.lib as the only icon library (Error#14 always shown).
void LoadPictLib();
// The same for the given town.
void LoadTownPictLib(TTown& town);
void LoadCommentIds(TTown& town);
// The tips of info.db, or the built-in ones when it has no Tips table.
void LoadTips(TTown& town, const QString& editionTitle, const QString& townName);
// Starts the search index of the town's info.db, unless the town has one of the
// same source; its cache file is SearchIndexCachePath.
void StartSearchIndex(TTown& town);
// The update-version check of the set-up: a version answered by the edition's
// site above TWorld.LastUpdate starts the update centre.
void CheckTownUpdateVersion(const TTown& town);
// The answer as a number: directly, else "a,b" as a + b / 10^len(b).
bool ReadUpdateVersionAnswer(const QString& answer, double& value);

// The class visibility changes made when a town opens at scale, in order.
std::vector<std::pair<int, bool>> LayersAtLoad(double scale, int scaleMA, int scaleFNT, int scaleSCND);
// The map's smoothing code for a smoothing position 0..4; -1 for any other.
int SmoothingCode(int antiAliasing);
