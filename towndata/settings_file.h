// The per-user settings file of a town: <per-user folder>/<town key>.xml with the
// root "Options" and one element per setting. Decimals are written with "." and
// read with "." or ","; the file is replaced atomically.
#pragma once

#include <QByteArray>
#include <QString>

class TTown;
class TOptions;

// The file for a town key in folder; empty when the key could name a file
// outside it ("/", "\" or "..").
QString SettingsFileName(const QString& userFolder, const QString& townKey);
// The file of the town in the per-user folder; empty when there is none.
QString SettingsFileName(const TOptions& options);

// Reads the file into the town's options; false when it is missing, unreadable,
// or a present element does not convert (the fields before it are set).
bool ReadSettingsFile(TTown& town);
// Writes the town's options and its map's current view; a failure is reported
// when ShowErrorMessages is set.
void WriteSettingsFile(TTown& town);

// The document bytes as stored and as parsed: the element "3d" is not a valid XML
// name, so it is parsed under a stand-in name.
QByteArray SettingsToParsable(QByteArray stored);
QByteArray SettingsToStored(QByteArray parsable);
