/*
 * Checks the arithmetic between world and screen coordinates, and the scale and zoom calls that
 * set it up. A screen position is (world - window origin) * Scale / 100, so at Scale 100 one unit
 * is one pixel. The first tests cover single points, arrays and polylines, including rounding,
 * clamping and the dropping of close points. The later ones change the scale or zoom to a
 * rectangle, to objects or to a point, then read back the scale, the origin and the view centre.
 * Most set the scale before the origin, because SetScale moves the origin to keep the centre.
 */
#include "map_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(ViewTransform, ScreenWorldExample) {
    auto map = makeMap(400, 300);
    map->SetScale(200);
    map->SetXWind(1000);
    float x = 50, y = 0;
    map->ScreenToWorld(x, y);
    // 50 pixels at 2 pixels per unit are 25 units, added to the origin 1000.
    EXPECT_FLOAT_EQ(x, 1025);
    x = 1025;
    map->WorldToScreen(x, y);
    EXPECT_FLOAT_EQ(x, 50);
}

TEST(ViewTransform, RoundTrips) {
    struct Case {
        double scale;
        float xw, yw, x, y;
    };
    const Case cases[] = {
        {100, 0, 0, 12.5f, -7.25f},  {200, 1000, -500, 1025, -480},   {3.7, -12345, 6789, 50000, 42},
        {12000, 77.5f, 88.25f, 77.6f, 88.3f}, {0.5, 1e5f, 2e5f, -3e5f, 4e5f},
    };
    for (const Case& c : cases) {
        auto map = makeMap(400, 300);
        map->SetScale(c.scale);
        map->SetXWind(c.xw);
        map->SetYWind(c.yw);
        float x = c.x, y = c.y;
        map->WorldToScreen(x, y);
        map->ScreenToWorld(x, y);
        // The tolerance grows with the coordinate and the origin, because float keeps only about
        // seven digits of their sum. The third case allows (50000 + 12345 + 1) * 1e-5, about 0.62,
        // while the first allows about 0.0001.
        const double tol = 1e-5 * (std::fabs(c.x) + std::fabs(c.xw) + 1);
        EXPECT_NEAR(x, c.x, tol) << c.scale;
        EXPECT_NEAR(y, c.y, 1e-5 * (std::fabs(c.y) + std::fabs(c.yw) + 1)) << c.scale;
    }
}

// ZoomFactor doubles 10 to 20 on the way to the screen but is not divided out on the way back, so
// with a factor other than 1 the two calls are not inverses.
TEST(ViewTransform, ZoomFactorOnlyScalesWorldToScreen) {
    auto map = makeMap(400, 300);
    map->ZoomFactor = 2.0f;
    float x = 10, y = 20;
    map->WorldToScreen(x, y);
    EXPECT_FLOAT_EQ(x, 20);
    EXPECT_FLOAT_EQ(y, 40);
    map->ScreenToWorld(x, y);
    EXPECT_FLOAT_EQ(x, 20);
    std::vector<QPoint> out(1);
    const TMapPoint p{10, 20};
    map->PointsToScreen(1, &p, out);
    EXPECT_EQ(out[0], QPoint(20, 40));
}

// Halves go to the even neighbour: 0.5 gives 0, 1.5 and 2.5 both give 2, and -1.5 gives -2.
// Rounding halves away from zero would turn 0.5 into 1 and 2.5 into 3.
TEST(ViewTransform, RoundingTiesToEven) {
    auto map = makeMap(400, 300);
    const std::vector<TMapPoint> pts{{0.5f, 1.5f}, {2.5f, -0.5f}, {-1.5f, 2.49f}};
    std::vector<QPoint> out(3);
    map->PointsToScreen(3, pts.data(), out);
    EXPECT_EQ(out[0], QPoint(0, 2));
    EXPECT_EQ(out[1], QPoint(2, 0));
    EXPECT_EQ(out[2], QPoint(-2, 2));
}

TEST(ViewTransform, ClampingVariantLimitsTo16000) {
    auto map = makeMap(400, 300);
    const TMapPoint far{20000, -20000};
    std::vector<QPoint> out(1);
    map->PointsToScreen(1, &far, out);
    EXPECT_EQ(out[0], QPoint(20000, -20000));
    float x = far.X, y = far.Y;
    map->WorldToScreen(x, y);
    EXPECT_FLOAT_EQ(x, 20000);

    map->ClampScreenCoordinates = true;
    map->PointsToScreen(1, &far, out);
    EXPECT_EQ(out[0], QPoint(16000, -16000));
    // WorldToScreen overwrites its arguments, so the world values are put back before the second
    // call.
    x = far.X, y = far.Y;
    map->WorldToScreen(x, y);
    EXPECT_FLOAT_EQ(x, 16000);
    EXPECT_FLOAT_EQ(y, -16000);
}

TEST(ViewTransform, DeepZoomNeitherOverflowsNorBendsVisibleLines) {
    auto map = makeMap(1920, 1080);
    map->SetScale(1e7); // 100000 pixels per world unit
    map->SetXWind(0);
    map->SetYWind(0);
    // Point 1 would land at x = 9e9, far beyond the int range. Cutting each axis off at that range
    // would put both at the same value and turn the slope of about 0.344 into 1.
    const std::vector<TMapPoint> pts{{0.005f, 0.005f}, {90000.f, 31000.f}, {-1e30f, 5.f}, {0.01f, 0.008f}};
    std::vector<QPoint> out(4);
    map->PointsToScreenNT(4, pts.data(), out);
    EXPECT_EQ(out[0], QPoint(500, 500));
    EXPECT_EQ(out[3], QPoint(1000, 800));
    for (const QPoint& p : out) {
        EXPECT_LE(std::abs(p.x()), int(TCartorix::kFarLimit) + 2000);
        EXPECT_LE(std::abs(p.y()), int(TCartorix::kFarLimit) + 2000);
    }
    // Where the true segment from point 0 to point 1 crosses the view's right edge.
    const double trueSlope = (31000.0 - 0.005) / (90000.0 - 0.005);
    // Point 1 may be pulled closer, but only along its line. The slope error times the view width
    // of 1920 is how far the line strays at the other side, which must stay below half a pixel.
    const double slope = double(out[1].y() - out[0].y()) / double(out[1].x() - out[0].x());
    EXPECT_LT(std::fabs((slope - trueSlope) * 1920), 0.5);
    // Point 2 must stay far to the left, and its direction as seen from the view centre (960, 540)
    // must stay level.
    EXPECT_LT(out[2].x(), -1000000);
    EXPECT_NEAR(double(out[2].y() - 540) / (out[2].x() - 960), 0.0, 1e-3);
    std::vector<QPoint> line(4);
    EXPECT_EQ(map->PolylineToScreenNT(4, pts.data(), line), 4);
}

TEST(ViewTransform, ConversionsStopAtOutputSize) {
    auto map = makeMap(400, 300);
    const std::vector<TMapPoint> pts(20, TMapPoint{1, 1});
    // The output size limits the work: of 20 points 3 are converted, and the vector does not grow.
    // The -9 filling shows that the last slot was really written.
    std::vector<QPoint> out(3, QPoint(-9, -9));
    map->PointsToScreen(20, pts.data(), out);
    EXPECT_EQ(out.size(), 3u);
    EXPECT_EQ(out[2], QPoint(1, 1));
    std::vector<QPoint> none;
    EXPECT_EQ(map->PolylineToScreen(20, pts.data(), none), 0);
}

TEST(ViewTransform, PolylineDropping) {
    struct Case {
        const char* name;
        bool clamping;
        std::vector<TMapPoint> points;
        std::vector<QPoint> expected;
    };
    // Twelve points are enough for the non-clamping variant to drop close ones. Point 4 at (31, 0)
    // is one pixel from (30, 0) and should vanish.
    std::vector<TMapPoint> twelve;
    for (int i = 0; i < 12; ++i) twelve.push_back({float(i * 10), 0});
    twelve[4] = {31, 0}; // horizontally next to point 3
    std::vector<QPoint> twelveOut;
    for (int i = 0; i < 12; ++i)
        if (i != 4) twelveOut.push_back(QPoint(i * 10, 0));
    std::vector<TMapPoint> lastNear = twelve;
    // Point 4 goes back to its regular place, so that only the last point is in question; being
    // last does not save it.
    lastNear[4] = {40, 0};
    lastNear[11] = {100, 1}; // within one pixel of point 10
    std::vector<QPoint> lastNearOut;
    for (int i = 0; i < 11; ++i) lastNearOut.push_back(QPoint(i * 10, 0));
    std::vector<TMapPoint> diagonal = lastNear;
    // One pixel off in both directions is no longer close, so (101, 1) stays after (100, 0).
    diagonal[11] = {101, 1};
    std::vector<QPoint> diagonalOut = lastNearOut;
    diagonalOut.push_back(QPoint(101, 1));

    // The clamping variant drops exact repeats only, and only in longer lines: 5 points keep them,
    // 6 do not. It compares the unclamped point with the last one stored, which is clamped. So
    // 20000 and 30000 both pass and are stored as 16000, and the two points at 16000 that follow
    // equal the stored one and go.
    const Case cases[] = {
        {"nt, 12 points, 3 and 4 adjacent", false, twelve, twelveOut},
        {"nt, last point within a pixel", false, lastNear, lastNearOut},
        {"nt, diagonal neighbour kept", false, diagonal, diagonalOut},
        {"nt, 10 points keep repeats", false, {{0, 0}, {0, 0}, {1, 0}, {1, 1}, {5, 5}, {5, 5}, {6, 5}, {7, 7}, {7, 7}, {8, 8}},
         {{0, 0}, {0, 0}, {1, 0}, {1, 1}, {5, 5}, {5, 5}, {6, 5}, {7, 7}, {7, 7}, {8, 8}}},
        {"9x, 5 points keep repeats and clamp", true, {{0, 0}, {0, 0}, {20000, 0}, {30000, 0}, {1, 1}},
         {{0, 0}, {0, 0}, {16000, 0}, {16000, 0}, {1, 1}}},
        {"9x, repeats dropped", true, {{0, 0}, {0, 0}, {1, 0}, {1, 0}, {1, 1}, {0.2f, 0.3f}, {0, 0}},
         {{0, 0}, {1, 0}, {1, 1}, {0, 0}}},
        {"9x, compared before clamping", true, {{0, 0}, {20000, 0}, {30000, 0}, {16000, 0}, {16000, 0}, {5, 5}},
         {{0, 0}, {16000, 0}, {16000, 0}, {5, 5}}},
    };
    for (const Case& c : cases) {
        auto map = makeMap(400, 300);
        map->ClampScreenCoordinates = c.clamping;
        std::vector<QPoint> out(c.points.size());
        // The return value is the number of points kept; entries of the buffer after it are not
        // part of the line.
        const int n = map->PolylineToScreen(int(c.points.size()), c.points.data(), out);
        out.resize(size_t(n));
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

// ---- Scale and zoom -------------------------------------------------------------

TEST(ViewScale, SetScaleKeepsTheCentre) {
    auto map = makeMap(400, 300);
    map->SetScale(200);
    EXPECT_FLOAT_EQ(map->ViewWidth(), 200);
    EXPECT_FLOAT_EQ(map->ViewHeight(), 150);
    // The centre at Scale 100 is (200, 150). The view shrinks to 200 x 150 units, so the origin
    // becomes 200 - 100 and 150 - 75.
    EXPECT_FLOAT_EQ(map->XWind(), 100);
    EXPECT_FLOAT_EQ(map->YWind(), 75);
    EXPECT_DOUBLE_EQ(map->ScaleFactor(), 2.0);
}

TEST(ViewScale, InvalidScalesAreIgnored) {
    const double bad[] = {0.0, -5.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (double v : bad) {
        auto map = makeMap(400, 300);
        map->SetScale(250);
        const float xw = map->XWind();
        int changes = 0;
        // The handler is attached after the valid change to 250, so it counts only what the bad
        // value causes.
        map->OnChangeScale = [&](QObject*) { ++changes; };
        map->SetScale(v);
        EXPECT_EQ(map->Scale(), 250) << v;
        EXPECT_EQ(map->XWind(), xw) << v;
        EXPECT_EQ(changes, 0) << v;
    }
}

TEST(ViewScale, BeforeChangeScaleMayReplaceTheValue) {
    auto map = makeMap(400, 300);
    // The hook gets the value by reference and may change it before it is applied.
    map->OnBeforeChangeScale = [](double& s) {
        if (s == 50000) s = 20000;
    };
    map->SetScale(50000);
    EXPECT_EQ(map->Scale(), 20000);
    EXPECT_DOUBLE_EQ(map->ScaleFactor(), 200);
}

TEST(ViewScale, ReentrantChangeScaleKeepsTheCentre) {
    auto map = makeMap(400, 300);
    map->SetXWind(1000);
    map->SetYWind(500);
    float cx = 0, cy = 0;
    map->ViewCentre(cx, cy);
    int depth = 0, maxDepth = 0;
    map->OnChangeScale = [&](QObject*) {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        // The nested call raises OnChangeScale again at depth 2, where 1000 is no longer above the
        // limit, so the recursion ends there. The outer call must not then restore a centre or
        // scale worked out for 5000.
        if (map->Scale() > 1000) map->SetScale(1000);
        --depth;
    };
    map->SetScale(5000);
    EXPECT_EQ(maxDepth, 2);
    EXPECT_EQ(map->Scale(), 1000);
    float x = 0, y = 0;
    map->ViewCentre(x, y);
    EXPECT_NEAR(x, cx, 1e-3);
    EXPECT_NEAR(y, cy, 1e-3);
    EXPECT_FLOAT_EQ(map->ViewWidth(), 40);
}

TEST(ViewZoom, ZoomToRect) {
    auto map = makeMap(200, 200);
    // The rectangle has no width, so only its height counts: 200 pixels over 100 units is Scale
    // 200.
    map->ZoomToRect(0, 0, 0, 100);
    EXPECT_EQ(map->Scale(), 200);
    float cx = 0, cy = 0;
    map->ViewCentre(cx, cy);
    EXPECT_NEAR(cx, 0, 1e-3);
    EXPECT_NEAR(cy, 50, 1e-3);

    map->ZoomToRect(300, 400, 100, 300); // corners in any order
    EXPECT_EQ(map->Scale(), 100);
    map->ViewCentre(cx, cy);
    EXPECT_NEAR(cx, 200, 1e-3);
    EXPECT_NEAR(cy, 350, 1e-3);
}

TEST(ViewZoom, EmptyControlGivesAPositiveScale) {
    // With a side of 0 pixels the fitted scale would be 0, which would make the origin infinite or
    // undefined. A positive scale and a finite origin must come out instead.
    for (QSize size : {QSize(0, 200), QSize(200, 0), QSize(0, 0)}) {
        auto map = makeMap(size.width(), size.height());
        map->ZoomToRect(0, 0, 50, 50);
        EXPECT_GT(map->Scale(), 0) << size.width() << "x" << size.height();
        EXPECT_TRUE(std::isfinite(map->XWind()));
        TZEVMapObjectMem o;
        o.Bounds = {TMapPoint{0, 0}, {40, 0}, {40, 40}, {0, 40}};
        map->Objects().push_back(o);
        map->ZoomToObjects({0}, -1);
        EXPECT_GT(map->Scale(), 0);
        EXPECT_TRUE(std::isfinite(map->YWind()));
    }
}

TEST(ViewZoom, ZoomToObjects) {
    auto map = makeMap(200, 200);
    TZEVMapObjectMem note;
    note.Kind = 7;
    note.Bounds = {TMapPoint{50, 60}, {50, 60}, {50, 60}, {50, 60}};
    TZEVMapObjectMem block;
    block.Bounds = {TMapPoint{100, 100}, {300, 100}, {300, 200}, {100, 200}};
    map->Objects().push_back(note);
    map->Objects().push_back(block);
    float cx = 0, cy = 0;

    // The four corners coincide, so there is no extent to fit; a scale of -1 asks for a fitted
    // one.
    map->ZoomToObjects({0}, -1);
    EXPECT_EQ(map->Scale(), 800); // ScaleFind caps the huge fitted scale
    map->ViewCentre(cx, cy);
    EXPECT_NEAR(cx, 50, 1e-3);
    EXPECT_NEAR(cy, 60, 1e-3);

    map->ZoomToObjects({1}, -1);
    EXPECT_EQ(map->Scale(), 100); // min(100 / (200 / 200), 100 / (100 / 200))
    map->ViewCentre(cx, cy);
    EXPECT_NEAR(cx, 200, 1e-3);
    EXPECT_NEAR(cy, 150, 1e-3);

    // Indexes 99 and -3 match no object and are skipped. The other two span 50..300 by 60..200,
    // whose centre is (175, 130), and the given scale of 150 is used instead of a fitted one.
    map->ZoomToObjects({0, 1, 99, -3}, 150);
    EXPECT_EQ(map->Scale(), 150);
    map->ViewCentre(cx, cy);
    EXPECT_NEAR(cx, 175, 1e-3);
    EXPECT_NEAR(cy, 130, 1e-3);

    const float xw = map->XWind();
    // When no index matches an object the call does nothing, not even apply the given scale.
    map->ZoomToObjects({}, 300);
    map->ZoomToObjects({42}, 300);
    EXPECT_EQ(map->Scale(), 150);
    EXPECT_EQ(map->XWind(), xw);
}

TEST(ViewZoom, ZoomAtPoint) {
    auto map = makeMap(400, 300);
    map->SetScale(200);
    map->SetXWind(0);
    map->SetYWind(0);
    float cx = 0, cy = 0;
    map->ViewCentre(cx, cy);
    // 30 pixels right of and 2 above the centre: a scroll up and right by (30, 2).
    map->ZoomAtPoint(cx + 15, cy - 1, 200);
    EXPECT_FLOAT_EQ(map->XWind(), 15);
    EXPECT_FLOAT_EQ(map->YWind(), -1);
    EXPECT_EQ(map->Scale(), 200);

    // Farther than the control's width: recentred at once.
    map->ZoomAtPoint(5000, 7000, 200);
    map->ViewCentre(cx, cy);
    EXPECT_NEAR(cx, 5000, 1e-2);
    EXPECT_NEAR(cy, 7000, 1e-2);

    // A new scale centres the point directly. The view is then 400 / 4 = 100 units wide, so the
    // origin is 10 - 50, which the refused calls below must leave in place.
    map->ZoomAtPoint(10, 20, 400);
    EXPECT_EQ(map->Scale(), 400);
    map->ViewCentre(cx, cy);
    EXPECT_NEAR(cx, 10, 1e-3);
    EXPECT_NEAR(cy, 20, 1e-3);

    for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        map->ZoomAtPoint(900, 900, bad);
        EXPECT_EQ(map->Scale(), 400);
        EXPECT_FLOAT_EQ(map->XWind(), 10 - 50);
    }
}

TEST(ViewZoom, ZoomAtPointDirections) {
    struct Case {
        float dx, dy; // pixels from the centre at Scale 100
    };
    const Case cases[] = {{-20, 0}, {0, -20}, {20, 0}, {0, 20}, {-20, -10}, {20, -10}, {20, 10}, {-20, 10}, {0.2f, 0.3f}};
    for (const Case& c : cases) {
        auto map = makeMap(400, 300);
        float cx = 0, cy = 0;
        map->ViewCentre(cx, cy);
        map->ZoomAtPoint(cx + c.dx, cy + c.dy, 100);
        // The last case is below half a pixel on both axes, so it rounds to no movement and the
        // origin stays at 0.
        const bool moves = std::fabs(c.dx) > 0.5f || std::fabs(c.dy) > 0.5f;
        EXPECT_FLOAT_EQ(map->XWind(), moves ? c.dx : 0) << c.dx << "," << c.dy;
        EXPECT_FLOAT_EQ(map->YWind(), moves ? c.dy : 0) << c.dx << "," << c.dy;
    }
}

TEST(ViewTransform, MouseWorld) {
    auto map = makeMap(400, 300);
    map->SetScale(200);
    map->SetXWind(1000);
    map->SetYWind(-40);
    map->LastMousePos = QPoint(50, 20);
    EXPECT_FLOAT_EQ(map->MouseWorldX(), 1025);
    EXPECT_FLOAT_EQ(map->MouseWorldY(), -30);
}

} // namespace
