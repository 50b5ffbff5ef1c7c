#include "map/icon_view.h"
#include "tests/map/icons_support.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Click {
    int column = -1, row = -1, position = -1;
    QString lib, pic;
};

class ThumbnailGrid : public ::testing::Test {
protected:
    void SetUp() override {
        LoadBuiltInIconLibrary(set);
        // Four icons only: the last two cells of a 3 x 2 grid stay empty.
        TZevIconList& few = set.AddLibrary("Few");
        for (QColor c : {Qt::red, Qt::green, Qt::blue, Qt::yellow})
            few.AddIcon({.Name = c.name(), .TransparentFlag = 0},
                        townbuilder::bmp8Bytes(iconstest::solid(c, 32, 32)));
        grid = std::make_unique<TZevViewIcon>();
        grid->resize(100, 70); // 3 columns of 31 px, 2 rows
        grid->SetZevIcon(&set);
        grid->SetNameLib("default");
        grid->OnClickThumbnail = [this](TZevViewIcon*, int column, int row, const QString& lib,
                                        const QString& pic, int position) {
            clicks.push_back({column, row, position, lib, pic});
        };
        grid->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    }

    QColor at(int x, int y) const { return grid->Picture().pixelColor(x, y); }
    QPoint cellCentre(int column, int row) const { return {column * 31 + 15, row * 31 + 15}; }

    TZevIcon set;
    std::unique_ptr<TZevViewIcon> grid;
    std::vector<Click> clicks;
};

TEST_F(ThumbnailGrid, LaysOutFramedCellsWithThePicturesCentred) {
    EXPECT_EQ(grid->NameLib(), "DEFAULT");
    EXPECT_EQ(grid->Columns(), 3);
    EXPECT_EQ(grid->Rows(), 2);
    ASSERT_EQ(grid->Picture().size(), QSize(100, 70));
    const QColor face = plat::toQColor(plat::clBtnFace);
    const QColor shadow(grid->palette().color(QPalette::Shadow).rgb());

    // Cell (1, 0): raised frame, the cell's ground, the picture 17 x 17 at (7, 6) inside.
    EXPECT_EQ(at(31, 10), QColor(Qt::white));
    EXPECT_EQ(at(40, 0), QColor(Qt::white));
    EXPECT_EQ(at(60, 10), shadow);
    EXPECT_EQ(at(40, 29), shadow);
    EXPECT_EQ(at(34, 3), face);
    EXPECT_EQ(at(31 + 7 + 2, 6 + 2), QColor(150, 90, 40)); // the café's ground
    EXPECT_EQ(at(31 + 7 + 8, 6 + 12), QColor(Qt::white));  // its cup
    EXPECT_EQ(at(95, 10), face);                           // beyond the last column

    // The selected cell (0 by default) is filled with the selection colour.
    EXPECT_EQ(at(4, 3), plat::toQColor(plat::clNavy));

    // Lowered frames swap the edges; the grid rebuilds when an option changes.
    TZevViewOptions options = grid->Options();
    options.Grid3DStyle = zevLowered;
    grid->SetOptions(options);
    EXPECT_EQ(at(31, 10), shadow);
    EXPECT_EQ(at(60, 10), QColor(Qt::white));

    // Cells past the library's end keep their frame only.
    grid->SetNameLib("few");
    EXPECT_EQ(at(31 + 15, 31 + 15), face);         // position 4
    EXPECT_EQ(at(31 + 15, 15), QColor(Qt::green)); // position 1
    EXPECT_EQ(at(31, 31 + 10), shadow);
}

TEST_F(ThumbnailGrid, ClickSelectsTheCellAndReportsIt) {
    QTest::mouseClick(grid.get(), Qt::LeftButton, {}, cellCentre(2, 1));
    EXPECT_TRUE(grid->hasFocus());
    EXPECT_EQ(grid->NomerSelect(), 5);
    EXPECT_EQ(grid->NamePic(), "5");
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].column, 2);
    EXPECT_EQ(clicks[0].row, 1);
    EXPECT_EQ(clicks[0].position, 5);
    EXPECT_EQ(clicks[0].lib, "DEFAULT");
    EXPECT_EQ(clicks[0].pic, "5");
    EXPECT_EQ(at(2 * 31 + 4, 31 + 3), plat::toQColor(plat::clNavy));
    EXPECT_EQ(at(4, 3), plat::toQColor(plat::clBtnFace)); // the old selection is redrawn

    // A click below the grid clamps to the last row; beyond the last icon it
    // selects nothing that exists and reports nothing.
    grid->SetNameLib("Few");
    clicks.clear();
    QTest::mouseClick(grid.get(), Qt::LeftButton, {}, QPoint(2 * 31 + 5, 69));
    EXPECT_EQ(grid->NomerSelect(), 5);
    EXPECT_EQ(grid->NamePic(), "");
    EXPECT_TRUE(clicks.empty());
}

TEST_F(ThumbnailGrid, KeysMoveTheSelectionAndScrollByRows) {
    QTest::keyClick(grid.get(), Qt::Key_End);
    EXPECT_EQ(grid->NomerSelect(), 61);
    EXPECT_EQ(grid->FirstIndex(), 57); // row 20 becomes the last visible row
    ASSERT_FALSE(clicks.empty());
    EXPECT_EQ(clicks.back().pic, "61");
    EXPECT_EQ(clicks.back().column, 1);
    EXPECT_EQ(clicks.back().row, 1);
    EXPECT_EQ(at(31 + 4, 31 + 3), plat::toQColor(plat::clNavy));

    QTest::keyClick(grid.get(), Qt::Key_Up);
    EXPECT_EQ(grid->NomerSelect(), 58);
    EXPECT_EQ(grid->FirstIndex(), 57);
    QTest::keyClick(grid.get(), Qt::Key_Up);
    EXPECT_EQ(grid->NomerSelect(), 55);
    EXPECT_EQ(grid->FirstIndex(), 54);
    QTest::keyClick(grid.get(), Qt::Key_Right);
    QTest::keyClick(grid.get(), Qt::Key_Right);
    QTest::keyClick(grid.get(), Qt::Key_Right);
    EXPECT_EQ(grid->NomerSelect(), 58);
    QTest::keyClick(grid.get(), Qt::Key_Left);
    EXPECT_EQ(grid->NomerSelect(), 57);
    QTest::keyClick(grid.get(), Qt::Key_Down);
    QTest::keyClick(grid.get(), Qt::Key_Down);
    QTest::keyClick(grid.get(), Qt::Key_Down);
    EXPECT_EQ(grid->NomerSelect(), 61); // clamped to the last icon
    QTest::keyClick(grid.get(), Qt::Key_Home);
    EXPECT_EQ(grid->NomerSelect(), 0);
    EXPECT_EQ(grid->FirstIndex(), 0);
    EXPECT_EQ(grid->NamePic(), "0");

    grid->SetNamePic("7");
    EXPECT_EQ(grid->NomerSelect(), 7);
    EXPECT_EQ(grid->FirstIndex(), 3);
    grid->SetNomerSelect(-20);
    EXPECT_EQ(grid->NomerSelect(), 0);
}

TEST_F(ThumbnailGrid, NarrowGridAndTheSetsChangesAndEnd) {
    grid->resize(12, 12); // narrower than one cell: still one column and row
    grid->repaint();
    EXPECT_EQ(grid->Columns(), 1);
    EXPECT_EQ(grid->Rows(), 1);
    QTest::mouseClick(grid.get(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(grid->NomerSelect(), 0);
    QTest::keyClick(grid.get(), Qt::Key_Down);
    EXPECT_EQ(grid->NomerSelect(), 1);
    EXPECT_EQ(grid->FirstIndex(), 1);

    grid->resize(100, 70);
    grid->SetNomerSelect(0);
    set.Clear(); // the set tells its grid, which now shows empty frames
    EXPECT_EQ(grid->Picture().pixelColor(4, 3), plat::toQColor(plat::clBtnFace));
    {
        auto other = std::make_unique<TZevIcon>();
        LoadBuiltInIconLibrary(*other);
        grid->SetZevIcon(other.get());
        EXPECT_EQ(other->Views().size(), 1);
        EXPECT_TRUE(set.Views().isEmpty());
        grid->SetNomerSelect(1); // the first visible position after the narrow scroll
        EXPECT_EQ(grid->Picture().pixelColor(4, 3), plat::toQColor(plat::clNavy));
    }
    EXPECT_EQ(grid->ZevIcon(), nullptr);
    grid.reset(); // a destroyed grid detaches itself
    EXPECT_TRUE(set.Views().isEmpty());
}

} // namespace
