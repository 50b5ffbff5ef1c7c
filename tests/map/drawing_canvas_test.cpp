// The GDI canvas beyond the back-end: exclusive rectangles, raster operations,
// LineDDA, paths and the base control's back buffer and keys.
#include "map/my_image.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"

#include "drawing_support.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace drawing_test;

TEST(DrawingCanvas, RectanglesExcludeRightAndBottom) {
    QImage image = WhiteImage();
    plat::Canvas canvas(&image);
    canvas.Pen = plat::TPen{plat::clBlack, 1};
    canvas.Brush = plat::TBrush{plat::clRed, plat::bsSolid};
    canvas.Rectangle(10, 10, 20, 20);
    canvas.Brush.Color = plat::clBlue;
    // The black pen is still set during this fill. The black box expected below covers only the
    // first rectangle, so FillRect must not draw an outline.
    canvas.FillRect(plat::Rect(40, 40, 50, 45));
    canvas.Pen.Style = plat::psClear;
    canvas.Brush.Color = plat::clLime;
    canvas.Rectangle(60, 60, 70, 70);
    canvas.End();
    EXPECT_EQ(BoxOfColor(image, Qt::black), QRect(QPoint(10, 10), QPoint(19, 19)));
    // The one-pixel outline takes columns and rows 10 and 19, which leaves 11 to 18 for the brush.
    EXPECT_EQ(BoxOfColor(image, Qt::red), QRect(QPoint(11, 11), QPoint(18, 18)));
    EXPECT_EQ(BoxOfColor(image, Qt::blue), QRect(40, 40, 10, 5));
    // Without a pen the figure is one pixel smaller.
    EXPECT_EQ(BoxOfColor(image, Qt::green), QRect(60, 60, 9, 9));
}

TEST(DrawingCanvas, ShapesAtExtremeCoordinatesDrawWhatIsOnTheImage) {
    // The span from lo to hi is 4294967295, which does not fit in an int, so a width computed as
    // right minus left in int would overflow.
    constexpr int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    const struct {
        const char* name;
        int x1, y1, x2, y2;
        bool coversTheImage;
    } boxes[] = {
        {"the whole int range", lo, lo, hi, hi, true},
        {"the whole int range, reversed", hi, hi, lo, lo, true},
        {"wide and flat", -2000000000, -10, 2000000000, 400, true},
        {"far out on one side", 2000000000, 2000000000, hi, hi, false},
        {"far out on the other", lo, lo, -2000000000, -2000000000, false},
    };
    using Draw = std::function<void(plat::Canvas&, int, int, int, int)>;
    const std::pair<const char*, Draw> shapes[] = {
        {"Ellipse", [](plat::Canvas& c, int a, int b, int x, int y) { c.Ellipse(a, b, x, y); }},
        {"Rectangle", [](plat::Canvas& c, int a, int b, int x, int y) { c.Rectangle(a, b, x, y); }},
        {"RoundRect", [](plat::Canvas& c, int a, int b, int x, int y) { c.RoundRect(a, b, x, y, 10, 10); }},
        {"FillRect", [](plat::Canvas& c, int a, int b, int x, int y) { c.FillRect(plat::Rect(a, b, x, y)); }},
    };
    // Each of the four shapes meets each of the five boxes on a fresh image, so paint from one
    // case cannot satisfy the next.
    for (const auto& [shape, draw] : shapes) {
        for (const auto& box : boxes) {
            SCOPED_TRACE(std::string(shape) + ": " + box.name);
            QImage image = WhiteImage();
            plat::Canvas canvas(&image);
            canvas.Pen = plat::TPen{plat::clBlack, 1};
            canvas.Brush = plat::TBrush{plat::clRed, plat::bsSolid};
            draw(canvas, box.x1, box.y1, box.x2, box.y2);
            canvas.End();
            // The centre is tested because the outlines of the covering boxes lie off the image,
            // so the pixel there shows the brush, or the white background when the box misses.
            EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2),
                      box.coversTheImage ? QColor(Qt::red) : QColor(Qt::white));
        }
    }
    // FrameRect draws the edges only: none of them lies on the image.
    QImage image = WhiteImage();
    plat::Canvas canvas(&image);
    canvas.Brush = plat::TBrush{plat::clRed, plat::bsSolid};
    canvas.FrameRect(plat::Rect(lo, lo, hi, hi));
    canvas.End();
    // A null QRect is the result when no pixel has the colour.
    EXPECT_EQ(BoxOfColor(image, Qt::red), QRect());
}

TEST(DrawingCanvas, XorPenDrawnTwiceRestoresThePicture) {
    QImage image = WhiteImage();
    // This pixel lies inside the rectangle drawn below, so it reveals whether the clear brush
    // leaves the interior alone.
    image.setPixel(30, 50, qRgb(10, 200, 30));
    const QImage before = image.copy();
    plat::Canvas canvas(&image);
    canvas.Pen = plat::TPen{plat::clWhite, 3, plat::psSolid, plat::pmXor};
    canvas.Brush.Style = plat::bsClear;
    canvas.Rectangle(20, 40, 60, 70);
    canvas.End();
    EXPECT_EQ(image.pixel(40, 40) & 0xFFFFFF, 0u); // white xor white
    EXPECT_EQ(image.pixel(30, 50), before.pixel(30, 50));
    // Drawing resumes on the same canvas after End(). The second pass turns black back to white on
    // the outline, since x xor w xor w gives x, and the whole image must match the copy.
    canvas.Rectangle(20, 40, 60, 70);
    canvas.End();
    EXPECT_EQ(image, before);
}

TEST(DrawingCanvas, LineDdaWalksToButExcludingTheEnd) {
    struct Row {
        QPoint a, b;
        size_t count;
    };
    // The expected count is the larger of the two distances: (0,0) to (6,3) gives 6 points, and
    // equal ends give none.
    for (const Row& r : {Row{{0, 0}, {5, 0}, 5}, Row{{0, 0}, {0, -3}, 3}, Row{{0, 0}, {4, 4}, 4},
                         Row{{2, 2}, {2, 2}, 0}, Row{{0, 0}, {6, 3}, 6}}) {
        std::vector<QPoint> pts;
        plat::LineDDA(r.a.x(), r.a.y(), r.b.x(), r.b.y(), [&](int x, int y) { pts.emplace_back(x, y); });
        ASSERT_EQ(pts.size(), r.count);
        // The row with equal ends yields an empty vector, on which front() would be undefined.
        if (!pts.empty()) {
            EXPECT_EQ(pts.front(), r.a);
        }
        // Neighbouring points may differ by at most one in x and in y, so the walk has no gaps but
        // may step diagonally. Starting at 1 also makes the loop skip an empty walk.
        for (size_t i = 1; i < pts.size(); ++i)
            EXPECT_LE(std::max(std::abs(pts[i].x() - pts[i - 1].x()), std::abs(pts[i].y() - pts[i - 1].y())),
                      1);
        for (const QPoint& p : pts)
            EXPECT_NE(p, r.b);
    }
}

TEST(DrawingCanvas, StrokeAndFillPathClosesOpenFigures) {
    QImage image = WhiteImage();
    plat::Canvas canvas(&image);
    canvas.Pen = plat::TPen{plat::clBlack, 1};
    canvas.Brush = plat::TBrush{plat::clRed, plat::bsSolid};
    canvas.BeginPath();
    const std::vector<QPoint> open{{10, 10}, {60, 10}, {60, 60}};
    canvas.Polyline(open);
    canvas.EndPath();
    canvas.StrokeAndFillPath();
    canvas.End();
    // The triangle lies where x is at least y, so (50,20) is inside it and takes the brush.
    EXPECT_EQ(image.pixel(50, 20) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(image.pixel(35, 35) & 0xFFFFFF, 0u); // the closing edge is stroked
}

TEST(DrawingCanvas, TransparentBitmapDrawnMasked) {
    QImage icon(4, 4, QImage::Format_RGB32);
    icon.fill(Qt::magenta);
    // The bottom-left pixel (0,3) stays magenta and so becomes the key. The blue pixel is the one
    // that must survive, landing at (3,3) once the offset of 2 is added.
    icon.setPixel(1, 1, qRgb(0, 0, 255));
    plat::Bitmap b(icon);
    b.Transparent = true; // the automatic colour: the bottom-left pixel
    QImage image = WhiteImage(10, 10);
    plat::Canvas canvas(&image);
    canvas.Draw(2, 2, b);
    canvas.End();
    EXPECT_EQ(CountColor(image, Qt::magenta), 0);
    EXPECT_EQ(image.pixel(3, 3) & 0xFFFFFF, 0x0000FFu);
}

TEST(DrawingCanvas, BitmapCanvasChangesReachTheKeyedCopy) {
    plat::Bitmap b(8, 8);
    b.Transparent = true;
    b.TransparentColor = plat::clWhite;
    // Alpha 0 here means that the new bitmap's pixels match the white key. This first call also
    // gives the bitmap the chance to keep a keyed copy before it is painted.
    EXPECT_EQ(qAlpha(b.Keyed().pixel(3, 3)), 0);
    plat::Canvas& c = b.GetCanvas();
    c.Brush = plat::TBrush{plat::clRed, plat::bsSolid};
    c.FillRect(plat::Rect(0, 0, 8, 8));
    // A keyed copy kept from the first call would still be transparent here. The comparison
    // includes alpha, as qRgb sets it to 255.
    EXPECT_EQ(b.Keyed().pixel(3, 3), qRgb(255, 0, 0));
}

namespace {

// Records the keys that reach keyPressEvent and does not pass them on to the base class.
class KeyProbe : public TMyImage {
public:
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent* e) override { keys.push_back(e->key()); }
};

} // namespace

TEST(DrawingCanvas, MyImageStartsAt305AndWantsEveryKey) {
    KeyProbe probe;
    EXPECT_EQ(probe.size(), QSize(305, 305));
    EXPECT_EQ(probe.focusPolicy(), Qt::StrongFocus);
    // With this attribute Qt does not erase the background before a paint event, so the control
    // has to cover its whole area itself.
    EXPECT_TRUE(probe.testAttribute(Qt::WA_OpaquePaintEvent));
    // Tab is the notable key: QWidget tries it as a focus change before calling keyPressEvent.
    for (int key : {int(Qt::Key_Tab), int(Qt::Key_Left), int(Qt::Key_A)}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier,
                        key == Qt::Key_A ? QStringLiteral("a") : QString());
        // sendEvent delivers synchronously, so the event can live on the stack and the key is
        // recorded before the next pass.
        QCoreApplication::sendEvent(&probe, &press);
    }
    EXPECT_EQ(probe.keys, (std::vector<int>{Qt::Key_Tab, Qt::Key_Left, Qt::Key_A}));
}

TEST(DrawingCanvas, BackBufferKeepsItsPixelsWhenResized) {
    TMyImage control;
    // This reference is taken before the resize and used after it, so it must stay valid and draw
    // on the resized picture.
    plat::Canvas& canvas = control.BackBufferCanvas();
    EXPECT_EQ(control.Picture().size(), QSize(305, 305));
    canvas.Brush = plat::TBrush{plat::clRed, plat::bsSolid};
    canvas.FillRect(plat::Rect(0, 0, 10, 10));
    control.SetPictureSize(400, 200);
    // This rectangle lies beyond the former width of 305, so it shows up only if the canvas has
    // followed the new size.
    canvas.FillRect(plat::Rect(390, 190, 400, 200));
    canvas.End();
    EXPECT_EQ(control.Picture().size(), QSize(400, 200));
    EXPECT_EQ(control.Picture().pixel(5, 5) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(control.Picture().pixel(395, 195) & 0xFFFFFF, 0xFF0000u);
    // Column 350 did not exist before the resize; added area must come up white.
    EXPECT_EQ(control.Picture().pixel(350, 100) & 0xFFFFFF, 0xFFFFFFu);
}
