/*
 * Checks both directions of the Windows-1251 conversion: each of the 256 bytes must survive
 * decoding and encoding, and a character outside the code page must come out as a question mark.
 */
#include "platform/cp1251.h"

#include <gtest/gtest.h>

using namespace plat;

TEST(Cp1251, EveryByteRoundTrips) {
    QByteArray all;
    for (int b = 0; b < 256; ++b) all.append(static_cast<char>(b));
    const QString text = fromCp1251(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(toCp1251(text), all);
}

TEST(Cp1251, KnownLetters) {
    // A round trip alone would pass for any one-to-one table, so these rows pin bytes to
    // particular characters.
    struct Row {
        unsigned char byte;
        char16_t unicode;
    } rows[] = {{0xC0, u'А'}, {0xFF, u'я'}, {0xA8, u'Ё'}, {0xB8, u'ё'}, {0xB9, u'№'},
                {0xA0, 0x00A0}, {0x88, 0x20AC}, {0x98, 0x0098}, {0x41, u'A'}};
    for (const Row& r : rows) {
        const QByteArray b(1, static_cast<char>(r.byte));
        EXPECT_EQ(fromCp1251(b), QString(QChar(r.unicode))) << int(r.byte);
        EXPECT_EQ(toCp1251(QString(QChar(r.unicode))), b) << int(r.byte);
    }
}

TEST(Cp1251, UnmappableBecomesQuestionMark) {
    EXPECT_EQ(toCp1251(QString::fromUtf8("a漢b")), QByteArray("a?b"));
    EXPECT_FALSE(representableInCp1251(QString::fromUtf8("漢")));
    EXPECT_TRUE(representableInCp1251(QString::fromUtf8("Город № 1")));
}
