// The object painter per kind, in both back-end variants: what lands on which
// pixels, in which pass, with which pen widths and colours.
#include "icons_support.h"
#include "map/icon_library.h"
#include "painter_support.h"

#include <QBuffer>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <cstdint>

using namespace drawing_test;
using namespace painter_test;

namespace {

// The colours are compared exactly in most tests. kWhite is also the colour of the untouched
// picture, so a white pixel usually means that nothing was drawn there.
const QColor kRed(255, 0, 0), kBlue(0, 0, 255), kGreen(0, 160, 0), kWhite(255, 255, 255), kBlack(0, 0, 0);

TEST(PainterPolygon, FillAndOutline) {
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        Painter p(v.gdiPlus);
        p.Paint(shape(*p.map, cPolygon, rect(20, 20, 80, 80), kRed, kBlue));
        EXPECT_TRUE(Same(p.At(50, 50), kBlue));
        // The outline is centred on the edge, so the edge pixels carry the pen colour although the
        // fill reaches up to them.
        EXPECT_TRUE(Same(p.At(20, 50), kRed));
        EXPECT_TRUE(Same(p.At(50, 20), kRed));
        EXPECT_TRUE(Same(p.At(10, 50), kWhite));
    }
}

TEST(PainterPolygon, TwoPassFlagDrawsWideOutlineFirstAndFillWithoutOutlineLater) {
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        Painter p(v.gdiPlus);
        // With the two-pass flag the outline grows from 2 to 2 + 2 = 4 pixels in pass 0. Centred
        // on y = 20 it reaches row 18, which the plain width of 2 would leave white.
        const TZEVMapObjectMem o = shape(*p.map, cPolygon, rect(20, 20, 80, 80), kRed, kBlue, 2, kFlagTwoPass);
        p.Paint(o, 0);
        EXPECT_TRUE(Same(p.At(50, 50), kWhite)) << "no fill in pass 0";
        EXPECT_EQ(p.canvas.Pen.Width, 4) << "width 2 plus 2";
        EXPECT_TRUE(Same(p.At(50, 20), kRed));
        EXPECT_TRUE(Same(p.At(50, 18), kRed));

        // A second painter starts from an empty picture; on the first one the outline of pass 0
        // would hide whether pass 1 draws one.
        Painter q(v.gdiPlus);
        q.Paint(o, 1);
        EXPECT_TRUE(Same(q.At(50, 50), kBlue));
        EXPECT_EQ(CountColor(q.Done(), kRed), 0) << "no outline in pass 1";
    }
}

TEST(PainterPolygon, OutlineLongerThanTheUsualBufferIsDrawnWhole) {
    // 20,000 points: the top edge in 4-pixel steps far beyond the view, then back
    // along the bottom. Cut at 15,000 points it would close along the top edge.
    std::vector<TMapPoint> pts;
    // The top edge runs from x = -40000 to 39988. Its 15,000th point is at 19996, still on y = 10,
    // so an outline cut there would enclose nothing and leave the middle white.
    for (int i = 0; i < 19998; ++i)
        pts.push_back({float(-40000 + 4 * i), 10});
    pts.push_back({float(-40000 + 4 * 19997), 190});
    pts.push_back({-40000, 190});
    ASSERT_EQ(pts.size(), 20000u);
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        Painter p(v.gdiPlus);
        TZEVMapObjectMem o = shape(*p.map, cPolygon, pts, kBlue, kBlue);
        p.Paint(o);
        EXPECT_TRUE(Same(p.At(100, 100), kBlue));
    }
}

TEST(PainterPolygon, ObjectAlphaBlendsOnlyOnTheGdiPlusPath) {
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        Painter p(v.gdiPlus);
        TZEVMapObjectMem o = shape(*p.map, cPolygon, rect(20, 20, 80, 80), kRed, kRed);
        // Red at alpha 128 over white keeps 127 of 255 in green and blue, hence (255, 127, 127).
        // The other back end ignores the object's alpha and paints full red.
        o.Alpha = 128;
        p.Paint(o);
        const QRgb c = p.Done().pixel(50, 50);
        if (v.gdiPlus)
            EXPECT_TRUE(Near(c, QColor(255, 127, 127))) << std::hex << c;
        else
            EXPECT_EQ(c & 0xFFFFFF, 0xFF0000u);
        // An opacity left at 128 would carry over to whatever is drawn next.
        EXPECT_EQ(p.map->DrawObject().Opacity, 255) << "restored after the object";
    }
}

TEST(PainterLine, WidthsInWorldUnitsWithCasing) {
    // Width 2 at ScaleFactor 1.5 with the two-pass flag: 6 px casing in the brush
    // colour in pass 0, 3 px core in the pen colour in pass 1.
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        Painter p(v.gdiPlus, 200, 200, 150);
        const TZEVMapObjectMem o =
            shape(*p.map, cLine, {{10, 40}, {120, 40}}, kRed, kBlue, 2, kFlagTwoPass);
        // At scale factor 1.5 the casing is (2 + 2) * 1.5 = 6 pixels and the core 2 * 1.5 = 3. The
        // casing must come first, or it would cover the core.
        p.Paint(o, 0);
        EXPECT_EQ(RunInColumn(p.Done(), 100, kBlue), 6);
        p.Paint(o, 1);
        EXPECT_EQ(RunInColumn(p.Done(), 100, kRed), 3);
        // The core hides 3 of the 6 casing pixels; the remaining 3 are counted over both sides
        // together.
        EXPECT_EQ(RunInColumn(p.Done(), 100, kBlue), 3) << "the casing shows on both sides";
    }
}

TEST(PainterLine, PenWidthTable) {
    struct Case {
        const char* name;
        uint8_t kind;
        float width;
        uint32_t flags;
        int pass;
        int expected;
    };
    // A stored width of exactly 0 gets a pen of 1, while 0.2 is rounded to 0. A Bezier of width 2
    // gets a core of 2 + 2 and a casing of 2 + 4.
    const Case cases[] = {
        {"plain line", cLine, 3, 0, 0, 3},
        {"tiny width rounds to 0", cLine, 0.2f, 0, 0, 0},
        {"zero width", cLine, 0, 0, 0, 1},
        {"zero width casing", cLine, 0, kFlagTwoPass, 0, 4},
        {"zero width core", cLine, 0, kFlagTwoPass, 1, 1},
        {"bezier casing", cBezier, 2, kFlagTwoPass, 0, 6},
        {"bezier core", cBezier, 2, kFlagTwoPass, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Painter p(false);
        // Four points serve every row: they form one cubic curve for the Bezier kind and a plain
        // polyline for the line kind.
        const TZEVMapObjectMem o =
            shape(*p.map, c.kind, {{10, 40}, {40, 40}, {70, 40}, {100, 40}}, kRed, kBlue, c.width, c.flags);
        p.Paint(o, c.pass);
        EXPECT_EQ(p.canvas.Pen.Width, c.expected);
    }
}

TEST(PainterLine, PixelLineModeDrawsNothingAndWalksPixelsOnlyWithAHandler) {
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        Painter p(v.gdiPlus);
        // The line starts 50 units left of the picture, so the walk below can show that clipping
        // happens before pixels are handed out.
        const TZEVMapObjectMem o = shape(*p.map, cLine, {{-50, 50}, {50, 50}}, kRed, kBlue, 3, kFlagPixelLine);
        int painted = 0;
        p.map->OnPaintObject = [&](const TZEVMapObjectMem&, const TZEVMapObjectMem&, uint8_t&, QPen&, QBrush&,
                                   bool) { ++painted; };
        p.Paint(o);
        // Without a pixel handler the object is left before the paint event is raised, so a paint
        // handler cannot count on seeing every object.
        EXPECT_EQ(painted, 0);
        EXPECT_EQ(CountColor(p.Done(), kRed), 0);

        std::vector<QPoint> pixels;
        p.map->OnPixelLineEvent = [&](const TZEVMapObjectMem&, int x, int y, int n, double, QPainter&) {
            // The index counts the pixels handed out, not the distance from the line's start: the
            // first visible pixel (0, 50) has index 0 although the line began at x = -50.
            EXPECT_EQ(n, int(pixels.size()));
            pixels.emplace_back(x, y);
        };
        p.Paint(o);
        EXPECT_EQ(painted, 1);
        ASSERT_EQ(pixels.size(), 50u) << "clipped at the left edge, end point excluded";
        EXPECT_EQ(pixels.front(), QPoint(0, 50));
        EXPECT_EQ(pixels.back(), QPoint(49, 50));
        // Even with a handler the painter puts down no pen colour of its own; what appears is up
        // to the handler.
        EXPECT_EQ(CountColor(p.Done(), kRed), 0);
    }
}

TEST(PainterLine, ClipScreenLineTable) {
    struct Case {
        int x1, y1, x2, y2;
        bool accepted;
        int ex1, ey1, ex2, ey2;
    };
    // The window runs from 0 to 100 with both ends included. In the accepted slanting row x + y
    // stays 30, so the line crosses the window at (0, 30) and (30, 0). These come back in
    // exchanged order, so a caller that needs the direction must not rely on which end is first.
    const Case cases[] = {
        {10, 10, 50, 50, true, 10, 10, 50, 50},
        {-10, 50, 50, 50, true, 0, 50, 50, 50},
        {50, 50, 150, 50, true, 100, 50, 50, 50}, // the ends are exchanged when the first is inside
        {-10, -10, -5, 50, false, 0, 0, 0, 0},
        {-20, 50, 50, -20, true, 30, 0, 0, 30},
        {120, 10, 150, 90, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The ends are passed by reference and overwritten, so the table's values are copied
        // first.
        int x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
        EXPECT_EQ(TCartorix::ClipScreenLine(x1, y1, x2, y2, 100, 100), c.accepted);
        // After a rejection the ends have no agreed value, and the zeros in those rows are not
        // compared.
        if (!c.accepted) continue;
        EXPECT_EQ(QPoint(x1, y1), QPoint(c.ex1, c.ey1));
        EXPECT_EQ(QPoint(x2, y2), QPoint(c.ex2, c.ey2));
    }
}

TEST(PainterLine, RailroadAlternatesBrushAndPenColours) {
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        Painter p(v.gdiPlus);
        // A green ground keeps the white dashes apart from the untouched white picture.
        p.Paint(shape(*p.map, cPolygon, rect(0, 0, 200, 200), kGreen, kGreen));
        TZEVMapObjectMem o = shape(*p.map, cLine, {{10, 50}, {190, 50}}, kRed, kWhite);
        // The railroad style comes from the handler through its reference argument; nothing in the
        // object itself asks for it.
        p.map->OnPaintPolyLineEvent = [](const TZEVMapObjectMem&, tZevLine& style, std::vector<QPoint>&) {
            style = zevLineRailRoad;
        };
        p.Paint(o);
        int red = 0, white = 0;
        // The 30 pixels at each end are left out. Of the 140 columns read, each colour needs more
        // than 20, so the test does not fix the dash length.
        for (int x = 30; x < 170; ++x) {
            const QColor c = p.At(x, 50);
            red += Same(c, kRed);
            white += Same(c, kWhite);
        }
        EXPECT_GT(red, 20);
        EXPECT_GT(white, 20);
        // A column may hit a dash of either colour, so red and white are added up: together they
        // must fill the 5 pixels of the outer line.
        for (int x : {60, 100, 140})
            EXPECT_EQ(RunInColumn(p.Done(), x, kRed) + RunInColumn(p.Done(), x, kWhite), 5)
                << "outer line 5 pixels wide at " << x;
    }
}

TEST(PainterText, SizeAngleHaloAndBox) {
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        // Builds a text object around encoded bytes: Count holds the payload's size and not a
        // number of points. The bounds are calculated last because they depend on the kind and the
        // payload.
        auto text = [](TCartorix& map, float size, int angle, uint32_t flags, uint8_t brushStyle) {
            TZEVMapObjectMem o;
            o.Kind = cText;
            o.Alpha = 255;
            o.PenColor = tc(kRed);
            o.BrushColor = tc(kBlue);
            o.BrushStyle = brushStyle;
            o.Flags = flags;
            o.Payload = MakeShared<TPayload>();
            o.Payload->Bytes = EncodeText({100, 100, angle, 0, size, QStringLiteral("HHH")});
            o.Count = int32_t(o.Payload->Bytes.size());
            map.CalcObjectBounds(o);
            return o;
        };
        {
            Painter p(v.gdiPlus);
            // At this scale 4.4 gives 4 pixels, below the limit of 5. The same painter draws both
            // sizes, and the first check proves the picture is still empty for the second.
            p.Paint(text(*p.map, 4.4f, 0, 0, plat::bsClear));
            EXPECT_EQ(BoxOfNonWhite(p.Done()), QRect()) << "4 px: not drawn";
            p.Paint(text(*p.map, 5, 0, 0, plat::bsClear));
            EXPECT_FALSE(BoxOfNonWhite(p.Done()).isNull()) << "5 px: drawn";
        }
        {
            Painter p(v.gdiPlus);
            p.Paint(text(*p.map, 20, 0, 0, plat::bsClear));
            const QRect flat = BoxOfColor(p.Done(), kRed);
            ASSERT_FALSE(flat.isNull());
            // The anchor (100, 100) is the top left corner of unturned text, so no glyph pixel
            // lies left of it or above it. With a clear brush and no flag the brush colour stays
            // unused.
            EXPECT_GE(flat.left(), 100);
            EXPECT_GE(flat.top(), 100);
            EXPECT_EQ(CountColor(p.Done(), kBlue), 0);
        }
        {
            Painter p(v.gdiPlus);
            // Angles are in tenths of a degree, so 900 is a quarter turn. The text then runs
            // upwards from the anchor, which makes its box taller than wide.
            p.Paint(text(*p.map, 20, 900, 0, plat::bsClear));
            const QRect turned = BoundingBox(p.Done(), [](QRgb c) { return (c & 0xFFFFFF) != 0xFFFFFF; });
            ASSERT_FALSE(turned.isNull());
            EXPECT_LT(turned.bottom(), 101) << "turned counter-clockwise: above the anchor";
            EXPECT_GE(turned.left(), 98);
            EXPECT_GT(turned.height(), turned.width());
        }
        {
            // The extreme stored angles turn like any other (a half turn's worth of tenths
            // away from INT_MIN) instead of overflowing when negated.
            for (const int angle : {INT32_MIN, INT32_MAX}) {
                Painter p(v.gdiPlus);
                p.Paint(text(*p.map, 20, angle, 0, plat::bsClear));
                EXPECT_FALSE(BoxOfNonWhite(p.Done()).isNull()) << angle;
            }
        }
        {
            Painter p(v.gdiPlus);
            // With a solid brush the flag decides what the brush colour is used for: a halo when
            // it is set, a filled box when it is not.
            p.Paint(text(*p.map, 20, 0, kFlagTwoPass, plat::bsSolid));
            // The limits are loose because glyph edges may be blended, but no pixel can pass both
            // tests.
            auto bluish = [](QRgb c) { return qBlue(c) > 200 && qRed(c) < 100 && qGreen(c) < 100; };
            auto reddish = [](QRgb c) { return qRed(c) > 200 && qBlue(c) < 100 && qGreen(c) < 100; };
            int blue = 0;
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 200; ++x)
                    blue += bluish(p.Done().pixel(x, y));
            EXPECT_GT(blue, 20) << "halo in the brush colour";
            const QRect halo = BoundingBox(p.Done(), bluish), glyphs = BoundingBox(p.Done(), reddish);
            ASSERT_FALSE(glyphs.isNull());
            // A halo may add at most 6 pixels to the width of the glyphs, about 3 on each side.
            EXPECT_LE(halo.width(), glyphs.width() + 6) << "a halo, no box";
        }
        {
            Painter p(v.gdiPlus);
            p.Paint(text(*p.map, 20, 0, 0, plat::bsSolid));
            const QRect box = BoxOfColor(p.Done(), kBlue);
            // The box must span more pixels than the letters cover, which a thin trace of blue
            // along the glyphs would not.
            EXPECT_GT(box.width() * box.height(), CountColor(p.Done(), kRed)) << "a filled box behind the text";
        }
    }
}

// A w x h BMP of one colour whose left half is the key colour.
QByteArray halfKeyedBmp(QColor color, QColor key, int w = 20, int h = 20) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x)
            image.setPixelColor(x, y, key);
    return townbuilder::bmp24Bytes(image);
}

// Takes the first four corners, so fewer than four would read past the end. Format 0 goes with BMP
// bytes and 1 with JPEG bytes. The block is stored before the bounds are calculated from the
// object.
TZEVMapObjectMem bitmapObject(TCartorix& map, uint8_t format, const QByteArray& image, bool transparent,
                              QColor key, const std::vector<TMapPoint>& corners) {
    TBitmapBlock block;
    for (size_t i = 0; i < 4; ++i)
        block.Corners[i] = corners[i];
    block.Format = format;
    block.Transparent = transparent ? 1 : 0;
    block.TransparentColor = tc(key);
    block.Image = image;
    TZEVMapObjectMem o;
    o.Kind = cBitmap;
    o.Alpha = 255;
    map.SetBitmapBlockOf(o, block);
    map.CalcObjectBounds(o);
    return o;
}

TEST(PainterBitmap, TransparentColourLeavesTheMapVisible) {
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        for (bool transparent : {true, false}) {
            SCOPED_TRACE(transparent);
            Painter p(v.gdiPlus);
            // The green ground is what must show through the keyed half. The picture covers x 20
            // to 60, so x = 30 falls in the keyed left half and x = 50 in the red one.
            p.Paint(shape(*p.map, cPolygon, rect(0, 0, 200, 200), kGreen, kGreen));
            p.Paint(bitmapObject(*p.map, 0, halfKeyedBmp(kRed, kBlue), transparent, kBlue,
                                 rect(20, 20, 60, 60)));
            EXPECT_TRUE(Same(p.At(50, 40), kRed));
            EXPECT_TRUE(Same(p.At(30, 40), transparent ? kGreen : kBlue));
        }
    }
}

TEST(PainterBitmap, JpegIsDrawnAtAnyScaleStep) {
    QImage picture(1000, 500, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 40));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // Writing fails where Qt has no JPEG support; the assertion stops the test here instead of
    // letting it continue with an empty picture.
    ASSERT_TRUE(QImageWriter(&buffer, "JPEG").write(picture));
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        // An eighth of the 1000-pixel picture is 125 wide, enough for 100 pixels but not for 180,
        // which needs a quarter, 250.
        for (float edge : {100.0f, 180.0f}) { // ratios 0.1 (an eighth) and 0.18 (a quarter)
            Painter p(v.gdiPlus);
            p.Paint(bitmapObject(*p.map, 1, jpeg, false, kWhite, rect(10, 10, 10 + edge, 10 + edge / 2)));
            // JPEG is lossy, so the colour may be off by a few steps per channel.
            EXPECT_TRUE(Near(p.Done().pixel(50, 30), QColor(200, 40, 40), 12));
            EXPECT_TRUE(Same(p.At(5, 5), kWhite));
        }
    }
}

TEST(PainterBitmap, MissingOrBrokenImageShowsThePlaceholderAndLaterObjectsStillDraw) {
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        // Both kinds of bad input are tried, no bytes at all and bytes that no decoder accepts.
        // Both must end in the placeholder.
        for (const QByteArray& bytes : {QByteArray(), QByteArray("not an image at all")}) {
            Painter p(v.gdiPlus);
            // On a white picture the placeholder's white lines could not be counted, hence the
            // green ground.
            p.Paint(shape(*p.map, cPolygon, rect(0, 0, 200, 200), kGreen, kGreen));
            p.Paint(bitmapObject(*p.map, 0, bytes, false, kWhite, rect(20, 20, 80, 80)));
            EXPECT_GT(CountColor(p.Done(), kWhite), 100) << "white dash-dot outline and diagonals";
            EXPECT_TRUE(Same(p.At(50, 50), kWhite)) << "the diagonals cross in the middle";
            p.Paint(shape(*p.map, cPolygon, rect(100, 100, 150, 150), kRed, kRed));
            EXPECT_TRUE(Same(p.At(120, 120), kRed));
        }
    }
}

TEST(PainterShapes, PixelBezierAndEllipse) {
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        Painter p(v.gdiPlus);
        // The radius belongs to the map and not to the object. Each point becomes its own disc of
        // 5 pixels, so (45, 30), 15 away from both centres, stays white.
        p.map->PixelRadius = 5;
        p.Paint(shape(*p.map, cPixel, {{30, 30}, {60, 30}}, kGreen, kGreen));
        EXPECT_TRUE(Same(p.At(30, 30), kGreen));
        EXPECT_TRUE(Same(p.At(60, 32), kGreen));
        EXPECT_TRUE(Same(p.At(45, 30), kWhite));

        // The control points lie on one line, so the curve is a straight stroke along y = 70 and
        // the pixel to test needs no calculation.
        p.Paint(shape(*p.map, cBezier, {{20, 70}, {50, 70}, {80, 70}, {110, 70}}, kRed, kWhite, 3));
        EXPECT_TRUE(Same(p.At(65, 70), kRed));
        EXPECT_TRUE(Same(p.At(65, 75), kWhite));

        // For this 160 x 80 ellipse the point (25, 105) is outside: (75 / 80)² + (35 / 40)² is
        // about 1.64, well above 1.
        p.Paint(shape(*p.map, cEllipse, rect(20, 100, 180, 180), kRed, kBlue));
        EXPECT_TRUE(Same(p.At(100, 140), kBlue));
        EXPECT_TRUE(Same(p.At(25, 105), kWhite)) << "the corners stay outside";
        EXPECT_TRUE(Same(p.At(100, 100), kRed)) << "touches the middle of the top side";

        // The curve does not reach its control points at x = 190. It bulges to (120 + 3 * 190 + 3
        // * 190 + 120) / 8 = 172.5, so (160, 35) is inside.
        p.Paint(shape(*p.map, cBezierFill, {{120, 20}, {190, 20}, {190, 60}, {120, 60}}, kRed, kGreen));
        EXPECT_TRUE(Same(p.At(160, 35), kGreen));
    }
}

TEST(PainterShapes, EllipseBezierPointsOfARectangle) {
    // Four cubic arcs that share their ends need 4 * 3 + 1 = 13 points. Indices 0, 3, 6, 9 and 12
    // lie on the ellipse, at the middles of the rectangle's sides, and the last repeats the first
    // to close it.
    std::array<TMapPoint, 13> pts;
    TCartorix::EllipseBezierPoints(pts, 0, 0, 40, 0, 40, 20, 0, 20);
    EXPECT_EQ(pts[0], (TMapPoint{0, 10}));
    EXPECT_EQ(pts[3], (TMapPoint{20, 0}));
    EXPECT_EQ(pts[6], (TMapPoint{40, 10}));
    EXPECT_EQ(pts[9], (TMapPoint{20, 20}));
    EXPECT_EQ(pts[12], pts[0]);
    // The factor is half of the usual circle constant 4/3 * (√2 - 1) because it is applied to the
    // whole side and not to the half axis. Here ka is about 11.05 and kb about 5.52.
    const float ka = 0.2761423749154f * 40, kb = 0.2761423749154f * 20;
    EXPECT_NEAR(pts[1].Y, 10 - kb, 1e-3);
    EXPECT_NEAR(pts[2].X, 20 - ka, 1e-3);
    EXPECT_NEAR(pts[4].X, 20 + ka, 1e-3);
    EXPECT_NEAR(pts[5].Y, 10 - kb, 1e-3);
    EXPECT_NEAR(pts[11].Y, 10 + kb, 1e-3);
}

TEST(PainterShapes, FlattenBezierSteps) {
    auto map = makeMap();
    const TMapPoint chain[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}};
    // The 6 is the index of the last point, so the seven points form two curves. A step of 0.25
    // gives four points for each plus the start: 1 + 2 * 4 = 9.
    map->FlattenBezier(chain, 6, 0.25);
    ASSERT_EQ(map->FlattenedPoints.size(), 9u);
    // Evenly spaced control points make x = 3t on the first curve, so the first step gives 0.75.
    // Index 4 is the joint at x = 3, listed once although both curves touch it.
    EXPECT_FLOAT_EQ(map->FlattenedPoints[1].X, 0.75f);
    EXPECT_FLOAT_EQ(map->FlattenedPoints[4].X, 3.0f);
    EXPECT_FLOAT_EQ(map->FlattenedPoints[8].X, 6.0f);
}

TEST(PainterShapes, PixelsReachingPastTheIntRangeDrawWithoutOverflow) {
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        Painter p(v.gdiPlus);
        // A circle from below INT_MIN to above INT_MAX: it covers the whole picture.
        p.map->PixelRadius = 3e9f;
        p.Paint(shape(*p.map, cPixel, {{100, 100}}, kGreen, kGreen));
        EXPECT_TRUE(Same(p.At(100, 100), kGreen));
        EXPECT_TRUE(Same(p.At(5, 190), kGreen));
        // One far out on one side only: nothing of it shows.
        Painter q(v.gdiPlus);
        // The disc reaches from 2.0e9 to 3.0e9: its left side fits an int and its right side does
        // not. Limiting the right side must not pull the disc into the picture.
        q.map->PixelRadius = 5e8f;
        q.Paint(shape(*q.map, cPixel, {{2.5e9f, 100}}, kGreen, kGreen));
        EXPECT_TRUE(Same(q.At(100, 100), kWhite));
        EXPECT_TRUE(Same(q.At(199, 100), kWhite));
    }
}

// The members are moved into the payload, and Count is their number. The group's bounds are
// calculated after that, from a filled payload.
TZEVMapObjectMem groupOf(TCartorix& map, std::vector<TZEVMapObjectMem> members) {
    TZEVMapObjectMem g;
    g.Kind = cGroup;
    g.Alpha = 255;
    g.Payload = MakeShared<TPayload>();
    g.Payload->EditMembers() = std::move(members);
    g.Count = int32_t(g.Payload->Members().size());
    map.CalcObjectBounds(g);
    return g;
}

TEST(PainterGroup, MembersTwoPassesWindowAndBlink) {
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        Painter p(v.gdiPlus);
        // The road lies outside the window set for the pass: its first pass is
        // skipped, its second (flag 2) is drawn without a window test.
        const TZEVMapObjectMem road = shape(*p.map, cLine, {{10, 150}, {190, 150}}, kRed, kBlue, 3, kFlagTwoPass);
        const TZEVMapObjectMem block = shape(*p.map, cPolygon, rect(20, 20, 80, 80), kRed, kGreen);
        // This square is 2 x 2 pixels. It lies inside the window, so its size is the reason it is
        // left out.
        const TZEVMapObjectMem speck = shape(*p.map, cPolygon, rect(85, 85, 87, 87), kRed, kRed);
        const TZEVMapObjectMem g = groupOf(*p.map, {block, road, speck});
        // The window covers 0 to 100 in both directions, while the road runs along y = 150.
        p.map->SetClipWindow(0, 0, 100, 100);
        const TZEVMapObjectMem* seenGroup = nullptr;
        p.map->OnPaintObject = [&](const TZEVMapObjectMem& group, const TZEVMapObjectMem&, uint8_t&, QPen&,
                                   QBrush&, bool) { seenGroup = &group; };
        p.Paint(g);
        // Compares addresses: the handler must get the very object passed to Paint, not a copy of
        // it.
        EXPECT_EQ(seenGroup, &g) << "members report their group";
        EXPECT_FALSE(p.map->InGroup);
        EXPECT_EQ(p.map->GroupObject, nullptr);
        EXPECT_TRUE(Same(p.At(50, 50), kGreen));
        EXPECT_TRUE(Same(p.At(100, 150), kRed)) << "pass 1 of the road";
        // A casing of 3 + 2 = 5 pixels would cover rows 148 to 152, while the core covers 149 to
        // 151. Row 148 therefore shows whether pass 0 was drawn.
        EXPECT_FALSE(Same(p.At(100, 148), kBlue)) << "no casing: pass 0 was out of the window";
        EXPECT_TRUE(Same(p.At(86, 86), kWhite)) << "too small to draw";

        Painter b(v.gdiPlus);
        // Both flags are set here and every channel is inverted: green (0, 160, 0) becomes (255,
        // 95, 255) and red becomes (0, 255, 255).
        b.map->BlinkPhase = true;
        b.map->Blinking = true;
        b.Paint(groupOf(*b.map, {block}));
        EXPECT_TRUE(Same(b.At(50, 50), QColor(255, 255 - 160, 255))) << "inverted fill";
        EXPECT_TRUE(Same(b.At(20, 50), QColor(0, 255, 255))) << "inverted outline";
    }
}

TEST(PainterGroup, NestedGroupLeavesTheOuterGroupsStateAlone) {
    Painter p(false);
    const TZEVMapObjectMem a = shape(*p.map, cPolygon, rect(20, 20, 60, 60), kRed, kGreen);
    const TZEVMapObjectMem b = shape(*p.map, cPolygon, rect(100, 100, 140, 140), kRed, kBlue);
    const TZEVMapObjectMem outer = groupOf(*p.map, {groupOf(*p.map, {a}), b});
    // Taken from the finished outer group, because groupOf stores its own copies and the handler
    // reports the addresses of those.
    const TZEVMapObjectMem& inner = outer.Payload->Members()[0];
    std::vector<std::pair<const TZEVMapObjectMem*, const TZEVMapObjectMem*>> seen;
    p.map->OnPaintObject = [&](const TZEVMapObjectMem& group, const TZEVMapObjectMem& obj, uint8_t&, QPen&,
                               QBrush&, bool) { seen.emplace_back(&group, &obj); };
    p.Paint(outer);
    // Both members, the one after the nested group too, report the outermost group.
    const std::vector<std::pair<const TZEVMapObjectMem*, const TZEVMapObjectMem*>> expected = {
        {&outer, &inner.Payload->Members()[0]}, {&outer, &outer.Payload->Members()[1]}};
    // The nested group itself raises no event, just the two polygons do. If leaving it reset the
    // group state, the second polygon would no longer report the outer group.
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(p.map->InGroup);
    EXPECT_EQ(p.map->GroupObject, nullptr);
    EXPECT_TRUE(Same(p.At(40, 40), kGreen));
    EXPECT_TRUE(Same(p.At(120, 120), kBlue));
}

TEST(PainterEvents, PaintObjectEventCanChangeAlphaAndIsSkippedForBlinkCopies) {
    // Uses the GDI+ variant, where the alpha set by the handler has an effect on the pixels.
    Painter p(true);
    int calls = 0;
    p.map->OnPaintObject = [&](const TZEVMapObjectMem&, const TZEVMapObjectMem&, uint8_t& alpha, QPen&,
                               QBrush&, bool) {
        ++calls;
        alpha = 0;
    };
    p.Paint(shape(*p.map, cPolygon, rect(20, 20, 80, 80), kRed, kRed));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(Same(p.At(50, 50), kWhite)) << "alpha 0 from the handler";
    // With Blinking set the handler is not called, so nothing lowers the alpha and the polygon
    // appears. BlinkPhase is not set here, and the colours stay as they are.
    p.map->Blinking = true;
    p.Paint(shape(*p.map, cPolygon, rect(20, 20, 80, 80), kRed, kRed));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(Same(p.At(50, 50), kRed));
}

// ---- Notes ----------------------------------------------------------------------

TZEVMapObjectMem note(TCartorix& map, float x, float y, const QString& library, const QString& picture) {
    TZEVMapObjectMem o;
    o.Kind = cZametka;
    o.Alpha = 255;
    o.Payload = MakeShared<TPayload>();
    o.Payload->Bytes = EncodeZametka({x, y, library, picture, QStringLiteral("a note")});
    o.Count = int32_t(o.Payload->Bytes.size());
    map.CalcObjectBounds(o);
    return o;
}

// The town's set: library "tar-vin" with an 8 x 8 green "F-1" whose top-left pixel is aqua (keyed).
struct TownIcons {
    // The library is first written as a file into the temporary folder and then read back by the
    // set, as a town's library file would be.
    TownIcons() {
        townbuilder::PictLib lib;
        lib.Name = "tar-vin";
        lib.Icons = {iconstest::icon("F-1", QColor(0, 160, 0))};
        set.AddLibraryFile(iconstest::write(dir, lib));
    }
    // Declared before the set so that it is destroyed after it: the folder with the library file
    // outlives the set that was filled from it.
    QTemporaryDir dir;
    TZevIcon set;
};

TEST(PainterNote, DrawsFromTheTownSetThenTheBuiltInSetElseTheErrorPicture) {
    TownIcons town;
    TZevIcon builtIn;
    LoadBuiltInIconLibrary(builtIn);
    const QImage five = builtIn.GetIconBitmap("Default", "5");
    ASSERT_EQ(five.size(), QSize(32, 32));
    // An opaque pixel of the built-in picture and one its colour key leaves open.
    QPoint opaque(-1, -1), open(-1, -1);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // White is left out because it could not be told from the empty picture. The first
            // match in reading order is kept.
            if (qAlpha(five.pixel(x, y)) == 255 && (five.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF && opaque.x() < 0)
                opaque = QPoint(x, y);
            // The picture may have no such pixel, so open may stay at (-1, -1); its check below is
            // skipped in that case.
            if (qAlpha(five.pixel(x, y)) == 0 && open.x() < 0) open = QPoint(x, y);
        }
    ASSERT_GE(opaque.x(), 0);

    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        for (bool attached : {true, false}) {
            SCOPED_TRACE(attached ? "town set attached" : "no set");
            Painter p(v.gdiPlus);
            if (attached) p.map->SetZevMapIcon(&town.set);
            // Town picture, centred on its anchor (8 x 8 -> left 46, top 46).
            p.Paint(note(*p.map, 50, 50, "TAR-VIN", "f-1"));
            // The note asks for "TAR-VIN" and "f-1" while the set holds "tar-vin" and "F-1", so
            // the names must match without regard to case. The picture covers 46 to 53 in both
            // directions.
            if (attached) {
                EXPECT_TRUE(Same(p.At(50, 50), QColor(0, 160, 0)));
                EXPECT_TRUE(Same(p.At(47, 47), QColor(0, 160, 0)));
                EXPECT_TRUE(Same(p.At(46, 46), kWhite)) << "the keyed pixel is not drawn";
                EXPECT_TRUE(Same(p.At(45, 50), kWhite));
            } else {
                // The error picture starts at 50 - 16 = 34, so y = 62 is near its bottom, still
                // inside the frames.
                EXPECT_TRUE(Same(p.At(50, 62), kRed)) << "the error picture";
            }
            // "Default" is not in the town's set: the built-in set answers.
            p.Paint(note(*p.map, 150, 150, "Default", "5"));
            // A 32 x 32 picture centred on 150 starts at 150 - 16 = 134, so a picture pixel lands
            // at 134 plus its own position.
            EXPECT_EQ(p.Done().pixel(134 + opaque.x(), 134 + opaque.y()) & 0xFFFFFF,
                      five.pixel(opaque) & 0xFFFFFF);
            if (open.x() >= 0) {
                EXPECT_TRUE(Same(p.At(134 + open.x(), 134 + open.y()), kWhite));
            }
            // Neither holds it: the red "Error!" square, 32 x 32 centred on the anchor.
            p.Paint(note(*p.map, 150, 50, "Default", "99"));
            EXPECT_TRUE(Same(p.At(134, 34), kWhite)) << "the white outer frame";
            EXPECT_TRUE(Same(p.At(135, 35), kBlack)) << "the black inner frame";
            EXPECT_TRUE(Same(p.At(165, 65), kWhite));
            EXPECT_TRUE(Same(p.At(164, 64), kBlack));
            EXPECT_TRUE(Same(p.At(137, 60), kRed));
            EXPECT_TRUE(Same(p.At(133, 50), kWhite));
            EXPECT_TRUE(Same(p.At(150, 67), kWhite));
        }
    }
}

TEST(PainterNote, ASetDestroyedBeforeItsMapLeavesTheMapDrawingFromItsBuiltInSet) {
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        Painter p(v.gdiPlus);
        // Held by pointer so that the set can be destroyed while the painter and its map live on.
        auto town = std::make_unique<TownIcons>();
        p.map->SetZevMapIcon(&town->set);
        p.Paint(note(*p.map, 50, 50, "tar-vin", "F-1"));
        EXPECT_TRUE(Same(p.At(50, 50), QColor(0, 160, 0)));
        town.reset();
        // The map must have dropped its pointer when the set went; otherwise the next note would
        // look up its picture in a destroyed object.
        EXPECT_EQ(p.map->ZevMapIcon(), nullptr);
        // The town's library went with its set: the error picture, drawn without touching the set.
        p.Paint(note(*p.map, 150, 50, "tar-vin", "F-1"));
        EXPECT_TRUE(Same(p.At(137, 60), kRed));
        p.Paint(note(*p.map, 150, 150, "Default", "5"));
        const QImage& done = p.Done();
        int drawn = 0;
        // Covers the 32 x 32 pixels of the picture around (150, 150). One pixel that is not white
        // proves that something was drawn.
        for (int y = 134; y < 166; ++y)
            for (int x = 134; x < 166; ++x) drawn += Same(done.pixelColor(x, y), kWhite) ? 0 : 1;
        EXPECT_GT(drawn, 0) << "the built-in set answers";
    }
}

TEST(PainterNote, ZoomFactorScalesThePictureAndChangedSetsAreSeen) {
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        Painter p(v.gdiPlus, 300, 300);
        p.map->ZoomFactor = 2;
        p.Paint(note(*p.map, 50, 50, "nowhere", "x"));
        const QRect error = BoxOfColor(p.Done(), kRed);
        // At zoom 2 the anchor is at pixel 100 and the picture is 64 wide, from 68 to 131. Two
        // frames of 2 pixels each leave red from 72 to 127. The GDI+ variant may differ by one
        // pixel.
        EXPECT_NEAR(error.left(), 100 - 32 + 4, v.gdiPlus ? 1 : 0);
        EXPECT_NEAR(error.right(), 100 + 31 - 4, v.gdiPlus ? 1 : 0);
        // Back to 1 before the next notes: at zoom 2 an anchor of 250 would land at 500, outside
        // the 300-pixel picture.
        p.map->ZoomFactor = 1;

        TownIcons town;
        p.map->SetZevMapIcon(&town.set);
        p.Paint(note(*p.map, 250, 250, "tar-vin", "F-1"));
        EXPECT_TRUE(Same(p.At(250, 250), QColor(0, 160, 0)));
        // The town's set is read again (a town activation): new pictures are drawn.
        townbuilder::PictLib lib;
        lib.Name = "tar-vin";
        lib.Icons = {iconstest::icon("F-1", QColor(0, 0, 200))};
        // The new picture takes over the same library and picture names while the map stays
        // attached to the same set. A map that kept the old picture by name would still draw
        // green.
        town.set.Clear();
        town.set.AddLibraryFile(iconstest::write(town.dir, lib, "other.lib"));
        p.Paint(note(*p.map, 250, 250, "tar-vin", "F-1"));
        EXPECT_TRUE(Same(p.At(250, 250), QColor(0, 0, 200)));
        // Detached by hand while the set still exists; town is declared after the painter and is
        // therefore destroyed before it.
        p.map->SetZevMapIcon(nullptr);
    }
}

} // namespace
