// The packages of an update list, and the towns installed in the program folder.
#pragma once

#include "updates/package_check.h"
#include "updates/versions.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

class TUpdater;

// Receives the progress text of a download ("Загружено 1,5Кб из 3Кб").
using TProgressTarget = std::function<void(const QString& text)>;

// One town-data package of the update list, or one installed town.
struct TUpdatedTown {
    int32_t index = -1;
    QString tname;
    QString mnem;
    TTownVersion Version;
    QString file;
    QString filename;
    int64_t filesize = 0;
    QString params;
    QString text;
    bool isDefault = false;
    bool Installed = false;
    uint8_t action = 0;
    QString LocalFolder;
    bool UpdateAvailable = false;
    bool Downloaded = false;
    // The signed statement (Base64) and its Ed25519 signature (Base64), from the
    // update list.
    QString edStatement;
    QString edSignature;
    // SHA-256 of the verified download, hex; recorded in the install queue.
    QByteArray sha256;

    // What the signature must vouch for; sha256 is the download's.
    TPackageStatement Statement() const;
    // Downloads file to the work folder as filename and verifies it.
    bool Download(TUpdater& updater, const TProgressTarget& progress);
    // Appends the downloaded package to InstallList.xml.
    bool Queue(TUpdater& updater);
};

// One program-file package of the update list.
struct TUpdatedProgramm {
    int32_t index = -1;
    QString tname;
    QString mnem;
    TProgrammVersion Version;
    QString file;
    QString filename;
    int64_t filesize = 0;
    QString params;
    QString text;
    bool isDefault = false;
    uint8_t action = 0;
    // The program file in the program folder whose version is installed.
    QString localFile;
    bool UpdateAvailable = false;
    bool Downloaded = false;
    QString edStatement;
    QString edSignature;
    QByteArray sha256;

    TPackageStatement Statement() const;
    // True for the update centre's own package.
    bool IsSelfPackage() const;
    bool Download(TUpdater& updater, const TProgressTarget& progress);
    bool Queue(TUpdater& updater);
};
