/*
 * Checks how a town's banners and panel pictures reach the main window. Each test hands open() a
 * change to the sample directory, whose banner and panel rows are cleared first; open() then
 * writes the town, makes the form and loads the town, in that order. The tests step the banners by
 * calling BannerTimerTimer themselves, with BannerIndex telling which banner is up, and recognise
 * a picture by its colour, its size or its Tag.
 */
#include "mainwindow/adverts.h"
#include "tests/towndata/town_fixture.h"
#include "towndata/town_setup.h"
#include "towndata/world.h"

#include <QBuffer>
#include <QFrame>
#include <QLabel>
#include <QTest>
#include <QTimer>

namespace {

// One flat colour per picture, so a single pixel read back later tells which picture is on show.
QByteArray bmp(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

class Adverts : public TownFixture {
protected:
    void SetUp() override {
        TownFixture::SetUp();
        InstallTownSetupHooks();
    }

    TTown& open(const std::function<void(townbuilder::InfoDb&)>& change) {
        townbuilder::InfoDb db = townbuilder::sampleInfoDb();
        db.Town.File = testtown::squareMapField();
        db.Banners.clear();
        db.Panels.clear();
        change(db);
        testtown::writeTownExtras(addTown("Alpha", db));
        scan();
        makeForm();
        // EXPECT and not ASSERT, since a fatal assertion can only stand in a function returning
        // void.
        EXPECT_TRUE(World->LoadTown("Alpha", true));
        return *World->currentTown();
    }

public:
    // Public because the free function checkDamagedBanner reads pixels through its Adverts
    // reference.
    QColor bannerAt(int x, int y) const { return form->BannerImage->pixmap().toImage().pixelColor(x, y); }
};

TEST_F(Adverts, BannersTakeTurns) {
    TTown& town = open([](townbuilder::InfoDb& db) {
        db.Banners = {{0, 11, bmp(300, 60, Qt::red)}, {0, 0, bmp(300, 60, Qt::green)}, {0, 0, bmp(100, 20, Qt::blue)}};
    });
    ASSERT_EQ(town.Base->BannerCount, 3);
    EXPECT_EQ(town.Base->Banners[0]->IdMain, 11);
    EXPECT_EQ(form->BannerTimer->interval(), 5000);
    EXPECT_TRUE(form->BannerTimer->isActive());
    // Loading has already put up a banner; the test does not assume which one, but takes the index
    // and compares with that banner's own picture.
    const int first = town.Base->BannerIndex;
    EXPECT_EQ(bannerAt(10, 10), QColor(town.Base->Banners[static_cast<size_t>(first)]->Bitmap.pixelColor(0, 0)));
    // The banner of 300 by 60 loses its last 19 columns and 3 rows.
    EXPECT_EQ(form->BannerImage->pixmap().size(), QSize(281, 57)) << "the top-left part, not scaled";

    // From the first banner on, in turn, and round again.
    town.Base->BannerIndex = -1;
    // From -1 the ticks go to 0, 1 and 2, and the fourth wraps round to 0.
    BannerTimerTimer();
    EXPECT_EQ(bannerAt(10, 10), QColor(Qt::red));
    BannerTimerTimer();
    EXPECT_EQ(bannerAt(10, 10), QColor(Qt::green));
    BannerTimerTimer();
    EXPECT_EQ(bannerAt(10, 10), QColor(Qt::blue));
    // The blue banner covers 100 by 20, so the point 200, 40 lies outside it, where the red and
    // green ones had colour.
    EXPECT_EQ(bannerAt(200, 40), QColor(Qt::white)) << "nothing of the larger previous banner stays";
    BannerTimerTimer();
    EXPECT_EQ(bannerAt(10, 10), QColor(Qt::red));
    // A right click advances at once; a left one does not.
    QTest::mouseClick(form->BannerImage, Qt::LeftButton);
    EXPECT_EQ(bannerAt(10, 10), QColor(Qt::red));
    QTest::mouseClick(form->BannerImage, Qt::RightButton);
    EXPECT_EQ(bannerAt(10, 10), QColor(Qt::green));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(Adverts, NoBannersDoNothing) {
    TTown& town = open([](townbuilder::InfoDb&) {});
    EXPECT_EQ(town.Base->BannerCount, 0);
    EXPECT_EQ(town.Base->BannerIndex, -1);
    // With no banners neither the tick nor the click may move the index off -1, as any other value
    // would point into an empty list.
    BannerTimerTimer();
    QTest::mouseClick(form->BannerImage, Qt::RightButton);
    EXPECT_EQ(town.Base->BannerIndex, -1);
    EXPECT_TRUE(form->BannerImage->pixmap().isNull());
}

// A banner that cannot be read stays in the turn as an empty image; Error#22
// only while errors are shown.
void checkDamagedBanner(Adverts& f, TTown& town, testsupport::MessageRecorder& messages, bool showErrors) {
    ASSERT_EQ(town.Base->BannerCount, 2);
    EXPECT_TRUE(town.Base->Banners[1]->Bitmap.isNull());
    EXPECT_EQ(messages.texts().filter(QStringLiteral("Error#22")).size(), showErrors ? 1 : 0);
    // From index 0 the next tick reaches the damaged banner at 1, drawn as white, and the one
    // after wraps back to the red banner at 0.
    town.Base->BannerIndex = 0;
    BannerTimerTimer();
    EXPECT_EQ(f.bannerAt(10, 10), QColor(Qt::white));
    BannerTimerTimer();
    EXPECT_EQ(f.bannerAt(10, 10), QColor(Qt::red));
}

const auto damaged = [](townbuilder::InfoDb& db) {
    db.Banners = {{0, 0, bmp(50, 50, Qt::red)}, {0, 0, QByteArray("not a picture")}};
};

TEST_F(Adverts, DamagedBannerWithErrorsShown) {
    // Set before open(), because the picture is read, and the message given, while the town loads.
    ShowErrorMessages = true;
    checkDamagedBanner(*this, open(damaged), messages, true);
}

TEST_F(Adverts, DamagedBannerQuietly) {
    ShowErrorMessages = false;
    checkDamagedBanner(*this, open(damaged), messages, false);
}

TEST_F(Adverts, PanelWithOneRow) {
    TTown& town = open([](townbuilder::InfoDb& db) { db.Panels = {{5, 21, bmp(60, 30, Qt::red)}}; });
    ASSERT_EQ(town.Base->Panels.size(), 1u);
    EXPECT_EQ(town.Base->Panels[0]->Id, 5);
    ShowPanelImages(town);
    EXPECT_EQ(form->ImPanel->pixmap().size(), QSize(60, 30));
    EXPECT_EQ(form->ImPanel->property("Tag").toInt(), 21);
    EXPECT_EQ(form->ImPanel->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(form->imPanel2->pixmap().isNull());
    // The picture's 60 pixels and 3 more; with a second picture of 40 the panel grows to 103.
    EXPECT_EQ(form->sRecBtnPanel->width(), 63);
}

TEST_F(Adverts, PanelsWithTwoOfThreeRows) {
    TTown& town = open([](townbuilder::InfoDb& db) {
        db.Panels = {{5, 21, bmp(60, 30, Qt::red)}, {6, 22, bmp(40, 30, Qt::blue)}, {7, 23, bmp(40, 30, Qt::green)}};
    });
    // Row 7 is dropped at loading, so the window never gets to choose among three.
    ASSERT_EQ(town.Base->Panels.size(), 2u) << "only the first two rows";
    ShowPanelImages(town);
    EXPECT_EQ(form->imPanel2->pixmap().size(), QSize(40, 30));
    EXPECT_EQ(form->imPanel2->property("Tag").toInt(), 22);
    EXPECT_EQ(form->sRecBtnPanel->width(), 60 + 3 + 40);
}

} // namespace
