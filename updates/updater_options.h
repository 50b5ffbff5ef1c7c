// The update centre's own options and their file options.xml in the work folder.
#pragma once

#include <QString>

#include <cstdint>

struct TUpdaterOptions {
    bool AutoCheckUpdate = true;
    uint8_t UpdateMode = 0; // 0: count down and install, 1: offer in a balloon
    uint8_t ProxyMode = 1;  // 0 direct, 1 system, 2 system without auto-detection, 3 manual
    QString ProxyServer;
    int32_t ProxyPort = 8080;
    bool ProxyAuth = false;
    QString ProxyLogin;
    QString ProxyPassword; // plain text in memory only
    QString EditionName;

    // <work folder of EditionName>/options.xml.
    bool Load();
    bool Save() const;

    // The elements are read in file order; the first missing one ends the
    // reading. A value that does not convert keeps the field as it was and the
    // reading goes on. A missing or unparsable file changes nothing.
    void LoadFrom(const QString& path);
    // Writes the eight elements with the password sealed (platform/secret.h); a
    // password that cannot be sealed is not stored. False when the file cannot
    // be written.
    bool SaveTo(const QString& path) const;

    // The key file that seals the password: in the edition's per-user folder.
    QString SecretKeyFile() const;
};
