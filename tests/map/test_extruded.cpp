// Buildings in the 3D view and house-number labels, in both back-end variants.
#include "painter_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace drawing_test;
using namespace painter_test;

namespace {

// kWall is three quarters of kFill in each channel (200 to 150, 100 to 75, 40 to 30), so the pixel
// counts can tell walls from roof. A new fill colour needs its wall colour worked out again.
const QColor kFill(200, 100, 40), kWall(150, 75, 30), kPen(0, 0, 0);

// The default minScale of 50 lies below the scale of 100 that most painters here use, so buildings
// stand up unless a test raises it.
void enable3D(TCartorix& map, int angle, float minScale = 50) {
    map.Options().View3D = true;
    map.Options().View3DAngle = angle;
    map.Options().MinScale3D = minScale;
}

// Without an outline unless a pen colour is given.
TZEVMapObjectMem building(TCartorix& map, const std::vector<TMapPoint>& points, float height,
                          std::optional<QColor> pen = std::nullopt, QColor brush = kFill) {
    // Without a pen the outline colour falls back to the brush and the style is set to clear, so
    // no third colour reaches the picture and walls and roof can be counted exactly.
    TZEVMapObjectMem o = shape(map, cPolygon, points, pen.value_or(brush), brush);
    o.PenStyle = pen ? plat::psSolid : plat::psClear;
    o.Height = height;
    return o;
}

TEST(Extruded, RoofShiftedByHeightInTheViewDirectionOverDarkerWalls) {
    struct Case {
        int angle;
        QPoint shift;
    };
    // The angle is in degrees, counter-clockwise, with screen y pointing down. For 80 degrees and
    // height 50: 50 * cos 80 = 8.7 gives 9, and 50 * sin 80 = 49.2 gives -49.
    const Case cases[] = {{0, {50, 0}}, {80, {9, -49}}, {90, {0, -50}}, {180, {-50, 0}}};
    for (const Variant& v : kVariants) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << v.name << " angle " << c.angle);
            Painter p(v.gdiPlus, 300, 300);
            enable3D(*p.map, c.angle);
            p.Paint(building(*p.map, rect(100, 120, 140, 160), 50));
            const QImage& img = p.Done();
            // The roof: the outline moved by the offset, drawn last, in the fill colour.
            const QRect roof = BoxOfColor(img, kFill);
            // The box is 40 pixels wide and not 41: without an outline the fill stops before the
            // right and bottom edges at 140 and 160.
            EXPECT_EQ(roof, QRect(QPoint(100, 120) + c.shift, QSize(40, 40)));
            // The walls fill the space between base and roof, a quarter darker.
            const QPoint base = QPoint(120, 140);
            // A fifth of the shift backwards from the centre is still outside the roof. At angle 0
            // that is (110, 140), while the roof starts at x = 150, so a wall must cover it.
            if (c.shift.x() != 0 || c.shift.y() != 0) {
                EXPECT_TRUE(Same(img.pixelColor(base - c.shift / 5), kWall) || Same(img.pixelColor(base), kWall));
                EXPECT_GT(CountColor(img, kWall), 0);
            }
            EXPECT_TRUE(Same(img.pixelColor(base + c.shift), kFill));
        }
    }
}

TEST(Extruded, WallColourIsRoundedPerChannel) {
    struct Case {
        int c, darker;
    };
    // Three quarters of a channel with halves going to the even number: 250 gives 187.5 and 188,
    // but 254 gives 190.5 and 190, and 38 gives 28.5 and 28. Rounding halves up would break the
    // 254 and 38 rows.
    const Case cases[] = {{250, 188}, {254, 190}, {38, 28}, {200, 150}, {2, 2}};
    for (const Case& c : cases) {
        Painter p(false, 300, 300);
        enable3D(*p.map, 0);
        const QColor fill(c.c, c.c, c.c);
        p.Paint(building(*p.map, rect(100, 120, 140, 160), 50, std::nullopt, fill));
        // With angle 0 and height 50 the roof begins at x = 150, so (110, 140) shows the left
        // wall, which spans x 100 to 150.
        EXPECT_TRUE(Same(p.At(110, 140), QColor(c.darker, c.darker, c.darker))) << c.c;
    }
}

TEST(Extruded, WallsDrawnFromFarToNearByTheDepthLine) {
    // Angle 0: the left wall (x 100..150) and the right wall (x 140..190) overlap
    // between 140 and 150; the right wall's outline runs along x = 140. With the
    // depth line far to the left the right wall is farther: drawn first, covered.
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        for (bool lineOnTheLeft : {true, false}) {
            Painter p(v.gdiPlus, 300, 300);
            enable3D(*p.map, 0);
            // The line is vertical and a billion units away, so the distances to walls 40 units
            // apart differ by just 40. A float steps by 64 at that size and would lose the
            // difference.
            const long double side = lineOnTheLeft ? -1.0e9L : 1.0e9L;
            p.map->DepthLine = {{{side, -1.0e9L}, {side, 1.0e9L}}};
            // The pen matters here: both walls have the same fill colour, so the outline is what
            // shows which of them was drawn last.
            p.Paint(building(*p.map, rect(100, 120, 140, 160), 50, kPen, kFill));
            const QColor onEdge = p.At(140, 140);
            if (lineOnTheLeft)
                EXPECT_TRUE(Same(onEdge, kWall)) << "the left wall is nearer and covers the right one's edge";
            else
                EXPECT_TRUE(Same(onEdge, kPen)) << "the right wall is nearer: its edge shows";
            // A rectangle has four walls, hence three neighbouring pairs. The depths must ascend
            // wherever the line lies; equal depths are accepted.
            for (int i = 0; i + 1 < 4; ++i)
                EXPECT_LE(p.map->WallBuffer[size_t(i)].Depth, p.map->WallBuffer[size_t(i) + 1].Depth);
        }
    }
}

TEST(Extruded, FlatWhenTooManyPointsBelowTheScaleOrWithoutHeight) {
    // Outlines along a straight top edge in 3-pixel steps, closed below.
    auto outline = [](int points) {
        // All but two points lie on the top edge. For 200 points the last of them is at x = 10 + 3
        // * 197 = 601, which fits the 700-pixel picture.
        std::vector<TMapPoint> pts;
        for (int i = 0; i < points - 2; ++i)
            pts.push_back({float(10 + 3 * i), 20});
        pts.push_back({float(10 + 3 * (points - 3)), 80});
        pts.push_back({10, 80});
        return pts;
    };
    struct Case {
        const char* name;
        int points;
        double scale;
        float height;
        bool walls;
    };
    // Neighbouring rows differ in one condition: 200 points still get walls and 201 do not, and a
    // scale equal to MinScale3D is enough.
    const Case cases[] = {
        {"200 points", 200, 100, 30, true},      {"201 points", 201, 100, 30, false},
        {"below MinScale3D", 20, 99, 30, false}, {"at MinScale3D", 20, 100, 30, true},
        {"no height", 20, 100, 0, false},
    };
    for (const Variant& v : kVariants) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << v.name << " " << c.name);
            Painter p(v.gdiPlus, 700, 200, c.scale);
            // At angle 90 a height of 30 lifts the roof from y 20..80 to -10..50, so the wall
            // colour shows between 50 and 80.
            enable3D(*p.map, 90, 100);
            p.Paint(building(*p.map, outline(c.points), c.height));
            EXPECT_EQ(CountColor(p.Done(), kWall) > 0, c.walls);
            // A flat building has its fill at world point (15, 50), scaled to the picture. With
            // walls this point lies on the roof's lower edge, so it is not tested there.
            EXPECT_TRUE(Same(p.At(15, 50 * c.scale / 100), kFill) || c.walls);
        }
    }
}

// White is chosen when all three channels are below 150; a single channel at 150 is enough for
// black. Brightness is not weighed, so even a pure blue of 150 gets black.
TEST(Extruded, ContrastColourThreshold) {
    EXPECT_EQ(TCartorix::ContrastColor(plat::RGB(149, 149, 149)), plat::clWhite);
    EXPECT_EQ(TCartorix::ContrastColor(plat::RGB(150, 0, 0)), plat::clBlack);
    EXPECT_EQ(TCartorix::ContrastColor(plat::RGB(0, 150, 0)), plat::clBlack);
    EXPECT_EQ(TCartorix::ContrastColor(plat::RGB(0, 0, 150)), plat::clBlack);
    EXPECT_EQ(TCartorix::ContrastColor(plat::RGB(30, 30, 120)), plat::clWhite);
}

// ---- House numbers ---------------------------------------------------------------

const QColor kDark(30, 30, 120), kLight(230, 230, 200);

// An empty second number leaves the second street of the address unset. Pen and brush share one
// colour, so a house without a label adds a single colour to the picture.
TZEVMapObjectMem house(TCartorix& map, const std::vector<TMapPoint>& points, const char* number,
                       const char* second = "", QColor brush = kDark, float height = 0) {
    TZEVMapObjectMem o = shape(map, cPolygon, points, brush, brush);
    o.Height = height;
    o.HasAddress = 1;
    o.Address = MakeShared<TAddressBlock>();
    o.Address->House = number;
    if (*second != 0) {
        o.Address->StreetCode2 = 3;
        o.Address->House2 = second;
    }
    return o;
}

// Bare labels: no box, no halo; a green map, so that white pixels are label pixels.
void numbers(Painter& p, double minScale = 50) {
    p.image.fill(QColor(0, 120, 0));
    TCartorix& map = *p.map;
    map.Options().mpNumberDom = true;
    map.Options().mpNumberDomFill = false;
    map.Options().mpNumberDomBorder = false;
    map.Options().MinScaleAddress = minScale;
}

// Measures from the edges in floating point because QRect::center() rounds to whole pixels. An
// empty box gives a point near the origin, so callers check isNull() first where a label must
// exist.
QPointF centreOf(const QRect& r) { return QPointF(r.left() + r.width() / 2.0, r.top() + r.height() / 2.0); }

TEST(HouseNumbers, CentredInContrastColourAndHiddenAtTheAddressScale) {
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        {
            Painter p(v.gdiPlus);
            numbers(p);
            p.Paint(house(*p.map, rect(40, 40, 160, 160), "12"));
            EXPECT_EQ(p.map->HouseText, "12");
            const QRect label = LightBox(p.Done());
            ASSERT_FALSE(label.isNull());
            // The box holds the ink of the digits and not the whole text cell, hence a tolerance
            // of some pixels around the house centre (100, 100).
            EXPECT_NEAR(centreOf(label).x(), 100, 3);
            EXPECT_NEAR(centreOf(label).y(), 100, 4);
            EXPECT_LT(label.height(), 15);
        }
        {
            Painter p(v.gdiPlus);
            numbers(p);
            p.Paint(house(*p.map, rect(40, 40, 160, 160), "7", "", kLight));
            // The green map (0, 120, 0) fails the test on green and the light brush fails on every
            // channel, so the pixels found belong to the label.
            const QRect dark = BoundingBox(
                p.Done(), [](QRgb c) { return qRed(c) < 80 && qGreen(c) < 80 && qBlue(c) < 80; });
            EXPECT_NEAR(centreOf(dark).x(), 100, 3) << "black on a light brush";
        }
        // The scale must be above MinScaleAddress, while MinScale3D already admits an equal scale.
        // Changing one comparison to match the other breaks a test.
        for (double minScale : {100.0, 99.0}) {
            Painter p(v.gdiPlus);
            numbers(p, minScale);
            p.Paint(house(*p.map, rect(40, 40, 160, 160), "12"));
            EXPECT_EQ(!LightBox(p.Done()).isNull(), minScale == 99.0) << "hidden at Scale == MinScaleAddress";
        }
        {
            Painter p(v.gdiPlus);
            numbers(p);
            p.map->Options().mpNumberDom = false;
            p.Paint(house(*p.map, rect(40, 40, 160, 160), "12"));
            // The two colours are the green map and the house; any label pixel would add a third.
            EXPECT_EQ(DistinctColors(p.Done()), 2u) << "numbers off";
        }
    }
}

TEST(HouseNumbers, SecondNumberAfterASlash) {
    Painter p(true);
    numbers(p);
    TZEVMapObjectMem o = house(*p.map, rect(40, 40, 160, 160), "12", "3");
    QString seen;
    // The handler receives the finished text by reference and just copies it, leaving the other
    // arguments as they came.
    p.map->OnPaintAddress = [&](const TZEVMapObjectMem&, bool&, int&, int&, TColor, TColor&, TColor&, TColor&,
                                int&, QString& text) { seen = text; };
    p.Paint(o);
    EXPECT_EQ(seen, "12/3");
    o.Address->StreetCode2 = -1;
    o.Address->House2 = "";
    p.Paint(o);
    EXPECT_EQ(seen, "12");
}

TEST(HouseNumbers, MovedInsideAnLShapedBuilding) {
    // The box centre (100, 100) lies in the notch. Grid points (100, 80) (row 3) and
    // (80, 100) (row 5) are both 20 away; the first found wins.
    const std::vector<TMapPoint> l{{50, 50}, {150, 50}, {150, 85}, {85, 85}, {85, 150}, {50, 150}};
    auto map = makeMap();
    TZEVMapObjectMem o = shape(*map, cPolygon, l, kDark, kDark);
    float x = 100, y = 100;
    map->PlaceLabelInPolygon(o, x, y);
    EXPECT_FLOAT_EQ(x, 100);
    EXPECT_FLOAT_EQ(y, 80);
    // Inside already: stays.
    x = 60;
    y = 140;
    map->PlaceLabelInPolygon(o, x, y);
    EXPECT_FLOAT_EQ(x, 60);
    EXPECT_FLOAT_EQ(y, 140);

    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        Painter p(v.gdiPlus);
        numbers(p);
        p.Paint(house(*p.map, l, "5"));
        const QRect label = LightBox(p.Done());
        ASSERT_FALSE(label.isNull());
        EXPECT_NEAR(centreOf(label).x(), 100, 3);
        EXPECT_NEAR(centreOf(label).y(), 80, 4);
    }
}

TEST(HouseNumbers, LiftedOntoTheRoofIn3DOnlyAtOrAboveMinScale3D) {
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        double flatX = 0;
        {
            Painter p(v.gdiPlus, 300, 200);
            numbers(p);
            p.Paint(house(*p.map, rect(40, 40, 160, 160), "12", "", kDark, 0));
            // The flat position is measured and not assumed to be 100, since the ink of the digits
            // may sit slightly off centre in each back end.
            flatX = centreOf(LightBox(p.Done())).x();
        }
        for (float minScale : {100.0f, 101.0f}) {
            Painter p(v.gdiPlus, 300, 200);
            numbers(p);
            enable3D(*p.map, 0, minScale);
            p.Paint(house(*p.map, rect(40, 40, 160, 160), "12", "", kDark, 30));
            const QRect label = LightBox(p.Done());
            ASSERT_FALSE(label.isNull());
            // At scale 100 a MinScale3D of 100 raises the building and its label moves 30 pixels
            // right with the roof. At 101 the building is flat and the label must stay on it.
            EXPECT_NEAR(centreOf(label).x(), minScale == 100.0f ? flatX + 30 : flatX, 1);
        }
    }
}

TEST(HouseNumbers, FontHeightsFillAndHalo) {
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        Painter p(v.gdiPlus);
        numbers(p);
        p.map->Options().mpNumberDomSizeFont = 8;
        p.Paint(house(*p.map, rect(40, 40, 160, 160), "12"));
        // The same option value gives different font heights in the two back ends, so a change to
        // one must not be copied to the other.
        EXPECT_EQ(p.map->DrawObject().FontHeight, v.gdiPlus ? 13 : 15);
        EXPECT_EQ(p.map->DrawObject().FontStyle, 0);
        p.map->Options().mpNumberDomBold = true;
        p.Paint(house(*p.map, rect(40, 40, 160, 160), "12"));
        EXPECT_EQ(p.map->DrawObject().FontStyle, plat::fsBold);
    }
    const QColor border(255, 255, 0);
    struct Case {
        bool fill, halo;
        bool box, haloPixels;
    };
    // The first two values are the options, the last two what must show. With both options on the
    // halo wins and no box is drawn.
    const Case cases[] = {{true, false, true, false}, {false, true, false, true}, {true, true, false, true}};
    for (const Variant& v : kVariants) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << v.name << " fill " << c.fill << " halo " << c.halo);
            Painter p(v.gdiPlus);
            numbers(p);
            p.map->Options().mpNumberDomFill = c.fill;
            p.map->Options().mpNumberDomBorder = c.halo;
            p.map->Options().mpNumberDomBorderColor = tc(border);
            // A box in the colour of the small house stands out beyond it.
            p.Paint(house(*p.map, rect(97, 97, 103, 103), "12", "", kLight));
            // The limit on blue keeps out the light house, whose blue is 200. The width must
            // exceed 8 because the house itself is 6 pixels wide.
            const QRect yellow = BoundingBox(
                p.Done(), [](QRgb px) { return qRed(px) > 150 && qGreen(px) > 150 && qBlue(px) < 100; });
            EXPECT_EQ(!yellow.isNull() && yellow.width() > 8, c.haloPixels);
            const QRect light = BoxOfColor(p.Done(), kLight);
            EXPECT_EQ(light.width() > 8, c.box) << light.width();
        }
    }
}

} // namespace
