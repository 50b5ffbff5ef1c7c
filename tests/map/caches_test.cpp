// The map's pen and brush caches: hits, the last-hit shortcut, eviction of the
// least-used entry at 50, and full-key comparison behind the hash.
#include "map/draw_object.h"
#include "map/pen_brush_cache.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

TEST(Caches, AttributeHashRotatesAndXors) {
    const struct {
        std::vector<uint8_t> bytes;
        uint32_t hash;
    } cases[] = {
        {{}, 0u},
        {{1, 2}, 0x22u},
        // Seven steps move the top bit round to bit 5: a rotation, not a shift.
        {{0x80, 0, 0, 0, 0, 0, 0}, 0x20u},
        // The byte is xored in: equal bits cancel.
        {{1, 0x20}, 0u},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0x318C6321u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AttributeHash(c.bytes.data(), c.bytes.size()), c.hash) << c.bytes.size();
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
    // Worked out by hand: the UTF-8 bytes, the height little-endian, the style byte.
    EXPECT_EQ((TGPFontKey{QStringLiteral("Таймс"), 12, plat::fsBold}.Hash()), 0x1997C09Du);
    EXPECT_EQ((TGPFontKey{QString::fromUcs4(U"Sym \U0001F600"), -7, 0}.Hash()), 0x02DC973Au);

    // Keys that differ in one character of any width, the height or the style get
    // hashes and cache entries of their own.
    const TGPFontKey keys[] = {
        {QStringLiteral("Arial"), 12, 0},          {QStringLiteral("Arial"), 13, 0},
        {QStringLiteral("Arial"), 12, plat::fsBold}, {QStringLiteral("Arial "), 12, 0},
        {QStringLiteral("Таймс"), 12, 0},          {QStringLiteral("Таймз"), 12, 0},
        {QStringLiteral("Font \u20AC"), 12, 0},    {QStringLiteral("Font \u20BD"), 12, 0},
        {QString::fromUcs4(U"\U0001F600"), 12, 0}, {QString::fromUcs4(U"\U0001F601"), 12, 0},
    };
    std::set<uint32_t> hashes;
    TAttributeCache<TGPFontKey, int> cache(32);
    int made = 0;
    for (const TGPFontKey& key : keys) {
        hashes.insert(key.Hash());
        cache.Lookup(key, [&](const TGPFontKey&) { return made++; });
    }
    EXPECT_EQ(hashes.size(), std::size(keys));
    EXPECT_EQ(cache.Count(), int(std::size(keys)));
    for (int i = int(std::size(keys)) - 1; i >= 0; --i)
        EXPECT_EQ(cache.Lookup(keys[i], [&](const TGPFontKey&) { return -1; }), i);
}
