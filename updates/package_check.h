// Checks that a downloaded package is what the publisher released for the slot
// it is offered in: an Ed25519 signature of a statement that binds the file's
// SHA-256 digest to the package's kind, index, version, file name, parameters
// and program file, under the publisher's public key. The install queue carries
// the statement and its signature so that the runner checks them again.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// The publisher key this build trusts (32 bytes), from the build setting
// VELMORA_UPDATE_PUBLIC_KEY (Base64).
QByteArray BuildPublisherKey();
// The key of a program folder: the Base64 text of its file kPublisherKeyFileName
// when it holds one (as trusted as the programs beside it), else the build's.
QByteArray ProgramPublisherKey(const QString& programFolder);
inline constexpr char kPublisherKeyFileName[] = "update-publisher.key";

// What a package signature vouches for.
struct TPackageStatement {
    QString kind; // kStatementTown or kStatementProgramm
    int32_t index = 0;
    QString version; // the list's version fields joined by dots
    QString filename;
    QString params;
    QString localFile; // empty for a town
    QByteArray sha256; // lower-case hex of the file

    // The signed text: one "name=value" line per field, values percent-encoded,
    // so that two different statements never give the same bytes.
    QByteArray Bytes() const;
    // std::nullopt for text that Bytes() would not have written.
    static std::optional<TPackageStatement> Parse(const QByteArray& bytes);
    bool operator==(const TPackageStatement&) const = default;
};
inline constexpr char kStatementTown[] = "town";
inline constexpr char kStatementProgramm[] = "programm";

// True when signatureBase64 is a valid Ed25519 signature of data under
// publicKey. False for a key or signature of the wrong size, or text that is
// not Base64.
bool VerifySignature(const QByteArray& data, const QString& signatureBase64, const QByteArray& publicKey);

// Lower-case hex SHA-256 of the file; std::nullopt when it cannot be read.
std::optional<QByteArray> FileSha256(const QString& path);
