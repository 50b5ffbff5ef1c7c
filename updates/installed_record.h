// The highest version installed so far per package index, kept in the work
// folder as Installed.xml, so that no package older than one already installed
// is offered or queued again, whatever the town folder or the program file says.
#pragma once

#include "updates/versions.h"

#include <QString>

#include <cstdint>
#include <map>

inline constexpr char kInstalledFileName[] = "Installed.xml";

struct TInstalledRecord {
    std::map<int32_t, TTownVersion> towns;
    std::map<int32_t, TProgrammVersion> programms;

    // An empty record when the file is missing or unreadable.
    static TInstalledRecord Load(const QString& path);
    bool Save(const QString& path) const;
    // Keeps the higher of the recorded version and v.
    void Note(int32_t index, const TTownVersion& v);
    void Note(int32_t index, const TProgrammVersion& v);
};

QString TownVersionText(const TTownVersion& v);         // "2009.7.15.10.30"
QString ProgrammVersionText(const TProgrammVersion& v); // "8.7.1.0"
