// The back-end's shape operations in both variants: where they draw, with which
// pens and brushes, fill modes, smoothing, opacity and clipping.
#include "map/draw_object.h"

#include "drawing_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace drawing_test;
using plat::TColor;

namespace {

// One drawing target with a back-end on it.
struct Surface {
    // The clear pen leaves the brush as the only source of colour until a test sets a pen. Tests
    // change the pen and brush after SetCanvas, so the back-end has to use the canvas state as it
    // is at each drawing call.
    explicit Surface(bool gdiPlus, int smoothing = 3, int w = 100, int h = 100) : image(WhiteImage(w, h)) {
        draw.SetUseGDIPlus(gdiPlus);
        draw.SetSmoothingMode(smoothing);
        draw.SetCanvas(&canvas);
        canvas.Pen.Style = plat::psClear;
        canvas.Brush.Color = plat::clRed;
    }
    const QImage& Done() {
        canvas.End();
        return image;
    }
    // The canvas points at the image and the back-end at the canvas. Declaring them in this order
    // makes each target exist before its user and outlive it.
    QImage image;
    plat::Canvas canvas{&image};
    TDrawObject draw;
};

const std::vector<QPoint> kSquare{{10, 10}, {30, 10}, {30, 30}, {10, 30}};

struct Variant {
    const char* name;
    bool gdiPlus;
    int smoothing;
};
// Modes 1 and 3 leave edges hard in the GDI+ variant, so exact pixel boxes can be expected from
// all three rows.
const Variant kAliasedVariants[] = {{"GDI", false, 3}, {"GDI+ mode 3", true, 3}, {"GDI+ mode 1", true, 1}};

} // namespace

TEST(DrawObjectShapes, FilledPolygonExcludesRightAndBottomEdgeWhenAliased) {
    for (const Variant& v : kAliasedVariants) {
        SCOPED_TRACE(v.name);
        Surface s(v.gdiPlus, v.smoothing);
        s.draw.Polygon(kSquare);
        // The corners at 30 are not painted: the fill covers 10 to 29, which is 20 pixels each
        // way.
        EXPECT_EQ(BoxOfColor(s.Done(), Qt::red), QRect(QPoint(10, 10), QPoint(29, 29)));
    }
}

TEST(DrawObjectShapes, OpacityBlendsOnlyInTheGdiPlusVariant) {
    for (bool gdiPlus : {false, true}) {
        Surface s(gdiPlus);
        s.draw.Opacity = 128;
        s.draw.Polygon(kSquare);
        // Half-covered red over white leaves 255 - 128 = 127 in green and blue. Without GDI+ the
        // same setting has no effect and the red stays pure.
        const QRgb p = s.Done().pixel(20, 20);
        if (gdiPlus)
            EXPECT_TRUE(Near(p, QColor(255, 127, 127))) << std::hex << p;
        else
            EXPECT_EQ(p & 0xFFFFFF, 0xFF0000u);
    }
}

TEST(DrawObjectShapes, OnlySmoothingModesTwoAndFourAntialias) {
    // The slanted edges cross pixels partly, so antialiasing has to produce mixed colours along
    // them.
    const std::vector<QPoint> wedge{{10, 10}, {90, 30}, {10, 60}};
    for (int mode = 0; mode <= 4; ++mode) {
        SCOPED_TRACE(mode);
        Surface s(true, mode);
        s.draw.Polygon(wedge);
        const bool smooth = mode == 2 || mode == 4;
        // Hard edges give just red and white. A third colour can come only from blending at the
        // edges.
        EXPECT_EQ(DistinctColors(s.Done()) > 2, smooth);
    }
    // Mode 4 smooths in the GDI+ variant but must change nothing here.
    Surface gdi(false, 4);
    gdi.draw.Polygon(wedge);
    EXPECT_EQ(DistinctColors(gdi.Done()), 2u);
}

TEST(DrawObjectShapes, SmoothedOnePixelLineAtIntegerRowStaysOneRow) {
    Surface s(true, 4);
    s.canvas.Pen = plat::TPen{plat::clBlack, 1};
    const std::vector<QPoint> line{{10, 50}, {90, 50}};
    s.draw.Polyline(line);
    const QImage& img = s.Done();
    // An antialiased line centred on a pixel boundary would spread over two rows in grey. Full
    // black in row 50 and white on both sides show that the line is centred on the pixel row.
    EXPECT_EQ(img.pixel(50, 50) & 0xFFFFFF, 0u);
    EXPECT_EQ(img.pixel(50, 49) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(img.pixel(50, 51) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(DrawObjectShapes, GdiFillModeDecidesTheCentreOfACrossingPolygonGdiPlusAlwaysAlternates) {
    // A pentagram: its centre is enclosed twice.
    std::vector<QPoint> star;
    // Each step of 4/5 pi is 144 degrees, so the outline skips a corner every time and crosses
    // itself. It starts at the top, at (50,10).
    for (int i = 0; i < 5; ++i) {
        const double a = -M_PI / 2 + i * 4 * M_PI / 5;
        star.emplace_back(50 + static_cast<int>(std::lround(40 * std::cos(a))),
                          50 + static_cast<int>(std::lround(40 * std::sin(a))));
    }
    struct Row {
        bool gdiPlus;
        plat::TFillMode mode;
        bool centreFilled;
    };
    // The centre has winding number 2: alternate filling leaves it empty because 2 is even, and
    // winding filling paints it because 2 is not zero. The last row asks for winding and still
    // expects an empty centre.
    for (const Row& r :
         {Row{false, plat::TFillMode::Alternate, false}, Row{false, plat::TFillMode::Winding, true},
          Row{true, plat::TFillMode::Winding, false}}) {
        Surface s(r.gdiPlus);
        s.canvas.FillMode = r.mode;
        s.draw.Polygon(star);
        const QImage& img = s.Done();
        EXPECT_EQ((img.pixel(50, 52) & 0xFFFFFF) == 0xFF0000u, r.centreFilled) << r.gdiPlus;
        // The points of the star are enclosed once, so they are filled under either rule.
        EXPECT_EQ(img.pixel(50, 20) & 0xFFFFFF, 0xFF0000u); // a point of the star
    }
}

TEST(DrawObjectShapes, ClearPenDrawsNoOutlineAndClearBrushNoFill) {
    for (bool gdiPlus : {false, true}) {
        Surface s(gdiPlus);
        s.canvas.Pen = plat::TPen{plat::clBlue, 1, plat::psClear};
        s.draw.Polygon(kSquare);
        EXPECT_EQ(CountColor(s.Done(), Qt::blue), 0);

        // A second surface is needed because the first one already holds a filled square.
        Surface t(gdiPlus);
        t.canvas.Pen = plat::TPen{plat::clBlue, 1};
        t.canvas.Brush.Style = plat::bsClear;
        t.draw.Polygon(kSquare);
        const QImage& img = t.Done();
        EXPECT_EQ(img.pixel(20, 20) & 0xFFFFFF, 0xFFFFFFu);
        // (20,10) lies on the top edge, so the pen still draws while the clear brush leaves the
        // inside white.
        EXPECT_EQ(img.pixel(20, 10) & 0xFFFFFF, 0x0000FFu);
    }
}

TEST(DrawObjectShapes, CrossHatchLeavesBackgroundAndRepeatsEveryEightPixels) {
    for (bool gdiPlus : {false, true}) {
        Surface s(gdiPlus);
        s.canvas.Brush.Style = plat::bsCross;
        s.draw.Polygon(std::vector<QPoint>{{0, 0}, {80, 0}, {80, 80}, {0, 80}});
        const QImage& img = s.Done();
        // A row between the horizontal lines crosses only the vertical ones.
        std::vector<int> redColumns;
        // A row that lies on a horizontal hatch line is red throughout and gives 64 hits. The
        // search stops at the first row with exactly 64 / 8 = 8, and one period of 8 rows is
        // enough to find it.
        for (int y = 0; y < 8 && redColumns.size() != 8; ++y) {
            redColumns.clear();
            for (int x = 0; x < 64; ++x)
                if ((img.pixel(x, y) & 0xFFFFFF) == 0xFF0000u) redColumns.push_back(x);
        }
        ASSERT_EQ(redColumns.size(), 8u) << gdiPlus;
        for (size_t i = 1; i < redColumns.size(); ++i)
            EXPECT_EQ(redColumns[i] - redColumns[i - 1], 8);
        EXPECT_GT(CountColor(img, Qt::white), 80 * 80 / 2);
    }
}

TEST(DrawObjectShapes, PenWidthsCoverTheirRows) {
    for (bool gdiPlus : {false, true}) {
        for (int width : {1, 3, 5}) {
            Surface s(gdiPlus);
            s.canvas.Pen = plat::TPen{plat::clBlack, width};
            s.draw.Polyline(std::vector<QPoint>{{20, 50}, {80, 50}});
            const QRect box = BoxOfColor(s.Done(), Qt::black);
            // The height alone is compared, so the test fixes how many rows a pen covers but not
            // which ones.
            EXPECT_EQ(box.height(), width) << gdiPlus << " width " << width;
        }
    }
}

TEST(DrawObjectShapes, OnePixelGdiLineLeavesOutItsLastPixel) {
    Surface s(false);
    s.canvas.Pen = plat::TPen{plat::clBlack, 1};
    s.draw.Polyline(std::vector<QPoint>{{10, 50}, {40, 50}});
    // The line runs from 10 to 40, yet column 40 stays white and 39 is the last one painted.
    EXPECT_EQ(BoxOfColor(s.Done(), Qt::black), QRect(QPoint(10, 50), QPoint(39, 50)));
}

TEST(DrawObjectShapes, DashesFollowTheVariantsRules) {
    // Counts the changes between black and any other colour along one row. A single unbroken
    // stroke with background on both sides gives 2.
    auto runs = [](const QImage& img, int y) {
        int transitions = 0;
        for (int x = 1; x < img.width(); ++x)
            transitions += ((img.pixel(x, y) & 0xFFFFFF) == 0) != ((img.pixel(x - 1, y) & 0xFFFFFF) == 0);
        return transitions;
    };
    {
        Surface s(false, 3, 200, 20);
        s.canvas.Pen = plat::TPen{plat::clBlack, 1, plat::psDash};
        // The clear brush leaves the gaps showing the background; the last block of this test sets
        // a solid brush instead.
        s.canvas.Brush.Style = plat::bsClear;
        s.draw.Polyline(std::vector<QPoint>{{0, 10}, {192, 10}});
        const QImage& img = s.Done();
        EXPECT_EQ(img.pixel(17, 10) & 0xFFFFFF, 0u);
        EXPECT_EQ(img.pixel(18, 10) & 0xFFFFFF, 0xFFFFFFu); // dash 18, gap 6
        EXPECT_EQ(img.pixel(24, 10) & 0xFFFFFF, 0u);
    }
    {
        Surface s(false, 3, 200, 20);
        s.canvas.Pen = plat::TPen{plat::clBlack, 3, plat::psDash};
        // The line stops short of both image edges, so an unbroken stroke has a change at either
        // end and the count is 2 rather than less.
        s.draw.Polyline(std::vector<QPoint>{{5, 10}, {190, 10}});
        EXPECT_EQ(runs(s.Done(), 10), 2); // wide GDI pens draw solid
    }
    {
        Surface s(true, 3, 200, 20);
        s.canvas.Pen = plat::TPen{plat::clBlack, 3, plat::psDash};
        s.draw.Polyline(std::vector<QPoint>{{5, 10}, {185, 10}});
        // 180 / 12 gives 15 periods with about two changes each, so around 30; the limit of 20
        // leaves room for how the ends fall.
        EXPECT_GE(runs(s.Done(), 10), 20); // period 12 over 180 pixels
    }
    {
        // A solid brush paints the gaps of a 1-pixel GDI dash.
        Surface s(false, 3, 200, 20);
        s.canvas.Pen = plat::TPen{plat::clBlack, 1, plat::psDash};
        s.canvas.Brush = plat::TBrush{plat::clLime, plat::bsSolid};
        s.draw.Polyline(std::vector<QPoint>{{0, 10}, {192, 10}});
        // Column 20 is in the first gap, which runs from 18 to 23.
        EXPECT_EQ(s.Done().pixel(20, 10) & 0xFFFFFF, 0x00FF00u);
    }
}

TEST(DrawObjectShapes, SquareCapsExtendTheLineEnds) {
    for (int square : {0, 1}) {
        Surface s(true);
        s.draw.SquareCaps = square;
        s.canvas.Pen = plat::TPen{plat::clBlack, 9};
        s.draw.Polyline(std::vector<QPoint>{{30, 50}, {70, 50}});
        const QImage& img = s.Done();
        // The pen is 9 wide, so its rows are 46 to 54 and a cap reaches about 4.5 pixels before x
        // = 30. (26,46) is the corner of that cap, black only when the cap is square.
        EXPECT_EQ((img.pixel(26, 46) & 0xFFFFFF) == 0, square == 1);
        // On the axis the cap reaches this pixel with either setting, so the plain cap extends the
        // line too and just lacks the corners.
        EXPECT_EQ(img.pixel(26, 50) & 0xFFFFFF, 0u);
    }
}

TEST(DrawObjectShapes, GdiEllipseStaysInsideItsExclusiveBox) {
    Surface s(false);
    s.canvas.Pen = plat::TPen{plat::clBlack, 1};
    // The bounds at 31 are exclusive, so the last painted column and row are 30.
    s.draw.Ellipse(10, 10, 31, 31);
    EXPECT_EQ(BoxOfNonWhite(s.Done()), QRect(QPoint(10, 10), QPoint(30, 30)));
    Surface g(true);
    g.canvas.Pen = plat::TPen{plat::clBlack, 1};
    // GDI+ gets 30 for about the same extent that needs 31 above. The checks allow one pixel
    // because the curve's outermost pixels may fall on either side.
    g.draw.Ellipse(10, 10, 30, 30);
    const QRect box = BoxOfNonWhite(g.Done());
    EXPECT_NEAR(box.left(), 10, 1);
    EXPECT_NEAR(box.right(), 30, 1);
}

TEST(DrawObjectShapes, BezierCountsOtherThanOnePlusThreeNDrawNothing) {
    for (bool gdiPlus : {false, true}) {
        // A curve needs one starting point and three more per segment: 4 points make one segment
        // and 7 make two, while 5 leave one over and nothing at all may be drawn.
        for (int count : {4, 5, 7}) {
            Surface s(gdiPlus);
            s.canvas.Pen = plat::TPen{plat::clBlack, 1};
            std::vector<QPoint> pts;
            for (int i = 0; i < count; ++i)
                pts.emplace_back(10 + i * 10, i % 2 ? 20 : 60);
            s.draw.PolyBezier(pts);
            const bool drawn = CountColor(s.Done(), Qt::black) > 0;
            EXPECT_EQ(drawn, count != 5) << gdiPlus << " count " << count;
        }
    }
}

TEST(DrawObjectShapes, BezierFillIsClosedFilledAndStroked) {
    const std::vector<QPoint> lens{{10, 50}, {30, 10}, {70, 10}, {90, 50}};
    for (bool gdiPlus : {false, true}) {
        Surface s(gdiPlus);
        s.canvas.Pen = plat::TPen{plat::clBlue, 1};
        s.draw.PolyBezierFill(lens);
        const QImage& img = s.Done();
        // At its middle the curve peaks at y = (50 + 30 + 30 + 50) / 8 = 20, and the chord is at
        // 50, so (50,35) is well inside.
        EXPECT_EQ(img.pixel(50, 35) & 0xFFFFFF, 0xFF0000u) << gdiPlus;
        EXPECT_GT(CountColor(img, Qt::blue), 60) << gdiPlus; // curve and the closing chord
        // This point is on the straight line from the last point back to the first, which the
        // input does not contain; blue here means the figure was closed and stroked.
        EXPECT_EQ(img.pixel(50, 50) & 0xFFFFFF, 0x0000FFu) << gdiPlus;
    }
}

TEST(DrawObjectShapes, ClipRectangleIsRespected) {
    for (bool gdiPlus : {false, true}) {
        Surface s(gdiPlus);
        // The clip is set after the back-end received the canvas and still has to apply. Its right
        // edge 20 is exclusive, so the square keeps columns 10 to 19 and all its rows.
        s.canvas.SetClipRect(plat::Rect(0, 0, 20, 100));
        s.draw.Polygon(kSquare);
        EXPECT_EQ(BoxOfColor(s.Done(), Qt::red), QRect(QPoint(10, 10), QPoint(19, 29))) << gdiPlus;
    }
}

TEST(DrawObjectShapes, OutlinesBeyondFifteenThousandPointsAreDrawnWhole) {
    // A circle of 20,000 points; the points past 15,000 make its upper-right quarter.
    std::vector<QPoint> circle;
    for (int i = 0; i < 20000; ++i) {
        const double a = 2 * M_PI * i / 20000;
        circle.emplace_back(50 + static_cast<int>(std::lround(40 * std::cos(a))),
                            50 + static_cast<int>(std::lround(40 * std::sin(a))));
    }
    for (bool gdiPlus : {false, true}) {
        Surface s(gdiPlus);
        s.draw.Polygon(circle);
        const QImage& img = s.Done();
        // Point 15,000 is the top, (50,10). If the outline ended there, the closing line to
        // (90,50) would pass below (75,25) and leave that pixel white.
        EXPECT_EQ(img.pixel(75, 25) & 0xFFFFFF, 0xFF0000u) << gdiPlus;
        // The circle reaches from x = 10 to x = 90, and the right edge is not painted, which
        // leaves 80 columns.
        EXPECT_EQ(BoxOfColor(img, Qt::red).width(), 80) << gdiPlus;
    }
}

TEST(DrawObjectShapes, GdiPlusWithoutSurfaceDrawsNothingUntilACanvasIsSet) {
    QImage image = WhiteImage();
    plat::Canvas canvas(&image);
    canvas.Pen.Style = plat::psClear;
    canvas.Brush.Color = plat::clRed;
    TDrawObject draw;
    draw.SetUseGDIPlus(true);
    // No canvas has been set yet, so the polygon and the text have to be skipped without touching
    // any target.
    draw.Polygon(kSquare);
    draw.TextOut(10, 10, 0, QStringLiteral("x"), true);
    EXPECT_EQ(CountColor(image, Qt::red), 0);
    draw.SetCanvas(&canvas);
    draw.Polygon(kSquare);
    // A null canvas detaches the back-end. The next triangle would reach towards (90,90), so the
    // final box shows that only the square was drawn.
    draw.SetCanvas(nullptr);
    draw.Polygon(std::vector<QPoint>{{50, 50}, {90, 50}, {90, 90}});
    canvas.End();
    EXPECT_EQ(BoxOfColor(image, Qt::red), QRect(QPoint(10, 10), QPoint(29, 29)));
}

TEST(DrawObjectShapes, ColoursThatShareAHashNeverShareABrush) {
    // Brush keys RGB(200,200,200) and RGB(201,232,200) have the same hash.
    const TColor a = plat::RGB(200, 200, 200);
    const TColor b = plat::RGB(201, 232, 200);
    for (bool gdiPlus : {true}) {
        Surface s(gdiPlus);
        s.canvas.Brush.Color = a;
        s.draw.Polygon(kSquare);
        s.canvas.Brush.Color = b;
        s.draw.Polygon(std::vector<QPoint>{{50, 50}, {70, 50}, {70, 70}, {50, 70}});
        const QImage& img = s.Done();
        EXPECT_EQ(img.pixel(20, 20) & 0xFFFFFF, 0xC8C8C8u);
        EXPECT_EQ(img.pixel(60, 60) & 0xFFFFFF, 0xC9E8C8u);
        // Two entries mean that the cache compares the full key and does not treat an equal hash
        // as a match.
        EXPECT_EQ(s.draw.GPBrushCache().Count(), 2);
        // Confirms that the two colours really collide. If the hash function changes, this check
        // fails, and a new colliding pair is needed to keep the test meaningful.
        EXPECT_EQ(s.draw.GPBrushCache().At(0).hash, s.draw.GPBrushCache().At(1).hash);
    }
}

TEST(DrawObjectShapes, GdiPlusPenAndBrushCachesHitTheLastEntry) {
    Surface s(true);
    s.canvas.Pen = plat::TPen{plat::clBlack, 2};
    for (int i = 0; i < 3; ++i)
        s.draw.Polygon(kSquare);
    EXPECT_EQ(s.draw.GPPenCache().Count(), 1);
    // The first polygon creates the entry and the next two find it, so uses counts later hits and
    // not the creation.
    EXPECT_EQ(s.draw.GPPenCache().At(0).uses, 2);
    s.draw.Opacity = 100; // opacity is part of the key
    s.draw.Polygon(kSquare);
    EXPECT_EQ(s.draw.GPPenCache().Count(), 2);
    // The colour is unchanged, but the new opacity makes a second key for the brush as well as for
    // the pen.
    EXPECT_EQ(s.draw.GPBrushCache().Count(), 2);
}

TEST(DrawObjectShapes, GdiPlusCacheEntriesReusedInPlaceEqualFreshlyMadeOnes) {
    // More keys than entries, so later keys recolour and restyle evicted entries.
    Surface s(true);
    QImage pattern(8, 8, QImage::Format_RGB32);
    pattern.fill(Qt::blue);
    for (int i = 0; i < 160; ++i) {
        SCOPED_TRACE(i);
        // The colour differs for each i, so no pen key returns during the run. Widths go from 0 to
        // 3, including the zero width.
        s.canvas.Pen = plat::TPen{plat::RGB(i, 255 - i, i / 2), i % 4};
        s.canvas.Pen.Style = static_cast<plat::TPenStyle>(i % 5);
        s.canvas.Brush.Color = plat::RGB(255 - i, i, 7);
        // The hatch is tested first, so it wins when both conditions hold, as for i = 38, where 38
        // % 7 is 3 and 38 % 11 is 5.
        s.canvas.Brush.Style = i % 7 == 3 ? plat::bsCross : i % 11 == 5 ? plat::bsClear : plat::bsSolid;
        s.canvas.Brush.Bitmap = i % 13 == 6 ? pattern : QImage();
        s.draw.SquareCaps = i % 3 == 0 ? 1 : 0;
        // % and * have equal precedence and group from the left, so this is 255 for even i and 200
        // for odd i.
        s.draw.Opacity = uint8_t(255 - i % 2 * 55);
        s.draw.Polygon(kSquare);

        // A new back-end starts with empty caches, so its entry 0 is built from nothing and serves
        // as the reference for the reused entry.
        TDrawObject fresh;
        fresh.SetUseGDIPlus(true);
        fresh.SquareCaps = s.draw.SquareCaps;
        fresh.Opacity = s.draw.Opacity;
        // The picture does not matter here, only the cache entries that the call creates, so a
        // tiny target is enough.
        QImage scratch = WhiteImage(4, 4);
        plat::Canvas target(&scratch);
        target.Pen = s.canvas.Pen;
        target.Brush = s.canvas.Brush;
        fresh.SetCanvas(&target);
        fresh.Polygon(kSquare);
        target.End();
        const auto& pens = s.draw.GPPenCache();
        const auto& brushes = s.draw.GPBrushCache();
        // LastHit() gives the entry used by the latest polygon. Any setting left over from the
        // evicted key would make its value differ from the fresh one.
        EXPECT_EQ(brushes.At(brushes.LastHit()).value, fresh.GPBrushCache().At(0).value);
        EXPECT_EQ(pens.At(pens.LastHit()).value, fresh.GPPenCache().At(0).value);
    }
    // 160 different keys went in and 50 entries remain, so the caches are full and the later
    // passes did reuse entries.
    EXPECT_EQ(s.draw.GPPenCache().Count(), 50);
    EXPECT_EQ(s.draw.GPBrushCache().Count(), 50);
}
