/*
 * Checks that BinWriter and BinReader agree on the byte layout, and that reading past the end
 * throws ShortRead without moving the position.
 */
#include "platform/binio.h"

#include <gtest/gtest.h>

using namespace plat;

TEST(BinIo, WriterAndReaderAgree) {
    BinWriter w;
    w.u8(0xFE).i16(-2).i32(-100000).u32(0xDEADBEEF).f32(1.25f).f64(-3.5).shortString("abc", 5).i64(-7);
    BinReader r(w.data());
    EXPECT_EQ(r.u8(), 0xFE);
    EXPECT_EQ(r.i16(), -2);
    EXPECT_EQ(r.i32(), -100000);
    EXPECT_EQ(r.u32(), 0xDEADBEEFu);
    EXPECT_FLOAT_EQ(r.f32(), 1.25f);
    EXPECT_DOUBLE_EQ(r.f64(), -3.5);
    // The capacity must match the writer's 5, not the text length, or the i64 after it would start
    // at the wrong byte.
    EXPECT_EQ(r.shortString(5), QByteArray("abc"));
    EXPECT_EQ(r.i64(), -7);
    EXPECT_TRUE(r.atEnd());
}

TEST(BinIo, LittleEndianLayout) {
    BinWriter w;
    w.u32(0x04030201);
    EXPECT_EQ(w.data(), QByteArray("\x01\x02\x03\x04", 4));
}

TEST(BinIo, ShortReadsThrowAndLeaveThePositionAlone) {
    const QByteArray data("\x01\x02\x03", 3);
    BinReader r(data);
    EXPECT_THROW(r.u32(), ShortRead);
    EXPECT_EQ(r.pos(), 0);
    // The failed u32 used up nothing, so this still reads the first two bytes.
    EXPECT_EQ(r.u16(), 0x0201);
    EXPECT_THROW(r.bytes(2), ShortRead);
    EXPECT_THROW(r.bytes(-1), ShortRead);
    EXPECT_THROW(r.skip(5), ShortRead);
    EXPECT_THROW(r.seek(4), ShortRead);
}

TEST(BinIo, ShortStringLengthOverCapacityIsClamped) {
    QByteArray data;
    data.append(char(200));
    data.append("abcd", 4);
    BinReader r(data);
    EXPECT_EQ(r.shortString(4), QByteArray("abcd"));
    EXPECT_TRUE(r.atEnd());
    // Three bytes hold the length and two of the four characters.
    BinReader tooShort(QByteArrayView(data).first(3));
    EXPECT_THROW(tooShort.shortString(4), ShortRead);
}
