// Per-user protection of a stored secret (the update centre's proxy password).
// Linux offers no data-protection service among our components, so the text is
// sealed with libsodium's secretbox under a random key kept in a file of mode
// 0600 that belongs to the user. Whoever can read that file can read the secret;
// the stored text itself reveals nothing.
#pragma once

#include <QString>

#include <optional>

namespace plat {

// Base64 of nonce + sealed UTF-8 text. Creates the key file (mode 0600, and its
// folder) when missing. std::nullopt when no key can be had.
std::optional<QString> protectSecret(const QString& plain, const QString& keyFile);

// The text that protectSecret made with this key file; std::nullopt when the text
// is not Base64, does not open under the key (wrong key, altered or another
// form), or the key file is missing, not ours, readable by others or damaged.
// Never creates the key file.
std::optional<QString> unprotectSecret(const QString& stored, const QString& keyFile);

// True when stored has the form protectSecret writes (whether or not a key
// opens it), so that it is never taken for another form of the secret.
bool looksProtected(const QString& stored);

} // namespace plat
