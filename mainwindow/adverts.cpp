/*
 * Reads a town's banner and panel pictures from the database into its TBase and draws them on the
 * main window's labels. LoadBanners replaces the banner list, rewinds the index and draws the
 * first banner at once; every later BannerTimerTimer call moves one banner on. That step works on
 * the World's current town, which need not be the one just loaded. LoadPanels only stores
 * pictures, so ShowPanelImages has to run after it.
 */
#include "mainwindow/adverts.h"

#include "mainwindow/form1.h"
#include "platform/db.h"
#include "towndata/data_module.h"
#include "towndata/globals.h"
#include "towndata/world.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace {

// Reads the pictures of a table; a picture that cannot be read is reported as
// errorIndex and kept empty.
RefArray<TBanner> readPictures(const QString& sql, const QString& fileColumn, bool withId, int limit,
                               int errorIndex) {
    RefArray<TBanner> out;
    plat::db::Query& q = DataModule1->QAdr;
    // QAdr is shared by both loaders, so it is closed before its SQL is replaced. Callers must
    // have checked DataModule1 for null.
    q.Close();
    q.SQL = sql;
    q.Open();
    // A limit of 0 or less reads every row. Unreadable pictures count towards the limit too, since
    // they are also pushed.
    for (q.First(); !q.Eof() && (limit <= 0 || static_cast<int>(out.size()) < limit); q.Next()) {
        auto b = std::make_shared<TBanner>();
        b->IdMain = q.FieldByName(QStringLiteral("id_main")).AsInteger();
        // The banner query does not select id, so LoadBanners passes false and the field is not
        // asked for.
        if (withId) b->Id = q.FieldByName(QStringLiteral("id")).AsInteger();
        b->Bitmap = QImage::fromData(q.FieldByName(fileColumn).AsBytes(), "BMP");
        if (b->Bitmap.isNull()) ShowErrorMessage(errorIndex);
        out.push_back(std::move(b));
    }
    q.Close();
    return out;
}

TTown* currentTown() {
    return World != nullptr ? World->currentTown() : nullptr;
}

void showPicture(QLabel& label, const QImage& picture) {
    label.setPixmap(QPixmap::fromImage(picture));
    // The fixed size takes effect at once, and ShowPanelImages reads it back through width().
    label.setFixedSize(picture.size());
    label.setCursor(Qt::PointingHandCursor);
}

} // namespace

void LoadBanners(TTown& Town) {
    if (!Town.Base) return;
    TBase& base = *Town.Base;
    try {
        if (DataModule1 == nullptr) throw std::runtime_error("no data module");
        // The list is assigned only after the whole read succeeded; an exception leaves the
        // previous banners and their count in place.
        base.Banners = readPictures(QStringLiteral("SELECT id_main, file FROM banner"), QStringLiteral("file"), false,
                                    0, 22);
        base.BannerCount = static_cast<int32_t>(base.Banners.size());
    } catch (const std::exception&) {
        ShowErrorMessage(22);
    }
    // From -1 the first step lands on index 0.
    base.BannerIndex = -1;
    if (Form1 != nullptr && Form1->BannerTimer != nullptr) Form1->BannerTimer->start();
    BannerTimerTimer();
}

void BannerTimerTimer() {
    TTown* town = currentTown();
    if (town == nullptr || !town->Base || Form1 == nullptr || Form1->BannerImage == nullptr) return;
    TBase& base = *town->Base;
    // The smaller of the two numbers bounds the index: a BannerCount of 3 with 2 pictures in the
    // list rotates over 2.
    const int count = std::min<int>(base.BannerCount, static_cast<int>(base.Banners.size()));
    if (count <= 0) return;
    try {
        const int next = base.BannerIndex + 1;
        // With three banners, index 2 gives next 3, which wraps to 0.
        base.BannerIndex = next >= count || next < 0 ? 0 : next;
        QLabel& image = *Form1->BannerImage;
        // The canvas is cleared first: a smaller banner leaves nothing of the previous one.
        QImage canvas(image.size(), QImage::Format_RGB32);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        // Drawn unscaled from the top left corner, so a banner larger than the label is cut at the
        // right and bottom.
        painter.drawImage(QPoint(0, 0), base.Banners[static_cast<size_t>(base.BannerIndex)]->Bitmap);
        painter.end();
        image.setPixmap(QPixmap::fromImage(canvas));
        image.repaint();
    } catch (const std::exception&) {
        ShowErrorMessage(21);
    }
}

void LoadPanels(TTown& Town) {
    if (!Town.Base) return;
    try {
        if (DataModule1 == nullptr) throw std::runtime_error("no data module");
        // Two rows are enough, as ShowPanelImages has two labels to fill.
        RefArray<TBanner> panels = readPictures(QStringLiteral("SELECT id, id_main, File FROM panel"),
                                                QStringLiteral("File"), true, 2, 9);
        for (auto& p : panels)
            Town.Base->Panels.push_back(std::move(p));
    } catch (const std::exception&) {
        ShowErrorMessage(9);
    }
}

void ShowPanelImages(TTown& Town) {
    if (!Town.Base || Form1 == nullptr || Form1->ImPanel == nullptr || Form1->imPanel2 == nullptr) return;
    try {
        const RefArray<TBanner>& panels = Town.Base->Panels;
        QLabel* images[] = {Form1->ImPanel, Form1->imPanel2};
        int width = 0;
        for (int i = 0; i < 2; ++i) {
            QLabel& label = *images[i];
            if (static_cast<int>(panels.size()) <= i) {
                label.clear();
                label.setProperty("Tag", 0);
                label.setVisible(false);
                continue;
            }
            showPicture(label, panels[static_cast<size_t>(i)]->Bitmap);
            label.setProperty("Tag", panels[static_cast<size_t>(i)]->IdMain);
            label.setVisible(true);
            // The 3 is the gap after the first picture: widths 100 and 80 give 103 + 80 = 183.
            width += i == 0 ? label.width() + 3 : label.width();
        }
        // Without panels the width stays 0 and the button panel keeps the width it had.
        if (width > 0) Form1->sRecBtnPanel->setFixedWidth(width);
    } catch (const std::exception&) {
        ShowErrorMessage(10);
    }
}
