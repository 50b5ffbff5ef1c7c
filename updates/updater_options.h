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
    // The stored password when it could not be unsealed (the key file cannot be
    // used): it is kept and written back as it was, and never sent. Why, for the log.
    QString SealedProxyPassword;
    QString PasswordProblem;

    // <work folder of EditionName>/options.xml.
    bool Load();
    bool Save();

    // The elements are read in file order; the first missing one ends the
    // reading. A value that does not convert keeps the field as it was and the
    // reading goes on. A missing or unparsable file changes nothing.
    void LoadFrom(const QString& path);
    // Writes the eight elements with the password sealed (platform/secret.h).
    // While no password is set, one that could not be unsealed is written back
    // as it was read; a new password that cannot be sealed is not stored (the
    // earlier sealed text stays). False when the file cannot be written.
    bool SaveTo(const QString& path);

    // The key file that seals the password: in the edition's per-user folder.
    QString SecretKeyFile() const;
};
