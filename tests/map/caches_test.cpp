// The map's pen and brush caches: hits, the last-hit shortcut, eviction of the
// least-used entry at 50, and full-key comparison behind the hash.
#include "map/draw_object.h"
#include "map/pen_brush_cache.h"

#include <gtest/gtest.h>

TEST(Caches, AttributeHashRotatesAndXors) {
    const uint8_t bytes[] = {1, 2};
    EXPECT_EQ(AttributeHash(bytes, 2), (1u << 5) ^ 2u);
    EXPECT_EQ(AttributeHash(bytes, 0), 0u);
}

TEST(Caches, SamePenTwiceHitsTheLastEntry) {
    TPenCache cache;
    const plat::TPen& pen = cache.GetCachedPen(plat::clRed, plat::psDash, 2.7f);
    EXPECT_EQ(pen.Color, plat::clRed);
    EXPECT_EQ(pen.Width, 2); // Trunc
    EXPECT_EQ(pen.Style, plat::psDash);
    EXPECT_EQ(pen.Mode, plat::pmCopy);
    cache.GetCachedPen(plat::clBlue, plat::psSolid, 1);
    EXPECT_EQ(cache.Entries().LastHit(), 1);
    cache.GetCachedPen(plat::clRed, plat::psDash, 2.7f);
    EXPECT_EQ(cache.Entries().LastHit(), 0);
    cache.GetCachedPen(plat::clRed, plat::psDash, 2.7f);
    EXPECT_EQ(cache.Entries().Count(), 2);
    EXPECT_EQ(cache.Entries().At(0).uses, 2);
    EXPECT_EQ(cache.Entries().At(1).uses, 0);
}

TEST(Caches, FiftyFirstPenReplacesTheLeastUsedLowestIndex) {
    TPenCache cache;
    for (int i = 0; i < 50; ++i)
        cache.GetCachedPen(i, plat::psSolid, 1);
    // Every entry used once more, except 7 and 20.
    for (int i = 0; i < 50; ++i)
        if (i != 7 && i != 20) cache.GetCachedPen(i, plat::psSolid, 1);
    ASSERT_EQ(cache.Entries().Count(), 50);
    const plat::TPen& pen = cache.GetCachedPen(1000, plat::psDot, 3);
    EXPECT_EQ(cache.Entries().Count(), 50);
    EXPECT_EQ(cache.Entries().LastHit(), 7);
    EXPECT_EQ(cache.Entries().At(7).key.Color, 1000);
    EXPECT_EQ(cache.Entries().At(7).uses, 0);
    EXPECT_EQ(pen.Color, 1000);
    EXPECT_EQ(pen.Width, 3);
    // The next new pen takes the other least-used entry: 7 now has 0 uses too, but
    // 20 also has 0 and 7 comes first.
    cache.GetCachedPen(2000, plat::psSolid, 1);
    EXPECT_EQ(cache.Entries().LastHit(), 7);
    cache.Clear();
    EXPECT_EQ(cache.Entries().Count(), 0);
    EXPECT_EQ(cache.Entries().LastHit(), -1);
}

TEST(Caches, CollidingBrushKeysGetTheirOwnBrushes) {
    struct Pair {
        plat::TColor a, b;
    };
    for (const Pair& p :
         {Pair{plat::RGB(200, 200, 200), plat::RGB(201, 232, 200)},
          Pair{plat::RGB(1, 0, 0), plat::RGB(0, 32, 0)}, Pair{plat::clWhite, plat::RGB(254, 223, 255)}}) {
        ASSERT_EQ((TBrushKey{p.a, 0}.Hash()), (TBrushKey{p.b, 0}.Hash()));
        TBrushCache cache;
        EXPECT_EQ(cache.GetCachedBrush(p.a, plat::bsSolid).Color, p.a);
        EXPECT_EQ(cache.GetCachedBrush(p.b, plat::bsSolid).Color, p.b);
        EXPECT_EQ(cache.GetCachedBrush(p.a, plat::bsSolid).Color, p.a);
        EXPECT_EQ(cache.Entries().Count(), 2);
    }
}

TEST(Caches, FontKeyHashesTheNamesUtf8BytesThenHeightAndStyle) {
    const QString names[] = {QString(), QStringLiteral("Arial Cyr"), QStringLiteral("Таймс"),
                             QStringLiteral("Font \u20AC"), QString::fromUcs4(U"Sym \U0001F600 x")};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const TGPFontKey key{name, 0x01020304, plat::fsBold};
        QByteArray bytes = name.toUtf8();
        bytes.append("\x04\x03\x02\x01", 4);
        bytes.append(char(plat::fsBold));
        EXPECT_EQ(key.Hash(), AttributeHash(bytes.constData(), size_t(bytes.size())));
    }
}
