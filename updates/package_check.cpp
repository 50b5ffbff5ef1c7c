/*
 * Builds and parses package statements, checks their Ed25519 signatures with libsodium and
 * computes file digests. The signature covers the exact bytes that Bytes() writes, so Bytes() and
 * Parse() share one header and one field list. A valid signature only shows that the key's owner
 * signed those bytes; the caller must still compare the parsed fields and the file's digest with
 * the package at hand.
 */
#include "updates/package_check.h"

#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <QUrl>

#include <sodium.h>

#ifndef VELMORA_UPDATE_PUBLIC_KEY
#define VELMORA_UPDATE_PUBLIC_KEY ""
#endif

namespace {

constexpr char kStatementHeader[] = "velmora-package-statement 1";
// The order here is also the order of the values in Bytes() and of the positions read in Parse().
// Renaming or moving a field changes the signed bytes, so existing signatures would no longer
// verify.
constexpr const char* kStatementFields[] = {"kind",   "index",     "version", "filename",
                                            "params", "localFile", "sha256"};

} // namespace

QByteArray BuildPublisherKey() {
    return QByteArray::fromBase64(QByteArrayLiteral(VELMORA_UPDATE_PUBLIC_KEY));
}

// Only a file that cannot be opened leads to the build's key; one that opens decides the result
// whatever it holds. The 256 bytes read leave ample room, as a 32-byte key takes 44 Base64
// characters.
QByteArray ProgramPublisherKey(const QString& programFolder) {
    QFile f(programFolder + u'/' + QString::fromLatin1(kPublisherKeyFileName));
    if (!f.open(QIODevice::ReadOnly)) return BuildPublisherKey();
    return QByteArray::fromBase64(f.read(256).trimmed());
}

QByteArray TPackageStatement::Bytes() const {
    // Percent-encoding escapes line breaks, "=" and "%", so a value cannot start a line of its
    // own: "a=b" becomes "a%3Db".
    const QByteArray values[] = {kind.toUtf8(),
                                 QByteArray::number(index),
                                 version.toUtf8(),
                                 filename.toUtf8(),
                                 params.toUtf8(),
                                 localFile.toUtf8(),
                                 sha256};
    QByteArray out = QByteArray(kStatementHeader) + '\n';
    for (size_t i = 0; i < std::size(kStatementFields); ++i)
        out += QByteArray(kStatementFields[i]) + '=' + values[i].toPercentEncoding() + '\n';
    return out;
}

std::optional<TPackageStatement> TPackageStatement::Parse(const QByteArray& bytes) {
    // The closing line break is required and then cut off, so that the split yields exactly eight
    // lines, the header and seven fields, without an empty ninth.
    if (bytes.size() > 64 * 1024 || !bytes.endsWith('\n')) return std::nullopt;
    const QList<QByteArray> lines = bytes.left(bytes.size() - 1).split('\n');
    if (lines.size() != 1 + static_cast<qsizetype>(std::size(kStatementFields)) ||
        lines[0] != kStatementHeader)
        return std::nullopt;
    QByteArray values[std::size(kStatementFields)];
    for (size_t i = 0; i < std::size(kStatementFields); ++i) {
        const QByteArray prefix = QByteArray(kStatementFields[i]) + '=';
        if (!lines[static_cast<qsizetype>(i) + 1].startsWith(prefix)) return std::nullopt;
        values[i] = QByteArray::fromPercentEncoding(lines[static_cast<qsizetype>(i) + 1].mid(prefix.size()));
    }
    TPackageStatement s;
    bool ok = false;
    s.kind = QString::fromUtf8(values[0]);
    s.index = values[1].toInt(&ok);
    s.version = QString::fromUtf8(values[2]);
    s.filename = QString::fromUtf8(values[3]);
    s.params = QString::fromUtf8(values[4]);
    s.localFile = QString::fromUtf8(values[5]);
    s.sha256 = values[6];
    // Only the canonical form is accepted, so that one statement has one text.
    if (!ok || s.Bytes() != bytes) return std::nullopt;
    return s;
}

bool VerifySignature(const QByteArray& data, const QString& signatureBase64, const QByteArray& publicKey) {
    // sodium_init() may be called repeatedly; it returns 1 when the library is already set up, and
    // only a negative value means failure.
    if (sodium_init() < 0) return false;
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES) return false;
    const auto decoded = QByteArray::fromBase64Encoding(signatureBase64.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // The verify call takes no lengths for signature and key and reads fixed sizes, so both must
    // be checked beforehand or it would read past a shorter array.
    if (!decoded || decoded.decoded.size() != crypto_sign_BYTES) return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(decoded.decoded.constData()),
                                       reinterpret_cast<const unsigned char*>(data.constData()),
                                       static_cast<unsigned long long>(data.size()),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

std::optional<QByteArray> FileSha256(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f)) return std::nullopt;
    // toHex() writes lower-case digits, the form in which a statement's digest is compared.
    return hash.result().toHex();
}
