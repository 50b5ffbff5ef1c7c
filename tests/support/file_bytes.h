// Whole files as bytes, and the bytes of a small SQLite database, for tests.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <sqlite3.h>

namespace testsupport {

// "<missing>" when the file cannot be read.
inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline bool writeFileBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The bytes this process has taken in through read calls so far (rchar of
// /proc/self/io): two readings show how much of a large file a reader took.
inline qint64 bytesReadSoFar() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
    return -1;
}

// The bytes of a database made by running sql, built in scratchFolder.
inline QByteArray sqliteBytes(const QString& scratchFolder, const char* sql) {
    const QString path = QDir(scratchFolder).filePath("scratch-sqlite.db");
    QFile::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const QByteArray bytes = fileBytes(path);
    QFile::remove(path);
    return bytes;
}

} // namespace testsupport
