/*
 * Builds update lists as XML text and signs the packages in them. A package is an ordered
 * attribute list: TownPackage or ProgrammPackage fills it, SetAttribute and RemoveAttribute alter
 * it, and SignPackage adds a statement and its signature under a TestSigningKey. UpdateListBuilder
 * then writes the finished lists out, so signing has to come before Bytes is called.
 */
#include "townbuilder/update_list.h"

#include "platform/cp1251.h"
#include "updates/package_check.h"

#include <QCryptographicHash>
#include <QStringList>

#include <sodium.h>

#include <stdexcept>

namespace townbuilder {

namespace {

// Escapes &, <, > and the double quote, which is enough because element puts values between double
// quotes.
QString escaped(const QString& s) {
    return s.toHtmlEscaped();
}

QString element(const QString& name, const Attributes& attrs) {
    QString s = QStringLiteral("    <") + name;
    // Both arguments go into one arg call, so a value holding "%1" or "%20", as a file URL may, is
    // not taken for a placeholder. Names are written unescaped and must be valid XML names.
    for (const auto& [k, v] : attrs)
        s += QStringLiteral(" %1=\"%2\"").arg(k, escaped(v));
    return s + QStringLiteral("/>\n");
}

} // namespace

QByteArray UpdateListBuilder::Bytes() const {
    QString s = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n<%2>\n")
                    .arg(Cp1251 ? QStringLiteral("windows-1251") : QStringLiteral("UTF-8"), Root);
    if (TownSection) {
        s += QStringLiteral("  <UPDATE_TOWN>\n");
        for (size_t i = 0; i < Towns.size(); ++i) {
            // The index counts from 0; the default -1, or a number past the last town, writes no
            // note.
            if (static_cast<int>(i) == CommentBeforeTown) s += QStringLiteral("    <!-- note -->\n");
            s += element(QStringLiteral("town"), Towns[i]);
        }
        s += QStringLiteral("  </UPDATE_TOWN>\n");
    }
    if (ProgrammSection) {
        s += QStringLiteral("  <UPDATE_PROGRAMM>\n");
        for (const Attributes& p : Programms)
            s += element(QStringLiteral("prog"), p);
        s += QStringLiteral("  </UPDATE_PROGRAMM>\n");
    }
    s += QStringLiteral("</%1>\n").arg(Root);
    // The byte encoding has to follow the same flag as the XML declaration above, or a parser
    // would misread Cyrillic names.
    return Cp1251 ? plat::toCp1251(s) : s.toUtf8();
}

// Date, size and flags are fixed sample values; filesize is not measured from a file. The result
// is unsigned until SignPackage runs.
Attributes TownPackage(int index, const QString& name, const QString& fileUrl, const QString& filename) {
    return {{"index", QString::number(index)},
            {"tname", name},
            {"mnem", name.toLower()},
            {"year", "2009"},
            {"month", "7"},
            {"day", "15"},
            {"hour", "10"},
            {"minute", "30"},
            {"file", fileUrl},
            {"filename", filename},
            {"filesize", "1536"},
            {"isDefault", "false"},
            {"text", ""},
            {"action", "0"},
            {"params", "/S"}};
}

Attributes ProgrammPackage(int index, const QString& name, const QString& fileUrl, const QString& filename,
                           const QString& localFile, int major, int minor, int release, int build) {
    return {{"index", QString::number(index)},
            {"tname", name},
            {"mnem", "main"},
            {"major", QString::number(major)},
            {"minor", QString::number(minor)},
            {"release", QString::number(release)},
            {"build", QString::number(build)},
            {"file", fileUrl},
            {"filename", filename},
            {"filesize", "2048"},
            {"params", "/S"},
            {"isDefault", "true"},
            {"text", ""},
            {"action", "0"},
            {"localFile", localFile}};
}

// Changes the first match in place, keeping its position in the written element; an unknown name
// is appended at the end.
void SetAttribute(Attributes& a, const QString& name, const QString& value) {
    for (auto& [k, v] : a)
        if (k == name) {
            v = value;
            return;
        }
    a.emplace_back(name, value);
}

// Drops all entries of that name; a name that is not there leaves the list as it was.
void RemoveAttribute(Attributes& a, const QString& name) {
    std::erase_if(a, [&](const auto& kv) { return kv.first == name; });
}

TestSigningKey::TestSigningKey() {
    // sodium_init returns 1 when the library is already set up, so only a negative result is a
    // failure and several keys can be made in one process.
    if (sodium_init() < 0) throw std::runtime_error("libsodium");
    // libsodium writes straight into these buffers, so they need their full size first. The pair
    // is random: a signature verifies only with the PublicKey of the same object.
    PublicKey.resize(crypto_sign_PUBLICKEYBYTES);
    SecretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(PublicKey.data()),
                        reinterpret_cast<unsigned char*>(SecretKey.data()));
}

QString TestSigningKey::Sign(const QByteArray& data) const {
    QByteArray sig(crypto_sign_BYTES, '\0');
    // The length output may be null because a detached Ed25519 signature has a fixed size,
    // crypto_sign_BYTES.
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(data.constData()),
                         static_cast<unsigned long long>(data.size()),
                         reinterpret_cast<const unsigned char*>(SecretKey.constData()));
    return QString::fromLatin1(sig.toBase64());
}

// Picks the signed fields out of the attributes and leaves the byte layout to TPackageStatement.
// For the defaults of TownPackage the version is "2009.7.15.10.30". A missing or non-numeric part
// counts as 0.
QByteArray PackageStatement(const Attributes& a, bool town, const QByteArray& fileBytes) {
    const auto get = [&](const char* name) {
        for (const auto& [k, v] : a)
            if (k == QLatin1String(name)) return v;
        return QString();
    };
    const QStringList fields = town ? QStringList{"year", "month", "day", "hour", "minute"}
                                    : QStringList{"major", "minor", "release", "build"};
    QStringList version;
    // The numbers as the update centre reads them: "07" is 7.
    for (const QString& f : fields)
        version << QString::number(get(f.toLatin1().constData()).trimmed().toInt());
    TPackageStatement s;
    s.kind = QString::fromLatin1(town ? kStatementTown : kStatementProgramm);
    s.index = get("index").toInt();
    s.version = version.join(u'.');
    s.filename = get("filename");
    s.params = get("params");
    // A town statement leaves localFile empty even if the attribute is set.
    s.localFile = town ? QString() : get("localFile");
    s.sha256 = QCryptographicHash::hash(fileBytes, QCryptographicHash::Sha256).toHex();
    return s.Bytes();
}

// Call it after the last change to a signed attribute, since the statement is a snapshot. Signing
// again replaces both values. URL, title and filesize are not part of the statement.
void SignPackage(Attributes& a, bool town, const QByteArray& fileBytes, const TestSigningKey& key) {
    const QByteArray statement = PackageStatement(a, town, fileBytes);
    SetAttribute(a, "edStatement", QString::fromLatin1(statement.toBase64()));
    // The signature covers the raw statement bytes, not their Base64 form stored in edStatement.
    SetAttribute(a, "edSignature", key.Sign(statement));
}

} // namespace townbuilder
