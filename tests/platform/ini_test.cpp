/*
 * Feeds the INI reader small byte strings, a temporary file and large generated inputs, then looks
 * values up by section and key. Each case parses first, with fromBytes for text in memory or load
 * for a path, and only reads the result afterwards. The lookups pass defaults that differ from the
 * stored values, so a default coming back shows that nothing usable was found. The cases share no
 * state.
 */
#include "platform/ini.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <utility>

namespace {

TEST(Ini, SectionsAndKeysIgnoreCaseAndValuesStayRaw) {
    // One input mixes CRLF and bare LF line ends, and repeats a key and a section in different
    // case.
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
    // Spaces around the key and value are dropped and the comma is the decimal mark.
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Afisha", "Size", 0), 1536.5);
    EXPECT_EQ(ini.ReadString("Afisha", "File", "-"), "upd/afisha,new.rar"); // no list
    EXPECT_EQ(ini.ReadString("Afisha", "Path", "-"), "C:\\towns\\x");     // no escapes
    EXPECT_EQ(ini.ReadString("Afisha", "Extra", "-"), "yes");             // a repeated section adds to it
    // A leading $ marks hexadecimal: $1F is 1 * 16 + 15 = 31.
    EXPECT_EQ(ini.ReadInteger("Nedv", "Ver", -1), 31);
    EXPECT_EQ(ini.ReadString("Nedv", "Name", "-"), QString::fromUtf8("Дом"));
    // Trailing letters spoil the whole number: 12abc gives the default, not 12.
    EXPECT_EQ(ini.ReadInteger("Nedv", "Bad", -1), -1);
    EXPECT_EQ(ini.ReadInteger("Nedv", "Missing", -1), -1);
    // A key ahead of the first header belongs to no section, not even one with an empty name.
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
    // Closing flushes the buffered text to disk, so load, which opens the path itself, sees it.
    f.close();
    EXPECT_EQ(plat::IniFile::load(dir.filePath("temp.upd")).ReadInteger("Afisha", "Ver", -1), 3);
}

// A hostile update site's INI of about 1 MiB: read at once (a hang guard only;
// the benchmark measures the time), with the first of equal keys still winning.
TEST(Ini, AFileOfAHundredThousandKeysOrSectionsReadsInOnePass) {
    QByteArray keys = "[Afisha]\r\nVer=6\r\n";
    QByteArray sections;
    for (int i = 0; i < 100000; ++i) {
        keys += "Key" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\r\n";
        sections += "[S" + QByteArray::number(i) + "]\r\nVer=" + QByteArray::number(i) + "\r\n";
    }
    // Both duplicates differ in case from the keys they repeat and come last, after 100000 others.
    keys += "KEY99999=again\r\nver=7\r\n";
    // Parsing runs on its own thread so that the wait below can give up. The lambda borrows both
    // byte arrays, which outlive it.
    auto reading = std::async(std::launch::async, [&] {
        return std::make_pair(plat::IniFile::fromBytes(keys), plat::IniFile::fromBytes(sections));
    });
    if (reading.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "still reading after 60 s";
        // Returning would hang here, because the future from std::async waits for its task when
        // destroyed.
        std::_Exit(1); // the reading thread cannot be stopped
    }
    const auto [manyKeys, manySections] = reading.get();
    EXPECT_EQ(manyKeys.ReadInteger("afisha", "ver", -1), 6);
    EXPECT_EQ(manyKeys.ReadString("AFISHA", "key99999", "-"), "99999");
    EXPECT_EQ(manyKeys.ReadString("Afisha", "Key100000", "-"), "-");
    EXPECT_TRUE(manySections.SectionExists("s99999"));
    EXPECT_EQ(manySections.ReadInteger("S54321", "Ver", -1), 54321);
    EXPECT_FALSE(manySections.SectionExists("S100000"));
}

// A "[" line that does not close opens no section; the keys after it stay
// where they were. A value that is no number gives the caller's default.
TEST(Ini, AnUnclosedSectionOpensNothingAndAnUnreadableFloatGivesTheDefault) {
    // All keys land in Afisha, so Ver=9 is a later duplicate and loses to 6.
    const plat::IniFile ini = plat::IniFile::fromBytes("[Afisha]\r\n"
                                                       "Ver=6\r\n"
                                                       "[Nedv\r\n"
                                                       "Ver=9\r\n"
                                                       "Size=x\r\n"
                                                       "[\r\n"
                                                       "Gap=1,5x\r\n"
                                                       "Empty=\r\n"
                                                       "Sign=-\r\n"
                                                       "Half=0,5\r\n");
    EXPECT_FALSE(ini.SectionExists("Nedv"));
    EXPECT_FALSE(ini.SectionExists("Nedv\r"));
    EXPECT_FALSE(ini.SectionExists(""));
    EXPECT_EQ(ini.ReadInteger("Nedv", "Ver", -1), -1);
    EXPECT_EQ(ini.ReadInteger("Afisha", "Ver", -1), 6);
    // Gap would read as 1.5 if a valid prefix were enough.
    const std::pair<const char*, double> floats[] = {{"Size", 7.25}, {"Gap", 7.25},     {"Empty", 7.25},
                                                     {"Sign", 7.25}, {"Missing", 7.25}, {"Half", 0.5}};
    for (const auto& [key, want] : floats)
        EXPECT_DOUBLE_EQ(ini.ReadFloat("Afisha", key, 7.25), want) << key;
}

} // namespace
