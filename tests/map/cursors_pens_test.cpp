// The standard cursors and the pen styles of the control.
#include "map/map_cursors.h"
#include "drawing_support.h"
#include "painter_support.h"

#include <gtest/gtest.h>

// ---- Cursors and pens --------------------------------------------------------------------------

TEST(MapCursorsTable, StandardShapesByTheirNegativeNumbers) {
    const struct {
        int number;
        Qt::CursorShape shape;
    } rows[] = {{-22, Qt::SizeAllCursor}, {-8, Qt::SizeFDiagCursor}, {-6, Qt::SizeBDiagCursor},
                {-7, Qt::SizeVerCursor},  {-9, Qt::SizeHorCursor},   {0, Qt::ArrowCursor},
                {-5, Qt::ArrowCursor}};
    // Registration comes before the lookups, because crZevHand is expected to resolve to a bitmap
    // cursor while the numbers in the rows map to standard shapes.
    RegisterMapCursors();
    for (const auto& r : rows) EXPECT_EQ(CursorByNumber(r.number).shape(), r.shape) << r.number;
    EXPECT_EQ(CursorByNumber(MapCursors::crZevHand).shape(), Qt::BitmapCursor);
}

TEST(PenStyles, InsideFrameDrawsSolid) {
    for (const auto& variant : painter_test::kVariants) {
        QImage images[2];
        for (int i = 0; i < 2; ++i) {
            painter_test::Painter p(variant.gdiPlus, 100, 40);
            TZEVMapObjectMem line = painter_test::shape(*p.map, cLine, {{5, 20}, {95, 20}}, Qt::black, Qt::white, 0);
            line.PenStyle = i == 0 ? plat::psSolid : plat::psInsideFrame;
            p.Paint(line);
            // The painter p dies at the end of each pass, so copy() takes a deep copy that can
            // still be compared after the loop.
            images[i] = p.Done().copy();
        }
        EXPECT_EQ(images[1], images[0]) << variant.name;
        // Two blank images would also be equal. The line spans 90 pixels, so more than 80 black
        // ones prove that it was drawn, with room for the end pixels.
        EXPECT_GT(drawing_test::CountColor(images[1], Qt::black), 80) << variant.name;
    }
}
