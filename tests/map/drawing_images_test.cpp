// Bitmaps through the back-end: colour keys, nearest against bilinear scaling,
// the three-point mapping, opacity, and images that will not decode.
#include "map/draw_object.h"

#include "drawing_support.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace drawing_test;

namespace {

// Member order matters: the canvas points at the image and the back-end gets the canvas, so they
// are built in that order and destroyed in reverse. The pointers refer to this object's own
// members, so a copy would still point into the original.
struct ImageSurface {
    explicit ImageSurface(bool gdiPlus) : image(WhiteImage()) {
        draw.SetUseGDIPlus(gdiPlus);
        draw.SetSmoothingMode(4);
        draw.SetCanvas(&canvas);
    }
    // The returned reference is to a member, so it is valid only while the surface lives.
    const QImage& Done() {
        canvas.End();
        return image;
    }
    QImage image;
    plat::Canvas canvas{&image};
    TDrawObject draw;
};

// 32x32: aqua (the key) with a blue 16x16 square in the middle.
plat::Bitmap keyedIcon() {
    QImage img(32, 32, QImage::Format_RGB32);
    img.fill(QColor(0, 255, 255));
    for (int y = 8; y < 24; ++y)
        for (int x = 8; x < 24; ++x)
            img.setPixel(x, y, qRgb(0, 0, 255));
    plat::Bitmap b(img);
    b.Transparent = true;
    b.TransparentColor = plat::clAqua;
    return b;
}

// Four different colours, so after scaling each quarter of the result can be traced to its source
// pixel: red and blue on top, green and black below.
plat::Bitmap checker() {
    QImage img(2, 2, QImage::Format_RGB32);
    img.setPixel(0, 0, qRgb(255, 0, 0));
    img.setPixel(1, 0, qRgb(0, 0, 255));
    img.setPixel(0, 1, qRgb(0, 255, 0));
    img.setPixel(1, 1, qRgb(0, 0, 0));
    return plat::Bitmap(img);
}

} // namespace

TEST(DrawObjectImages, KeyedIconAtOneToOneIsExactAndKeyNeverShows) {
    for (bool gdiPlus : {false, true}) {
        ImageSurface s(gdiPlus);
        const plat::Bitmap icon = keyedIcon();
        // The target is 32 by 32, the same as the icon, so nothing is scaled. The blue square
        // starts at 10 + 8 = 18 and keeps its 16 * 16 = 256 pixels.
        s.draw.StretchDraw(plat::Rect(10, 10, 42, 42), &icon);
        const QImage& img = s.Done();
        EXPECT_EQ(CountColor(img, QColor(0, 255, 255)), 0) << gdiPlus;
        EXPECT_EQ(BoxOfColor(img, Qt::blue), QRect(18, 18, 16, 16)) << gdiPlus;
        EXPECT_EQ(CountColor(img, Qt::blue), 256) << gdiPlus;
        // This point falls in the keyed border of the icon, where the white background has to show
        // through.
        EXPECT_EQ(img.pixel(12, 12) & 0xFFFFFF, 0xFFFFFFu);
    }
}

TEST(DrawObjectImages, GdiStretchesNearestGdiPlusBilinear) {
    for (bool gdiPlus : {false, true}) {
        ImageSurface s(gdiPlus);
        const plat::Bitmap b = checker();
        s.draw.StretchDraw(plat::Rect(0, 0, 20, 20), &b);
        const QImage& img = s.Done();
        // Scaling 2 pixels to 20 puts the border between red and blue at column 10. Nearest
        // sampling gives pure blue there, while bilinear sampling mixes both colours.
        const QRgb seam = img.pixel(10, 2);
        if (gdiPlus) {
            EXPECT_GT(qRed(seam), 20);
            EXPECT_GT(qBlue(seam), 20);
        } else {
            // Each source pixel becomes a 10 by 10 block, hence exactly 100 red pixels.
            EXPECT_EQ(CountColor(img, Qt::red), 100);
            EXPECT_EQ(BoxOfColor(img, Qt::blue), QRect(10, 0, 10, 10));
        }
    }
}

TEST(DrawObjectImages, OpacityAppliesToGdiPlusImagesOnly) {
    QImage red(10, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    const plat::Bitmap b(red);
    for (bool gdiPlus : {false, true}) {
        ImageSurface s(gdiPlus);
        s.draw.Opacity = 128;
        s.draw.Draw(20, 20, &b);
        const QRgb p = s.Done().pixel(25, 25);
        // At opacity 128 the white background keeps 255 - 128 = 127 in green and blue, while red
        // stays at 255. The GDI variant ignores the opacity.
        EXPECT_TRUE(Near(p, gdiPlus ? QColor(255, 127, 127) : QColor(255, 0, 0))) << std::hex << p;
    }
}

TEST(DrawObjectImages, TransformedTopEdgeAtNinetyDegreesMapsCorners) {
    QImage img(20, 10, QImage::Format_RGB32);
    img.fill(Qt::white);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            img.setPixel(x, y, qRgb(255, 0, 0));      // top-left red
            img.setPixel(19 - x, y, qRgb(0, 0, 255)); // top-right blue
        }
    const plat::Bitmap b(img);
    for (bool gdiPlus : {false, true}) {
        // The corners go top-left, top-right, bottom-right, bottom-left. The target is 10 wide and
        // 20 high, so the 20 by 10 image is turned without scaling.
        ImageSurface s(gdiPlus);
        // Top edge from (40, 60) up to (40, 40); the left edge runs to the right.
        s.draw.DrawTransformed(40, 60, 40, 40, 50, 40, 50, 60, &b);
        const QImage& out = s.Done();
        // Thresholds instead of exact colours accept pixels blended by smoothing mode 4; the limit
        // on green keeps white out.
        const QRect red = BoundingBox(out, [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 80; });
        const QRect blue = BoundingBox(out, [](QRgb p) { return qBlue(p) > 200 && qGreen(p) < 80; });
        ASSERT_FALSE(red.isNull());
        ASSERT_FALSE(blue.isNull());
        // Source (x, y) lands near (40 + y, 60 - x). The red mark therefore covers columns 40 to
        // 42 and rows 57 to 59, with its centre at (41,58); the blue one ends up around (41,41).
        EXPECT_LE((red.center() - QPoint(41, 58)).manhattanLength(), 3) << gdiPlus;
        EXPECT_LE((blue.center() - QPoint(41, 41)).manhattanLength(), 3) << gdiPlus;
    }
}

TEST(DrawObjectImages, HorizontalTopEdgeStretchesIntoTheRectangle) {
    const plat::Bitmap b = checker();
    for (bool gdiPlus : {false, true}) {
        ImageSurface s(gdiPlus);
        // Replaces mode 4 from the constructor, so the box and the colour can be compared exactly,
        // without softened edges.
        s.draw.SetSmoothingMode(3);
        s.draw.DrawTransformed(10, 10, 30, 10, 30, 30, 10, 30, &b);
        const QImage& img = s.Done();
        EXPECT_EQ(BoxOfNonWhite(img), QRect(10, 10, 20, 20)) << gdiPlus;
        EXPECT_EQ(img.pixel(12, 12) & 0xFFFFFF, 0xFF0000u);
    }
}

TEST(DrawObjectImages, MissingBitmapsDrawNothing) {
    for (bool gdiPlus : {false, true}) {
        ImageSurface s(gdiPlus);
        const plat::Bitmap empty;
        s.draw.Draw(0, 0, nullptr);
        s.draw.Draw(0, 0, &empty);
        s.draw.StretchDraw(plat::Rect(0, 0, 10, 10), &empty);
        s.draw.DrawTransformed(0, 0, 10, 0, 10, 10, 0, 10, nullptr);
        // One distinct colour means the image is still plain white after a null pointer and an
        // empty bitmap have gone through the drawing calls.
        EXPECT_EQ(DistinctColors(s.Done()), 1u);
    }
}

TEST(DrawObjectImages, UndecodableImagesGiveThePlaceholderNotAFailure) {
    QImage good(8, 8, QImage::Format_RGB32);
    good.fill(Qt::red);
    QByteArray jpeg;
    {
        // The inner scope destroys the buffer before the bytes are decoded.
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(good.save(&buffer, "JPEG"));
    }
    EXPECT_TRUE(plat::DecodeImage(jpeg).has_value());
    EXPECT_FALSE(plat::DecodeImage(QByteArray()).has_value());
    EXPECT_FALSE(plat::DecodeImage(QByteArray("not an image at all")).has_value());
    // Ten bytes begin like the good JPEG but hold no complete image, and the result must be empty
    // rather than partial.
    EXPECT_FALSE(plat::DecodeImage(jpeg.left(10)).has_value());

    QImage image(60, 60, QImage::Format_RGB32);
    // The placeholder's lines are white, so they need a dark background to be seen.
    image.fill(Qt::black);
    plat::Canvas canvas(&image);
    const QPoint corners[4] = {{10, 10}, {50, 10}, {50, 50}, {10, 50}};
    DrawBitmapPlaceholder(canvas, corners);
    canvas.End();
    EXPECT_EQ(image.pixel(11, 10) & 0xFFFFFF, 0xFFFFFFu); // outline, dash-dot
    EXPECT_EQ(image.pixel(12, 12) & 0xFFFFFF, 0xFFFFFFu); // diagonal
    // This point is inside the outline but off both diagonals, which cross at (30,30). Black here
    // means that the placeholder is not filled.
    EXPECT_EQ(image.pixel(30, 20) & 0xFFFFFF, 0u);
}

TEST(DrawObjectImages, ScaledDecodeUsesCeilingSizes) {
    QImage big(1000, 333, QImage::Format_RGB32);
    big.fill(Qt::green);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(big.save(&buffer, "JPEG"));
    const auto eighth = plat::DecodeImage(jpeg, 8);
    ASSERT_TRUE(eighth.has_value());
    // 1000 / 8 is exactly 125, while 333 / 8 = 41.625 is rounded up to 42.
    EXPECT_EQ(eighth->size(), QSize(125, 42));
}
