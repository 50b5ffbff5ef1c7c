#include "updates/package_check.h"

#include <QCryptographicHash>
#include <QFile>

#include <sodium.h>

#ifndef VELMORA_UPDATE_PUBLIC_KEY
#define VELMORA_UPDATE_PUBLIC_KEY ""
#endif

QByteArray BuildPublisherKey() {
    return QByteArray::fromBase64(QByteArrayLiteral(VELMORA_UPDATE_PUBLIC_KEY));
}

bool VerifyPackageSignature(const QString& path, const QString& signatureBase64,
                            const QByteArray& publicKey) {
    if (sodium_init() < 0) return false;
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES) return false;
    const auto decoded = QByteArray::fromBase64Encoding(signatureBase64.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != crypto_sign_BYTES) return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const qint64 size = f.size();
    const unsigned char empty = 0;
    const uchar* data = size > 0 ? f.map(0, size) : &empty;
    if (data == nullptr) return false;
    const bool ok =
        crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(decoded.decoded.constData()), data,
                                    static_cast<unsigned long long>(size),
                                    reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
    if (size > 0) f.unmap(const_cast<uchar*>(data));
    return ok;
}

std::optional<QByteArray> FileSha256(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f)) return std::nullopt;
    return hash.result().toHex();
}
