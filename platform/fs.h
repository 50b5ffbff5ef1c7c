// Folders and file look-ups of the programs: the program folder that holds the
// towns, the per-user folder, a private temp folder, and name look-ups that ignore
// letter case (town files written on Windows arrive as "Info.dat").
#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>

#include <optional>

namespace plat {

// Folder of the running program; tests point it elsewhere.
QString programFolder();
void setProgramFolder(const QString& folder); // empty restores the default

// The process's current folder, where a program writes what it puts "here".
QString currentFolder();

// $XDG_DATA_HOME, else ~/.local/share. Empty when neither can be determined.
QString userDataRoot();
// $XDG_CACHE_HOME, else ~/.cache: files the program can always make again. Empty
// when neither can be determined.
QString userCacheRoot();

// A per-user sub-folder of the temp folder with mode 0700, created on demand.
// Empty when it cannot be made or is not ours.
QString privateTempFolder();
// A sub-folder (a bare name) of the private temp folder, also mode 0700.
QString privateTempFolder(const QString& subFolder);

// Writes bytes into a new file at path (mode 0600): fails when anything, a link
// included, is already there. A file left half written is removed.
bool writeNewFile(const QString& path, const QByteArray& bytes);

// Path of the entry named name inside dir: the exact name first, then the first
// entry (in sorted order) whose name equals it ignoring case. Empty when none.
// A name that is not a bare file name is refused.
QString findFileCaseInsensitive(const QString& dir, const QString& name);

// True for a bare file name: not empty, no "/" or "\", not "." or "..", no NUL.
bool isBareFileName(const QString& name);

// Entries of dir sorted by name ignoring case (ties by exact name), so listings
// are the same on every machine.
QStringList sortedEntries(const QString& dir, QDir::Filters filters);

// The last line of a text file: CR, LF and CR LF end a line and a final line
// break does not start an empty line. An empty file gives an empty line.
// std::nullopt when the file cannot be read, is no regular file (a device or a
// pipe, also behind a link) or is longer than maxBytes.
std::optional<QByteArray> lastLineOfFile(const QString& path, qint64 maxBytes = 1 << 20);

// Moves a file that does not read as what it should be to "<path>.bad-<time>", so it
// blocks nothing and stays for a look; false when it cannot be moved. aside
// receives the new name.
bool setAsideBadFile(const QString& path, QString* aside = nullptr);

// Removes what a save interrupted mid-way left beside path: the temporaries
// "<name>.XXXXXX" of QSaveFile. A file set aside as bad is kept.
void removeStaleSaveTemporaries(const QString& path);

} // namespace plat
