// The install queue InstallList.xml, shared by the update centre (which
// appends) and the package runner (which removes each entry before it runs
// it), and InstallResult.xml, in which the runner reports what each package did.
// Elements keep their attributes in file order, because the queue's attribute
// order is part of its format.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

inline constexpr char kInstallListFileName[] = "InstallList.xml";
inline constexpr char kInstallResultFileName[] = "InstallResult.xml";

struct TXmlElement {
    QString name;
    std::vector<std::pair<QString, QString>> attributes;

    bool has(const QString& attribute) const;
    QString value(const QString& attribute) const;
    void set(const QString& attribute, const QString& value); // appended when new
};

// A flat XML document: a root element and its child elements in order.
struct TFlatXml {
    QString root;
    std::vector<TXmlElement> children;

    // std::nullopt when the file is missing or not well-formed XML.
    static std::optional<TFlatXml> Load(const QString& path);
    // UTF-8 with the declaration `<?xml version="1.0" encoding="utf-8"?>` and a
    // two-space indent; replaces the file only when it was written completely.
    bool Save(const QString& path) const;
    QByteArray Bytes() const;
};

// Index as the runner reads it: a decimal integer ("012" equals 12).
std::optional<int32_t> InstallIndex(const TXmlElement& e);

struct TQueueEntry {
    int32_t Index = 0;
    QString Name;
    QString Path;
    QString Params;
    int32_t Action = 0;
    int32_t Wait = 0;
    bool SelfClose = false;
    QByteArray Sha256; // hex
    QString Statement; // Base64 signed statement of the package
    QString Signature; // Base64
};

enum class TQueueResult {
    Appended,
    AlreadyQueued, // an entry with this index was there; it now names this file
    Failed,        // the file could not be made or written
};

// Appends entry to the queue at path, creating the file when missing. A file
// that cannot be parsed or has another root is set aside as
// "InstallList.xml.bad-<time>" and a new queue begun.
TQueueResult AppendToInstallList(const QString& path, const TQueueEntry& entry);

// What the runner reports per package index: the exit code of the package,
// 0 for a detached start, -1 when it was refused or could not be started.
std::map<int32_t, int> ReadInstallResults(const QString& path);
bool WriteInstallResults(const QString& path, const std::vector<std::pair<int32_t, int>>& results);
