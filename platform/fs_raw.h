// File operations that Qt's file names cannot express: opening a file only as a
// regular file of its own name, and town folders whose names are not UTF-8.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace plat {

// Opens path for writing, emptied, as a regular file only: a link at its name is
// not followed, and a pipe or a device there is refused without blocking. False
// (file left closed) when it cannot be opened so.
bool openRegularFileAnew(QFile& file, const QString& path);

// The names (raw bytes, sorted) of the sub-folders of dir that are not valid UTF-8
// and hold an entry named holding, ignoring ASCII case: Qt's listings leave such
// names out, and no QString path can name them.
QList<QByteArray> undecodableFoldersHolding(const QString& dir, const QByteArray& holding);

// A raw file name for a log line: bytes outside printable ASCII, and "\", as \xHH.
QString escapedFileName(const QByteArray& name);

} // namespace plat
