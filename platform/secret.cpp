/*
 * Seals a text with a symmetric key kept in a file and opens it again. protectSecret reads the
 * key, or creates it when there is no file, and packs nonce, authentication tag and ciphertext
 * into one Base64 string. unprotectSecret checks that form, reads the key and opens the box.
 * Failures come back as std::nullopt without saying which step failed.
 */
#include "platform/secret.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

constexpr size_t kKeySize = crypto_secretbox_KEYBYTES;

bool sodiumReady() {
    // sodium_init gives 1 when the library was already initialised, so only a negative result is a
    // failure. It must succeed before the other libsodium calls.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Ownership, mode and size are checked with fstat on the open descriptor, so the file checked is
// the very one read. O_NOFOLLOW refuses a symbolic link as the last part of the path.
std::optional<QByteArray> readKey(const QString& keyFile) {
    const QByteArray path = QFile::encodeName(keyFile);
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<QByteArray> key;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0077) == 0 &&
        st.st_size == static_cast<off_t>(kKeySize)) {
        QByteArray bytes(kKeySize, '\0');
        // A short read leaves the key unset rather than padded with zeros.
        if (::read(fd, bytes.data(), kKeySize) == static_cast<ssize_t>(kKeySize)) key = bytes;
    }
    ::close(fd);
    return key;
}

std::optional<QByteArray> createKey(const QString& keyFile) {
    if (!QDir().mkpath(QFileInfo(keyFile).absolutePath())) return std::nullopt;
    const QByteArray path = QFile::encodeName(keyFile);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // O_EXCL fails if another process made the file in the meantime; that process's key is then
    // used, so both seal under the same one.
    if (fd < 0) return errno == EEXIST ? readKey(keyFile) : std::nullopt;
    QByteArray key(kKeySize, '\0');
    randombytes_buf(key.data(), kKeySize);
    // The key is flushed before it is used, so that no text is sealed under a key that was not
    // written out.
    const bool ok =
        ::write(fd, key.constData(), kKeySize) == static_cast<ssize_t>(kKeySize) && ::fsync(fd) == 0;
    ::close(fd);
    // A partial file must go: protectSecret creates a key only where no file exists, so it would
    // block each later attempt.
    if (!ok) {
        ::unlink(path.constData());
        return std::nullopt;
    }
    return key;
}

} // namespace

std::optional<QString> protectSecret(const QString& plain, const QString& keyFile) {
    if (!sodiumReady()) return std::nullopt;
    std::optional<QByteArray> key = readKey(keyFile);
    // An existing file that readKey refused is not replaced, because texts sealed under its key
    // could then no longer be opened.
    if (!key && !QFileInfo::exists(keyFile)) key = createKey(keyFile);
    if (!key) return std::nullopt;
    const QByteArray message = plain.toUtf8();
    // Layout is a 24-byte nonce, a 16-byte tag and the ciphertext, as long as the message. A
    // 3-byte text gives 43 bytes, or 60 Base64 characters.
    QByteArray out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    // A nonce must not repeat under one key. Drawing it afresh also makes the same text seal
    // differently each time.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(message.constData()),
                          static_cast<unsigned long long>(message.size()), nonce,
                          reinterpret_cast<const unsigned char*>(key->constData()));
    sodium_memzero(key->data(), key->size());
    return QString::fromLatin1(out.toBase64());
}

bool looksProtected(const QString& stored) {
    const auto decoded =
        QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Encoding again and comparing accepts only the exact spelling toBase64 produces, not variants
    // such as missing padding.
    return decoded && stored.toLatin1() == decoded.decoded.toBase64() &&
           decoded.decoded.size() >=
               static_cast<qsizetype>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
}

std::optional<QString> unprotectSecret(const QString& stored, const QString& keyFile) {
    if (!sodiumReady() || stored.isEmpty()) return std::nullopt;
    const auto decoded =
        QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || stored.toLatin1() != decoded.decoded.toBase64()) return std::nullopt;
    const QByteArray& box = decoded.decoded;
    constexpr qsizetype kOverhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Without this check the size of the plain buffer would be negative. Exactly 40 bytes is valid
    // and stands for an empty text.
    if (box.size() < kOverhead) return std::nullopt;
    std::optional<QByteArray> key = readKey(keyFile);
    if (!key) return std::nullopt;
    QByteArray plain(box.size() - kOverhead, '\0');
    const auto* nonce = reinterpret_cast<const unsigned char*>(box.constData());
    const int rc = crypto_secretbox_open_easy(
        reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
        static_cast<unsigned long long>(box.size() - crypto_secretbox_NONCEBYTES), nonce,
        reinterpret_cast<const unsigned char*>(key->constData()));
    // The key is wiped before the result is looked at, so this happens on failure too.
    sodium_memzero(key->data(), key->size());
    if (rc != 0) return std::nullopt;
    return QString::fromUtf8(plain);
}

} // namespace plat
