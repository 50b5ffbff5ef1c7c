#include "platform/ini.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(Ini, SectionsAndKeysIgnoreCaseAndValuesStayRaw) {
    const plat::IniFile ini = plat::IniFile::fromBytes(
        "; a comment\r\n"
        "orphan=1\r\n"
        "[Afisha]\r\n"
        "Ver=12\r\n"
        "SIZE = 1536,5 \r\n"
        "File=upd/afisha,new.rar\r\n"
        "Path=C:\\towns\\x\r\n"
        "ver=99\r\n"
        "[nedv]\n"
        "Ver=$1F\n"
        "Name=\xc4\xee\xec\n" // "Дом" in code page 1251
        "Bad=12abc\n"
        "[AFISHA]\n"
        "Extra=yes\n");
    EXPECT_TRUE(ini.SectionExists("AFISHA"));
    EXPECT_FALSE(ini.SectionExists("TV"));
    EXPECT_EQ(ini.ReadInteger("afisha", "VER", -1), 12); // the first of two equal keys
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Afisha", "Size", 0), 1536.5);
    EXPECT_EQ(ini.ReadString("Afisha", "File", "-"), "upd/afisha,new.rar"); // no list
    EXPECT_EQ(ini.ReadString("Afisha", "Path", "-"), "C:\\towns\\x");     // no escapes
    EXPECT_EQ(ini.ReadString("Afisha", "Extra", "-"), "yes");             // a repeated section adds to it
    EXPECT_EQ(ini.ReadInteger("Nedv", "Ver", -1), 31);
    EXPECT_EQ(ini.ReadString("Nedv", "Name", "-"), QString::fromUtf8("Дом"));
    EXPECT_EQ(ini.ReadInteger("Nedv", "Bad", -1), -1);
    EXPECT_EQ(ini.ReadInteger("Nedv", "Missing", -1), -1);
    EXPECT_EQ(ini.ReadString("", "orphan", "-"), "-");
}

TEST(Ini, AnErrorPageOrMissingFileReadsAsEmpty) {
    const plat::IniFile page = plat::IniFile::fromBytes("<html><body>404 Not Found</body></html>");
    EXPECT_EQ(page.ReadInteger("Afisha", "Ver", -1), -1);
    QTemporaryDir dir;
    EXPECT_EQ(plat::IniFile::load(dir.filePath("none.upd")).ReadInteger("Afisha", "Ver", -1), -1);
    QFile f(dir.filePath("temp.upd"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Afisha]\nVer=3\n");
    f.close();
    EXPECT_EQ(plat::IniFile::load(dir.filePath("temp.upd")).ReadInteger("Afisha", "Ver", -1), 3);
}

} // namespace
