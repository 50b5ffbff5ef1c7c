// The engine's geometry helpers on tables of cases.
#include "map/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// Angles are in degrees, measured counter-clockwise as seen on a screen whose y grows downward, so
// the target (0, -5), straight up, gives 90 and (0, 5) gives 270.
TEST(Geometry, DirectionAngle) {
    struct Row {
        double x1, y1, x2, y2, angle;
    };
    for (const Row& r :
         {Row{0, 0, 0, -5, 90}, Row{0, 0, -5, 0, 180}, Row{0, 0, 5, 5, 315}, Row{0, 0, 0, 5, 270},
          Row{0, 0, 5, 0, 0}, Row{0, 0, 5, -5, 45}, Row{0, 0, -5, -5, 135}, Row{0, 0, -5, 5, 225}})
        EXPECT_NEAR(DirectionAngle(r.x1, r.y1, r.x2, r.y2), r.angle, 1e-9) << r.x2 << "," << r.y2;
}

TEST(Geometry, RotationIsCounterClockwiseOnScreen) {
    struct Row {
        float x, y, cx, cy, angle, rx, ry;
    };
    for (const Row& r :
         {Row{10, 0, 0, 0, 90, 0, -10}, Row{10, 0, 0, 0, 180, -10, 0}, Row{-10, 0, 0, 0, 90, 0, 10},
          Row{5, 15, 5, 5, 90, 15, 5}, Row{5, 5, 5, 5, 45, 5, 5}, Row{3, 4, 0, 0, 0, 3, 4}}) {
        float x = r.x, y = r.y;
        // The point is rotated in place, so the row's values are copied first and stay intact for
        // the failure messages.
        RotatePoint(x, y, r.cx, r.cy, r.angle);
        EXPECT_NEAR(x, r.rx, 1e-4) << r.x << "," << r.y << " by " << r.angle;
        EXPECT_NEAR(y, r.ry, 1e-4) << r.x << "," << r.y << " by " << r.angle;
    }
    int32_t ix = 50, iy = 0;
    // The integer form rounds its result: 50 * cos 80 = 8.68 gives 9, and -50 * sin 80 = -49.24
    // gives -49.
    RotatePointInt(ix, iy, 0, 0, 80); // the 3D roof offset of a 50-pixel height
    EXPECT_EQ(ix, 9);
    EXPECT_EQ(iy, -49);
    long double ex = 1e9L, ey = 0;
    RotatePointExt(ex, ey, 0, 0, 90);
    EXPECT_NEAR(static_cast<double>(ex), 0, 1e-3);
    EXPECT_NEAR(static_cast<double>(ey), -1e9, 1e-3);
}

// The distance is the triangle's height over the line, taken from Heron's area and rounded to a
// whole number. Rounding errors can make the product under the square root negative when the
// triangle is flat, and that must give 0, not NaN.
TEST(Geometry, HeronDistancesAreWholeAndNeverNaN) {
    EXPECT_EQ(DistanceToLine(0, 3, -10, 0, 10, 0), 3);
    EXPECT_EQ(DistanceToLine(0, 2.4L, -10, 0, 10, 0), 2);
    EXPECT_EQ(DistanceToLine(0, 2.6L, -10, 0, 10, 0), 3);
    EXPECT_EQ(DistanceToLine(7, 7, 3, 3, 3, 3), 6); // a zero base: about the distance to the point
    // Collinear points whose Heron product rounds below zero.
    for (int i = 1; i < 200; ++i) {
        // Each point lies on y = 2x + 0.1, the line through both given ends.
        const long double t = i * 0.731L;
        const long double d = DistanceToLine(t, 2 * t + 0.1L, 0, 0.1L, 1000, 2000.1L);
        EXPECT_FALSE(std::isnan(static_cast<double>(d)));
        EXPECT_EQ(d, 0);
    }
    EXPECT_FALSE(std::isnan(static_cast<double>(DistanceToLine(5, 5, 1, 1, 1, 1))));
    // Far lines keep their precision (the 3D depth line lies 1e9 away).
    EXPECT_EQ(DistanceToLine(1e9L + 17, 0, 0, -1e9L, 0, 1e9L), 1e9L + 17);
}

// With width 0 the limit lies between 0.4 and 0.6, so a hairline can still be hit. With width 4 it
// lies between 2 and 3. The tolerance also reaches past the segment's ends.
TEST(Geometry, PointNearSegment) {
    struct Row {
        float x, y, width;
        bool near;
    };
    // Segment (0,0)-(10,0).
    for (const Row& r :
         {Row{5, 0, 0, true}, Row{5, 0.4f, 0, true}, Row{5, 0.6f, 0, false}, Row{10.4f, 0, 0, true},
          Row{10.6f, 0, 0, false}, Row{5, 2, 4, true}, Row{5, 3, 4, false}, Row{-1.9f, 0, 4, true}})
        EXPECT_EQ(PointNearSegment(r.x, r.y, 0, 0, 10, 0, r.width), r.near)
            << r.x << "," << r.y << " w" << r.width;
    // Points on y = 3x, up to x = 36.63 and so short of the end at 40. Float rounding must not
    // push them off a zero-width line.
    for (int i = 1; i < 100; ++i) {
        const float t = i * 0.37f;
        EXPECT_TRUE(PointNearSegment(t, 3 * t, 0, 0, 40, 120, 0)) << t;
    }
}

TEST(Geometry, OutcodesAndRectangles) {
    // The bits are 1 for left, 2 for a y below the minimum, 4 for right and 8 for a y above the
    // maximum; a corner region adds two of them.
    EXPECT_EQ(PointOutcode(-1, 5, 0, 0, 10, 10), 1);
    EXPECT_EQ(PointOutcode(11, -1, 0, 0, 10, 10), 4 + 2);
    EXPECT_EQ(PointOutcode(5, 11, 0, 0, 10, 10), 8);
    EXPECT_TRUE(PointInRect(10, 0, 0, 0, 10, 10));
    EXPECT_FALSE(PointInRect(10.01f, 0, 0, 0, 10, 10));
    // The ends have outcodes 1 + 2 and 1 + 8. They share the left bit, so the segment cannot reach
    // the rectangle.
    EXPECT_FALSE(SegmentMayCrossRect(-5, -5, -1, 20, 0, 0, 10, 10));
    EXPECT_TRUE(SegmentMayCrossRect(-5, 5, 15, 5, 0, 0, 10, 10));
    EXPECT_TRUE(SegmentMayCrossRect(-5, 8, 8, -5, 0, 0, 10, 10)); // passes the trivial test
}

TEST(Geometry, SegmentIntersection) {
    // Nonzero starting values let the failed call below show that it writes zeros.
    float x = 1, y = 1;
    EXPECT_TRUE(SegmentIntersection(x, y, 0, 0, 10, 10, 0, 10, 10, 0));
    EXPECT_FLOAT_EQ(x, 5);
    EXPECT_FLOAT_EQ(y, 5);
    EXPECT_FALSE(SegmentIntersection(x, y, 0, 0, 10, 0, 10, 0, 10, 10)); // touching ends
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_FALSE(SegmentIntersection(x, y, 0, 0, 10, 0, 0, 1, 10, 1)); // parallel
    // The lines would meet at (5, 5), but the first segment ends at (4, 4).
    EXPECT_FALSE(SegmentIntersection(x, y, 0, 0, 4, 4, 0, 10, 10, 0)); // short of the crossing
}

TEST(Geometry, PointAlongSegmentUsesTheRoundedLength) {
    float x, y;
    // Halves round to the even number, and the step is divided by that length: 2.5 * 1 / 2 = 1.25.
    PointAlongSegment(x, y, 0, 0, 2.5f, 0, 1); // L = Round(2.5) = 2
    EXPECT_FLOAT_EQ(x, 1.25f);
    PointAlongSegment(x, y, 0, 0, 3.5f, 0, 2); // L = 4
    EXPECT_FLOAT_EQ(x, 1.75f);
    // A length of 0 yields the start point, whatever distance is asked for.
    PointAlongSegment(x, y, 1, 1, 1.2f, 1, 5); // L = 0
    EXPECT_FLOAT_EQ(x, 1);
    EXPECT_FLOAT_EQ(y, 1);
}

TEST(Geometry, FitGraphicRect) {
    plat::TRect dest;
    FitGraphicRect(plat::Rect(0, 0, 100, 50), QSize(10, 10), false, dest);
    EXPECT_EQ(dest, plat::Rect(45, 20, 55, 30));
    // Enlarging keeps the proportions: the smaller factor, 50 / 10 = 5, gives a centred 50 x 50
    // square.
    FitGraphicRect(plat::Rect(0, 0, 100, 50), QSize(10, 10), true, dest);
    EXPECT_EQ(dest, plat::Rect(25, 0, 75, 50));
    FitGraphicRect(plat::Rect(0, 0, 100, 50), QSize(200, 50), false, dest);
    EXPECT_EQ(dest, plat::Rect(0, 13, 100, 37)); // half height 25 div 2 = 12
    // An empty picture size returns the target rectangle unchanged.
    FitGraphicRect(plat::Rect(3, 4, 5, 6), QSize(), true, dest);
    EXPECT_EQ(dest, plat::Rect(3, 4, 5, 6));
}

TEST(Geometry, UnionMinMaxAndSort) {
    plat::TRect r{1, 1, 1, 1};
    UnionOfRects({}, r);
    EXPECT_EQ(r, plat::TRect{});
    const plat::TRect rects[] = {{10, 20, 30, 40}, {-5, 25, 12, 60}};
    UnionOfRects(rects, r);
    EXPECT_EQ(r, plat::Rect(-5, 20, 30, 60));

    float lo = 7, hi = 7;
    // Empty input leaves both outputs alone, unlike UnionOfRects, which resets its result.
    MinMaxOfSingles({}, lo, hi);
    EXPECT_EQ(lo, 7);
    const float values[] = {3, -2, 9.5f, 0};
    MinMaxOfSingles(values, lo, hi);
    EXPECT_EQ(lo, -2);
    EXPECT_EQ(hi, 9.5f);

    std::vector<int32_t> a{5, 3, 9, 1, 5, -7, 2, 8};
    // Both bounds are inclusive indexes, so the outer 5 and 8 keep their places.
    QuickSortIntegers(a, 1, 6); // only the middle part
    EXPECT_EQ(a, (std::vector<int32_t>{5, -7, 1, 2, 3, 5, 9, 8}));
    std::vector<int32_t> big(100000);
    // 7919 and 1000 share no factor, so each of the 1000 values occurs 100 times: a large sort
    // full of duplicates.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<int32_t>((i * 7919) % 1000);
    QuickSortIntegers(big, 0, static_cast<int32_t>(big.size()) - 1);
    EXPECT_TRUE(std::is_sorted(big.begin(), big.end()));
}

TEST(Geometry, BitmapInfoHeader) {
    // The 14-byte file header comes first; beyond the BM mark its fields stay zero.
    QByteArray bmp(14, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    // Bitmap fields are little-endian, so the lowest byte goes first.
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bmp.append(static_cast<char>(v >> (8 * i)));
    };
    auto put16 = [&](uint16_t v) {
        bmp.append(static_cast<char>(v));
        bmp.append(static_cast<char>(v >> 8));
    };
    put32(40);
    put32(32);
    // A negative height marks a top-down bitmap and must come back with its sign.
    put32(static_cast<uint32_t>(-16));
    put16(1);
    put16(8);
    // Of the last six header fields, the fifth is the number of colours used.
    for (int i = 0; i < 6; ++i)
        put32(i == 4 ? 256 : 0);
    put32(0x00FFFF00); // first colour
    TBitmapInfoHeader info;
    ASSERT_TRUE(ReadBitmapInfoHeader(bmp, info));
    EXPECT_EQ(info.biWidth, 32);
    EXPECT_EQ(info.biHeight, -16);
    EXPECT_EQ(info.biBitCount, 8);
    EXPECT_EQ(info.biClrUsed, 256u);
    EXPECT_EQ(info.firstColor[1], 0xFF);
    // 14 + 40 + 4 = 58 bytes are needed to include the first colour, so 57 must be refused.
    EXPECT_FALSE(ReadBitmapInfoHeader(bmp.left(57), info));
}
