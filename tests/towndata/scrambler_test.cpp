/*
 * Checks ScrambleText on bytes and on QString, against fixed results and by round trip. The last
 * argument gives the direction, false to scramble and true to restore, and the text is changed in
 * place, so each case keeps its expected value apart.
 */
#include "platform/cp1251.h"
#include "towndata/scrambler.h"

#include <gtest/gtest.h>

TEST(Scrambler, KnownVectors) {
    struct Row {
        const char* plain;
        QByteArray scrambled;
    } rows[] = {
        {"2009*7*Alpha*", QByteArray::fromHex("a19da5aa99a49fb2dbdddd d299")},
        {"123456789", QByteArray::fromHex("a09fa8a5a4a3aca9a8")},
        {"13", QByteArray::fromHex("a0a0")},
        {"", QByteArray()},
    };
    for (const Row& r : rows) {
        QByteArray s(r.plain);
        ScrambleText(s, kScrambleKey, false);
        EXPECT_EQ(s.toHex(), r.scrambled.toHex()) << r.plain;
        ScrambleText(s, kScrambleKey, true);
        EXPECT_EQ(s, QByteArray(r.plain));
    }
}

TEST(Scrambler, EveryByteRoundTripsAtEveryKeyPosition) {
    // Each offset moves the 256 values one place along the key, so every value meets four
    // successive positions.
    for (int offset = 0; offset < 4; ++offset) {
        QByteArray s(offset, 'x');
        for (int b = 0; b < 256; ++b) s.append(static_cast<char>(b));
        const QByteArray original = s;
        ScrambleText(s, kScrambleKey, false);
        EXPECT_EQ(s.size(), original.size());
        ScrambleText(s, kScrambleKey, true);
        EXPECT_EQ(s, original);
    }
}

TEST(Scrambler, FirstByteTakesTheSecondKeyCharacter) {
    // Zero bytes come out as the key characters themselves, which shows the order b, c, d and then
    // a again.
    QByteArray s(4, '\0');
    ScrambleText(s, "abcd", false);
    EXPECT_EQ(s, QByteArray("bcda"));
}

TEST(Scrambler, EmptyKeyLeavesTextAlone) {
    QByteArray s("abc");
    ScrambleText(s, "", false);
    EXPECT_EQ(s, QByteArray("abc"));
}

TEST(Scrambler, TextFormGoesThroughCp1251) {
    QString s = QString::fromUtf8("Город");
    ScrambleText(s, "qomu", false);
    QByteArray expected = plat::toCp1251(QString::fromUtf8("Город"));
    ScrambleText(expected, "qomu", false);
    EXPECT_EQ(plat::toCp1251(s), expected);
    ScrambleText(s, "qomu", true);
    EXPECT_EQ(s, QString::fromUtf8("Город"));
    // "13" scrambles to two no-break spaces: the form that must never be trimmed.
    QString id = "13";
    // The key character's code is added, starting from the second: 0x31 + 0x6F and 0x33 + 0x6D
    // both give 0xA0.
    ScrambleText(id, "qomu", false);
    EXPECT_EQ(id, QString::fromUtf8("\u00A0\u00A0"));
}
