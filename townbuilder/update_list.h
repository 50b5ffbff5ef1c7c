// Writes update lists as the edition's site serves them, and signed update
// packages under a test publisher key.
#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace townbuilder {

using Attributes = std::vector<std::pair<QString, QString>>;

struct UpdateListBuilder {
    QString Root = QStringLiteral("VELMORA");
    bool Cp1251 = false; // declare and write windows-1251 instead of UTF-8
    bool TownSection = true;
    bool ProgrammSection = true;
    std::vector<Attributes> Towns;     // one element "town" each, attributes in order
    std::vector<Attributes> Programms; // one element "prog" each
    int CommentBeforeTown = -1;        // a comment node before town n

    QByteArray Bytes() const;
};

// A complete town or program package with every attribute the list needs.
Attributes TownPackage(int index, const QString& name, const QString& fileUrl, const QString& filename);
Attributes ProgrammPackage(int index, const QString& name, const QString& fileUrl, const QString& filename,
                           const QString& localFile, int major, int minor, int release, int build);
void SetAttribute(Attributes& a, const QString& name, const QString& value);
void RemoveAttribute(Attributes& a, const QString& name);

// An Ed25519 key pair made by libsodium for tests.
struct TestSigningKey {
    QByteArray PublicKey;
    QByteArray SecretKey;
    TestSigningKey();
    // Base64 detached signature of data.
    QString Sign(const QByteArray& data) const;
};

// Signs the package for the file bytes as the publisher does: sets
// "edStatement" to its statement (kind, index, version, file name, params,
// localFile and digest, from the attributes as they stand) and "edSignature".
void SignPackage(Attributes& a, bool town, const QByteArray& fileBytes, const TestSigningKey& key);
// The statement bytes SignPackage signs.
QByteArray PackageStatement(const Attributes& a, bool town, const QByteArray& fileBytes);

} // namespace townbuilder
