// Text through the back-end: the two font-size rules, rotation, halos and the
// box behind the text; fonts by face alias and GDI cell height.
#include "map/draw_object.h"
#include "platform/fonts.h"

#include "drawing_support.h"

#include <gtest/gtest.h>

using namespace drawing_test;

namespace {

struct TextSurface {
    // Sets up one text drawing on a white image: the flag picks the GDI+ or the GDI variant, and
    // the rest of the font setup is the same for both, so the tests can compare them.
    explicit TextSurface(bool gdiPlus, int w = 120, int h = 120) : image(WhiteImage(w, h)) {
        draw.SetUseGDIPlus(gdiPlus);
        draw.SetCanvas(&canvas);
        // Without a clear brush the text would get a filled box behind it; the halo and box tests
        // replace this brush with their own.
        canvas.Brush.Style = plat::bsClear;
        draw.FontName = QStringLiteral("Arial Cyr");
        draw.FontHeight = 20;
        draw.FontColor = plat::clBlack;
    }
    // Ends the painting before the pixels are read. The reference points into this surface, so it
    // must not outlive it.
    const QImage& Done() {
        canvas.End();
        return image;
    }
    // The image must stay declared before the canvas, because members are built in this order and
    // the canvas takes the image's address.
    QImage image;
    plat::Canvas canvas{&image};
    TDrawObject draw;
};

// All three channels must be below 128, so lime and yellow fail on green and the paler half of a
// smoothed edge is left out of the glyph box.
bool darkish(QRgb p) {
    return qRed(p) < 128 && qGreen(p) < 128 && qBlue(p) < 128;
}

} // namespace

TEST(DrawObjectText, GdiPlusFontSizeRule) {
    struct Row {
        int height, size;
    };
    // The ratio is not constant: 100 gives 77, while 5 stays 5. The small heights are there to pin
    // the rounding, which a plain factor of 0.77 would miss.
    for (const Row& r : {Row{20, 16}, Row{13, 11}, Row{5, 5}, Row{100, 77}})
        EXPECT_EQ(TDrawObject::GdiPlusFontSize(r.height, 96), r.size) << r.height;
}

TEST(DrawObjectText, FaceAliasesAndCellHeight) {
    EXPECT_EQ(plat::ResolveFontFace("Arial Cyr"), "Liberation Sans");
    EXPECT_EQ(plat::ResolveFontFace("Arial"), "Liberation Sans");
    EXPECT_EQ(plat::ResolveFontFace("Times New Roman Cyr"), "Liberation Serif");
    EXPECT_EQ(plat::ResolveFontFace("Times New Roman"), "Liberation Serif");
    EXPECT_EQ(plat::ResolveFontFace("Courier New"), "Liberation Mono");
    EXPECT_EQ(plat::ResolveFontFace("No Such Face 123"), "DejaVu Sans");
    // GDI cell height 15 in Liberation Sans is an em of 13 pixels.
    const plat::FontRef f = plat::GdiFont("Arial", 15, 0);
    EXPECT_EQ(f->cellHeight(), 15);
    EXPECT_EQ(f->font().pixelSize(), 13);
    // A negative height asks for the em itself, a positive one for the whole cell, so -13 and 15
    // end at the same 13 pixels.
    EXPECT_EQ(plat::GdiFont("Arial", -13, 0)->font().pixelSize(), 13);
    // 8 * 96 / 72 is 10.67 and rounds to 11; the next line shows that a half goes away from zero,
    // as -1.5 becomes -2.
    EXPECT_EQ(plat::MulDiv(8, 96, 72), 11);
    EXPECT_EQ(plat::MulDiv(-3, 1, 2), -2);
}

TEST(DrawObjectText, CapitalHeightFollowsEachVariantsSizeRule) {
    // Indexed by the bool: 0 holds the GDI height, 1 the GDI+ height.
    int heights[2];
    for (bool gdiPlus : {false, true}) {
        TextSurface s(gdiPlus);
        s.draw.TextOut(10, 10, 0, QStringLiteral("H"), false);
        heights[gdiPlus] = BoundingBox(s.Done(), darkish).height();
    }
    // Cap height is about 0.73 em: em 18 (GDI) against em 16 (GDI+).
    EXPECT_NEAR(heights[0], 13, 1);
    EXPECT_NEAR(heights[1], 11.5, 1);
    // The tolerances overlap at 12 pixels, so only this strict comparison proves that the two
    // rules give different sizes.
    EXPECT_GT(heights[0], heights[1]);
}

TEST(DrawObjectText, AngleNineHundredTurnsTextUpwards) {
    for (bool gdiPlus : {false, true}) {
        TextSurface s(gdiPlus);
        // Angles are in tenths of a degree: 900 is a quarter turn counter-clockwise, so the text
        // runs up from its anchor at (50, 100). A top above 75 then shows that it is a run of
        // letters and not one upright line.
        s.draw.TextOut(50, 100, 900, QStringLiteral("HHHH"), false);
        const QRect box = BoundingBox(s.Done(), darkish);
        ASSERT_FALSE(box.isNull());
        EXPECT_LT(box.bottom(), 101) << gdiPlus;
        EXPECT_LT(box.top(), 75) << gdiPlus;
        EXPECT_GE(box.left(), 45) << gdiPlus; // above the anchor, not right of it
        EXPECT_LT(box.right(), 80) << gdiPlus;
    }
}

TEST(DrawObjectText, HaloOnlyWhenAskedAndNearTheGlyphs) {
    for (bool gdiPlus : {false, true}) {
        for (int opacity : {255, 200}) {
            for (bool halo : {false, true}) {
                TextSurface s(gdiPlus);
                s.draw.Opacity = static_cast<uint8_t>(opacity);
                // The halo takes the brush colour. The hatched style must not fill a box, or the
                // run without a halo would find green pixels.
                s.canvas.Brush = plat::TBrush{plat::clLime, plat::bsCross};
                s.draw.TextOut(10, 10, 0, QStringLiteral("Hello"), halo);
                const QImage& img = s.Done();
                const QRect glyphs = BoundingBox(img, darkish);
                const QRect haloBox =
                    BoundingBox(img, [](QRgb p) { return qGreen(p) > 150 && qRed(p) < 100; });
                SCOPED_TRACE(testing::Message() << gdiPlus << " " << opacity << " " << halo);
                if (!halo) {
                    EXPECT_TRUE(haloBox.isNull());
                    continue;
                }
                ASSERT_FALSE(haloBox.isNull());
                EXPECT_LE(std::abs(haloBox.left() - glyphs.left()), 3);
                EXPECT_LE(std::abs(haloBox.bottom() - glyphs.bottom()), 3);
                // The halo may reach at most 3 pixels beyond the glyph box on any side, which also
                // rules out a stray copy of the text elsewhere.
                EXPECT_TRUE(glyphs.adjusted(-3, -3, 3, 3).contains(haloBox));
            }
        }
    }
}

TEST(DrawObjectText, SolidBrushFillsABoxBehindTheText) {
    for (bool gdiPlus : {false, true}) {
        TextSurface s(gdiPlus);
        s.canvas.Brush = plat::TBrush{plat::clYellow, plat::bsSolid};
        s.draw.TextOut(10, 10, 0, QStringLiteral("Hi"), false);
        const QRect box = BoxOfColor(s.Done(), Qt::yellow);
        ASSERT_FALSE(box.isNull()) << gdiPlus;
        // The box starts exactly at the anchor, so the anchor is the top-left corner of the cell
        // and not a point on the baseline.
        EXPECT_EQ(box.top(), 10);
        EXPECT_EQ(box.left(), 10);
        // GDI: the cell (height 20); GDI+: one line of the 16-pixel font.
        EXPECT_NEAR(box.height(), gdiPlus ? 18 : 20, 1) << gdiPlus;
    }
}

TEST(DrawObjectText, GdiPlusTextIsSmoothEvenWithShapesAliased) {
    TextSurface s(true);
    // The mode set here is meant for shapes; the text must still show intermediate shades, hence
    // more than the two colours of ink and paper.
    s.draw.SetSmoothingMode(3);
    s.draw.TextOut(10, 10, 0, QStringLiteral("Hello"), false);
    EXPECT_GT(DistinctColors(s.Done()), 2u);
    TextSurface g(false);
    g.draw.TextOut(10, 10, 0, QStringLiteral("Hello"), false);
    // The GDI variant has exactly two colours, black and white, so a single smoothed pixel fails
    // the test.
    EXPECT_EQ(DistinctColors(g.Done()), 2u);
}

TEST(DrawObjectText, CanvasTextExtentIsAdvanceByCell) {
    QImage image = WhiteImage();
    plat::Canvas canvas(&image);
    canvas.Font.Name = "Arial Cyr";
    canvas.Font.Height = 15;
    const QSize one = canvas.TextExtent("W");
    const QSize many = canvas.TextExtent("WWWWWWWWWWWWW");
    EXPECT_EQ(one.height(), 15);
    // Thirteen letters must measure exactly thirteen times one, so the extent is a sum of whole
    // advances with no fractions gathered along the way.
    EXPECT_EQ(many.width(), 13 * one.width());
    canvas.Font.SetSize(8);
    // A point size is stored as a negative em height: 8 points at 96 dpi are 10.67 pixels, rounded
    // to 11.
    EXPECT_EQ(canvas.Font.Height, -11);
}

// Labels are drawn from glyphs shaped once per text and font: the pixels must be
// those of drawing the text itself, turned or not, the first time and from the cache.
TEST(DrawObjectText, CachedGlyphsGiveTheTextsOwnPixels) {
    // The four fonts cover a positive cell height, a negative em height with bold, a GDI+ font,
    // and a fractional size with underline.
    const plat::FontRef fonts[] = {plat::GdiFont("Arial Cyr", 15, 0), plat::GdiFont("Arial", -11, plat::fsBold),
                                   plat::GdiPlusFont("Arial Cyr", 13, 0),
                                   plat::GdiPlusFont("Times New Roman", 9.5, plat::fsUnderline)};
    const QString texts[] = {QStringLiteral("Hello"), QStringLiteral("ул. Ленина 12"), QStringLiteral("12/3а")};
    for (const plat::FontRef& font : fonts)
        for (const QString& text : texts)
            for (double angle : {0.0, -90.0, -30.0}) {
                // Draws the text once on a fresh image, either through the glyph cache or by the
                // painter. Everything before the branch is shared, so a difference in pixels can
                // only come from the way the text is drawn.
                auto draw = [&](bool cached) {
                    QImage image = WhiteImage(160, 160);
                    plat::Canvas canvas(&image);
                    QPainter* p = canvas.ActivePainter();
                    p->setRenderHint(QPainter::Antialiasing, font->kind() == plat::RealFont::Kind::GdiPlus);
                    // The fractional origin is deliberate input: positions rounded differently by
                    // the two ways would show up as different pixels.
                    p->translate(40.3, 90);
                    p->rotate(angle);
                    if (cached) {
                        p->setPen(canvas.TextPen(QColor(20, 30, 200)));
                        canvas.DrawGlyphs(*p, *font, QPointF(0.5, 3), text);
                    } else {
                        p->setFont(font->font());
                        p->setPen(QColor(20, 30, 200));
                        p->drawText(QPointF(0.5, 3), text);
                    }
                    canvas.End();
                    return image;
                };
                const QImage expected = draw(false);
                SCOPED_TRACE(testing::Message() << font->family().toStdString() << " " << text.toStdString()
                                                << " " << angle);
                // Without this check two blank images would be equal and the comparison would pass
                // with nothing drawn.
                EXPECT_GT(DistinctColors(expected), 1u);
                EXPECT_TRUE(draw(true) == expected);
                EXPECT_TRUE(draw(true) == expected);
            }
}
