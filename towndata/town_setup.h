// Setting up an opened town: working objects, settings from the Town table and
// the per-user settings file, the map options and layers, the icon library, the
// map taken out of the database, the user and transport databases; and the
// synchronisation of the user database and the tips of the day. What the set-up
// shows it asks of the window (TownUi).
#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

class TTown;

// TTown.InitSession: throws when an unguarded step fails. It reads the map field on
// a thread of its own while it sets the window up, or takes the read ReadMapFieldAhead
// started of the same file.
void InitSession(TTown& town);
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
