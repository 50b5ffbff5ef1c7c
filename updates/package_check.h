// Checks that a downloaded package is what the publisher released: an Ed25519
// signature of the whole file under the publisher's public key, and the SHA-256
// digest the install queue records so that the runner can check it again.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The publisher key this build trusts (32 bytes), from the build setting
// VELMORA_UPDATE_PUBLIC_KEY (Base64).
QByteArray BuildPublisherKey();

// True when signatureBase64 is a valid Ed25519 signature of the file's bytes
// under publicKey. False for a missing file, a key or signature of the wrong
// size, or text that is not Base64.
bool VerifyPackageSignature(const QString& path, const QString& signatureBase64, const QByteArray& publicKey);

// Lower-case hex SHA-256 of the file; std::nullopt when it cannot be read.
std::optional<QByteArray> FileSha256(const QString& path);
