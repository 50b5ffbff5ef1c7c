/*
 * Checks that text sealed with a key file opens again only with that same, unaltered file, and
 * that everything else yields an empty optional. Sealing creates the key file when it is missing;
 * opening never does. Each test keeps its keys in a temporary folder of its own.
 */
#include "platform/secret.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TEST(Secret, SealsAndOpensUnderTheUsersKey) {
    QTemporaryDir tmp;
    // The folder sub does not exist yet, so sealing has to create it along with the key.
    const QString key = tmp.filePath("sub/secret.key");
    const auto sealed = plat::protectSecret("пароль", key);
    ASSERT_TRUE(sealed.has_value());
    EXPECT_FALSE(sealed->contains("пароль"));
    EXPECT_NE(*sealed, *plat::protectSecret("пароль", key)); // a fresh nonce each time
    EXPECT_EQ(plat::unprotectSecret(*sealed, key), QString("пароль"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(key).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
}

TEST(Secret, RefusesWhatDoesNotOpen) {
    QTemporaryDir tmp;
    const QString key = tmp.filePath("secret.key");
    const QString other = tmp.filePath("other.key");
    const QString sealed = *plat::protectSecret("x", key);
    // Sealing something creates the other key, so the next check fails on a wrong key and not on a
    // missing one.
    ASSERT_TRUE(plat::protectSecret("y", other).has_value());
    EXPECT_FALSE(plat::unprotectSecret(sealed, other).has_value());
    QString altered = sealed;
    // Picks a letter that is sure to differ from the one already there.
    altered[10] = altered[10] == u'A' ? u'B' : u'A';
    EXPECT_FALSE(plat::unprotectSecret(altered, key).has_value());
    for (const char* text : {"", "short", "not base64 !", "\x01\x02"})
        EXPECT_FALSE(plat::unprotectSecret(text, key).has_value()) << text;

    const QString missing = tmp.filePath("missing.key");
    EXPECT_FALSE(plat::unprotectSecret(sealed, missing).has_value());
    EXPECT_FALSE(QFile::exists(missing));

    // Comes last because from here on the key is refused for sealing as well as for opening.
    ASSERT_EQ(::chmod(QFile::encodeName(key).constData(), 0644), 0);
    EXPECT_FALSE(plat::unprotectSecret(sealed, key).has_value()); // readable by others: not trusted
    EXPECT_FALSE(plat::protectSecret("x", key).has_value());
}

} // namespace
