/*
 * Shows a town's advertising and puts its logos on the map. LoadBanners and LoadPanels read
 * pictures into the town's TBase; AdvertsFeature then draws them on the main window's labels, with
 * TBase.BannerIndex holding which banner is on show. A click on a banner or panel leads through
 * its IdMain to ShowAdvertisedCard, which queries the card and shows the list. Separately, each
 * load of the current town's map runs PlaceMapLogos, which drops what was recorded for the
 * previous map and posts logos anew. The queries belong to DataModule1 and are shared, so a reader
 * sets its own SQL before opening one and closes it when done.
 */
#include "features/adverts/adverts.h"

#include "features/cards/article.h"
#include "features/cards/marker_library.h"
#include "features/core/guide_shell.h"
#include "map/cartorix.h"
#include "platform/db.h"
#include "platform/richview_view.h"
#include "towndata/card_details.h"
#include "towndata/data_module.h"
#include "towndata/globals.h"
#include "towndata/world.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

namespace {

// Reads the pictures of a table; a picture that cannot be read is reported as
// errorIndex and kept empty.
RefArray<TBanner> readPictures(const QString& sql, const QString& fileColumn, bool withId, int limit,
                               int errorIndex) {
    RefArray<TBanner> out;
    plat::db::Query& q = DataModule1->QAdr;
    q.Close();
    q.SQL = sql;
    q.Open();
    // A limit of 0 or less reads the whole table. With limit 2 the loop ends once two pictures are
    // in the list, unreadable ones included.
    for (q.First(); !q.Eof() && (limit <= 0 || static_cast<int>(out.size()) < limit); q.Next()) {
        auto b = std::make_shared<TBanner>();
        b->IdMain = q.FieldByName(QStringLiteral("id_main")).AsInteger();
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

// The label takes the picture's exact size here, which lets ShowPanelImages add up label widths
// right after the call.
void showPicture(QLabel& label, const QImage& picture) {
    label.setPixmap(QPixmap::fromImage(picture));
    label.setFixedSize(picture.size());
    label.setCursor(Qt::PointingHandCursor);
}

} // namespace

// The labels have no click signal of their own, so their mouse events come through eventFilter.
// Widgets left null are skipped here and tested again where they are used.
AdvertsFeature::AdvertsFeature(GuideShell& Shell, const Widgets& W) : shell_(Shell), w_(W), coupon_(Shell) {
    if (w_.BannerTimer != nullptr) connect(w_.BannerTimer, &QTimer::timeout, this, [this] { BannerTimerTimer(); });
    for (QLabel* label : {w_.BannerImage, w_.ImPanel, w_.imPanel2})
        if (label != nullptr) label->installEventFilter(this);
}

// Returns false on every path, so the label still receives the event after it has been acted on
// here.
bool AdvertsFeature::eventFilter(QObject* Watched, QEvent* Event) {
    auto* w = qobject_cast<QWidget*>(Watched);
    const bool press = Event->type() == QEvent::MouseButtonPress;
    // The event type must be settled before the cast below: only presses and releases get past
    // this line, and both are QMouseEvents.
    if (w == nullptr || (!press && Event->type() != QEvent::MouseButtonRelease)) return false;
    const auto* mouse = static_cast<QMouseEvent*>(Event);
    // A right-button press shows the next banner at once.
    if (press) {
        if (w == w_.BannerImage && mouse->button() == Qt::RightButton) BannerTimerTimer();
        return false;
    }
    // A click counts on release. The pressed label keeps receiving the mouse until then, so a
    // release may lie outside it; dragging off the picture before letting go cancels the click.
    if (mouse->button() != Qt::LeftButton || !w->rect().contains(mouse->position().toPoint())) return false;
    if (w == w_.BannerImage)
        BannerImageClick();
    else
        ImPanelClick(w);
    return false;
}

void LoadBanners(TTown& Town) {
    if (!Town.Base) return;
    TBase& base = *Town.Base;
    try {
        if (DataModule1 == nullptr) throw std::runtime_error("no data module");
        // If the read throws, neither the list nor BannerCount is assigned, so the two still agree
        // with each other.
        base.Banners = readPictures(QStringLiteral("SELECT id_main, file FROM banner"), QStringLiteral("file"), false,
                                    0, 22);
        base.BannerCount = static_cast<int32_t>(base.Banners.size());
    } catch (const std::exception&) {
        ShowErrorMessage(22);
    }
    // -1 means no banner shown yet: the next step of the rotation lands on 0, and BannerImageClick
    // ignores clicks until then.
    base.BannerIndex = -1;
}

// The rotation goes on from the town's own BannerIndex: a freshly loaded town shows banner 0,
// while one left at banner 2 of 5 comes back with banner 3.
void AdvertsFeature::townActivated(TTown&) {
    BannerTimerTimer();
}

void AdvertsFeature::StartBanners() {
    if (w_.BannerTimer != nullptr) w_.BannerTimer->start();
    // Shown directly, as the timer's first timeout comes only after a full interval.
    BannerTimerTimer();
}

void AdvertsFeature::BannerTimerTimer() {
    TTown* town = currentTown();
    if (town == nullptr || !town->Base || w_.BannerImage == nullptr) return;
    TBase& base = *town->Base;
    // The smaller of the two counts keeps the index below inside the list even if BannerCount and
    // Banners differ.
    const int count = std::min<int>(base.BannerCount, static_cast<int>(base.Banners.size()));
    if (count <= 0) return;
    try {
        const int next = base.BannerIndex + 1;
        // With 3 banners the index runs -1, 0, 1, 2 and then 0 again, because 2 + 1 reaches count.
        // A single banner stays at 0 and is redrawn.
        base.BannerIndex = next >= count || next < 0 ? 0 : next;
        QLabel& image = *w_.BannerImage;
        // The canvas is cleared first: a smaller banner leaves nothing of the previous one.
        QImage canvas(image.size(), QImage::Format_RGB32);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        // Drawn unscaled from the top left corner: a banner larger than the label is cut off, and
        // an empty picture leaves the canvas white.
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
        // Two rows for the two panel labels. They are gathered in a local list first, so a read
        // that throws leaves Panels as it was.
        RefArray<TBanner> panels = readPictures(QStringLiteral("SELECT id, id_main, File FROM panel"),
                                                QStringLiteral("File"), true, 2, 9);
        for (auto& p : panels)
            Town.Base->Panels.push_back(std::move(p));
    } catch (const std::exception&) {
        ShowErrorMessage(9);
    }
}

void AdvertsFeature::ShowPanelImages(TTown& Town) {
    if (!Town.Base || w_.ImPanel == nullptr || w_.imPanel2 == nullptr) return;
    try {
        const RefArray<TBanner>& panels = Town.Base->Panels;
        QLabel* images[] = {w_.ImPanel, w_.imPanel2};
        int width = 0;
        for (int i = 0; i < 2; ++i) {
            QLabel& label = *images[i];
            // A label without a panel is emptied and hidden, and its Tag becomes 0 so that no card
            // id of an earlier town stays on it.
            if (static_cast<int>(panels.size()) <= i) {
                label.clear();
                label.setProperty("Tag", 0);
                label.setVisible(false);
                continue;
            }
            showPicture(label, panels[static_cast<size_t>(i)]->Bitmap);
            // The Tag carries the card id to ImPanelClick, which knows only the label that was
            // clicked.
            label.setProperty("Tag", panels[static_cast<size_t>(i)]->IdMain);
            label.setVisible(true);
            // The first panel adds a gap of 3 pixels: panels 120 and 100 wide give 123 + 100 =
            // 223. Without panels the sum is 0 and the holder keeps its width.
            width += i == 0 ? label.width() + 3 : label.width();
        }
        if (width > 0 && w_.sRecBtnPanel != nullptr) w_.sRecBtnPanel->setFixedWidth(width);
    } catch (const std::exception&) {
        ShowErrorMessage(10);
    }
}

void AdvertsFeature::ShowAdvertisedCard(int32_t CardId) {
    TTown* town = CurrentTownWithData();
    if (CardId == 0 || town == nullptr || DataModule1 == nullptr) return;
    // The outcome is read from QMain afterwards: a closed query changes nothing further, an empty
    // one gives mode 5 and leaves Header alone, a found card sets Header and gives mode 1.
    ShowOnlyCardArticle(*town, QueryCardById(*town, CardId));
    plat::db::Query& q = DataModule1->QMain;
    if (!q.Active()) return;
    if (q.IsEmpty()) {
        shell_.showCardList(*town, 5);
        return;
    }
    q.First();
    town->Base->Header = QStringLiteral("Выбрано: ") + q.FieldByName(QStringLiteral("title")).AsString();
    shell_.showCardList(*town, 1);
}

void AdvertsFeature::BannerImageClick() {
    TTown* town = CurrentTownWithData();
    if (town == nullptr) return;
    const TBase& base = *town->Base;
    const int shown = base.BannerIndex;
    // Covers both the -1 before the first banner is shown and an index past the end of the list.
    if (shown < 0 || shown >= static_cast<int>(base.Banners.size())) return;
    try {
        ShowAdvertisedCard(base.Banners[static_cast<size_t>(shown)]->IdMain);
    } catch (const std::exception&) {
        // A directory that cannot answer shows nothing new.
    }
}

void AdvertsFeature::ImPanelClick(QObject* Sender) {
    if (Sender == nullptr) return;
    try {
        // Tag 0 is no card: the previous result keeps its own title.
        ShowAdvertisedCard(Sender->property("Tag").toInt());
    } catch (const std::exception&) {
    }
}

namespace {

// The ellipse is given by the four corners of a square of side 1 centred on the point: for (10,
// 20) they run from (9.5, 19.5) to (10.5, 20.5). The object's fields and nodes are set between
// NewObject and PostObject.
void postDot(TCartorix& map, int32_t cls, int32_t layer, int x0, int y0) {
    map.NewObject();
    map.CurrentObject.Kind = cEllipse;
    map.CurrentObject.Class = cls;
    map.CurrentObject.Layer = layer;
    map.CurrentObject.SetPen({0, 0, 0});
    map.CurrentObject.SetBrush({0, 0});
    map.CurrentObject.Alpha = 255;
    const float x = float(x0), y = float(y0);
    map.SetNode(0, x - 0.5f, y - 0.5f);
    map.SetNode(1, x + 0.5f, y - 0.5f);
    map.SetNode(2, x + 0.5f, y + 0.5f);
    map.SetNode(3, x - 0.5f, y + 0.5f);
    map.PostObject();
}

// A black pointer line from (xa, ya) to (xb, yb) with a dot at (xd, yd).
void postPointer(TCartorix& map, int32_t cls, int32_t layer, int xa, int ya, int xb, int yb, int xd, int yd) {
    map.NewObject();
    map.CurrentObject.Kind = cLine;
    map.CurrentObject.Class = cls;
    map.CurrentObject.Layer = layer;
    map.CurrentObject.SetPen({0, 0, 0});
    map.CurrentObject.Alpha = 255;
    map.SetNode(0, float(xa), float(ya));
    map.SetNode(1, float(xb), float(yb));
    map.PostObject();
    postDot(map, cls, layer, xd, yd);
}

// Runs post and returns the index of the object it added, or -1 unless the map grew by exactly
// one. With 500 objects before and 501 after, the new one is number 500. This relies on new
// objects going to the end of the list.
int32_t posted(TCartorix& map, const std::function<void()>& post) {
    const int32_t at = int32_t(map.Objects().size());
    post();
    return int32_t(map.Objects().size()) == at + 1 ? at : -1;
}

int intField(plat::db::Query& q, const char* name) {
    return q.FieldByName(QString::fromLatin1(name)).AsInteger();
}

} // namespace

void PutMapLogo(TBase& Base, TCartorix& Map, int X1, int Y1, int X2, int Y2, int X0, int Y0, int X4, int Y4,
                int LogoId) {
    plat::db::Query& q = DataModule1->QPhones;
    q.Close();
    q.SQL = QStringLiteral("SELECT id_main, file FROM logo WHERE id = :id");
    q.Parameters = {{QStringLiteral(":id"), LogoId}};
    q.Open();
    if (q.IsEmpty()) {
        q.Close();
        return;
    }
    TBitmapBlock block;
    // The corners go round the rectangle: (10, 20)-(50, 40) gives (10, 20), (50, 20), (50, 40),
    // (10, 40).
    block.Corners = {TMapPoint{float(X1), float(Y1)}, TMapPoint{float(X2), float(Y1)}, TMapPoint{float(X2), float(Y2)},
                     TMapPoint{float(X1), float(Y2)}};
    block.Format = 0;
    block.Transparent = 1;
    // Magenta, which has the same value in RGB and BGR order.
    block.TransparentColor = 0xFF00FF;
    block.Image = q.FieldByName(QStringLiteral("file")).AsBytes();
    // Read before Close, while the query still stands on its row.
    const int32_t idMain = intField(q, "id_main");
    q.Close();
    const int32_t at = posted(Map, [&] {
        Map.NewObject();
        Map.CurrentObject.Kind = cBitmap;
        Map.CurrentObject.Class = kMapLogoClass;
        Map.CurrentObject.Layer = 49;
        Map.SetBitmapBlock(block);
        Map.PostObject();
    });
    if (at < 0) return;
    // Pairs the picture's object index with the id_main of its logo row. The pointer line and dot
    // posted next are not recorded.
    Base.LogoNotes.push_back({at, idMain});
    postPointer(Map, kMapLogoClass, 48, X0, Y0, X4, Y4, X0, Y0);
}

// Needs no query of its own, so PlaceMapLogos can call it while still stepping through QAdr. Icon
// 7 gives the name "logo_7" and the list "7;". The second value recorded in LogoNotes is the icon
// number here, where PutMapLogo stores an id_main.
void PutMapLogoNote(TBase& Base, TCartorix& Map, int X1, int Y1, int X0, int Y0, int Icon) {
    const QString icon = QString::number(Icon);
    const int32_t at = posted(Map, [&] {
        Map.NewObject();
        Map.CurrentObject.Kind = cZametka;
        Map.CurrentObject.Class = kMapLogoNoteClass;
        Map.CurrentObject.Layer = 48;
        Map.SetZametka({float(X1), float(Y1), kMarkerLibrary, QStringLiteral("logo_") + icon, icon + u';'});
        Map.PostObject();
    });
    if (at < 0) return;
    Base.LogoNotes.push_back({at, Icon});
    postPointer(Map, 0, 47, X1, Y1, X0, Y0, X0, Y0);
}

void PlaceMapLogos(TTown& Town) {
    if (Town.Map == nullptr || !Town.Base || DataModule1 == nullptr) return;
    TBase& base = *Town.Base;
    TCartorix& map = *Town.Map;
    // The objects of the previous map are gone: nothing recorded of them may be deleted.
    base.LogoNotes.clear();
    base.CardLogoNotes.clear();
    base.MarkerMapIds.clear();
    base.MarkerNoteIndexes.clear();
    base.MarkerByTarget.clear();
    base.MarkerCount = 0;
    // These two are appended to below, so without clearing them a second map load would double
    // their entries.
    base.LogoIconIds.clear();
    base.CardLogoPlaces.clear();
    try {
        plat::db::Query& q = DataModule1->QAdr;
        struct Placement {
            int x1, y1, x2, y2, x0, y0, x4, y4, logo;
        };
        // All rows are collected and QAdr closed before the first logo is posted, since PutMapLogo
        // runs a query for each one, on QPhones.
        std::vector<Placement> placements;
        q.Close();
        q.SQL = QStringLiteral("SELECT x1, y1, x2, y2, x0, y0, x4, y4, id_logo FROM logo_kord");
        // QAdr may still hold parameters from its previous use; none of the three statements here
        // takes any.
        q.Parameters.clear();
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            placements.push_back({intField(q, "x1"), intField(q, "y1"), intField(q, "x2"), intField(q, "y2"),
                                  intField(q, "x0"), intField(q, "y0"), intField(q, "x4"), intField(q, "y4"),
                                  intField(q, "id_logo")});
        q.Close();
        for (const Placement& p : placements)
            PutMapLogo(base, map, p.x1, p.y1, p.x2, p.y2, p.x0, p.y0, p.x4, p.y4, p.logo);

        q.SQL = QStringLiteral("SELECT x1, y1, x0, y0, icon FROM logo_p");
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            PutMapLogoNote(base, map, intField(q, "x1"), intField(q, "y1"), intField(q, "x0"), intField(q, "y0"),
                           intField(q, "icon"));
        q.Close();

        q.SQL = QStringLiteral("SELECT icon, x1, y1 FROM logo_r");
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) {
            const int32_t id = intField(q, "icon");
            // One row is one place, and an icon may have several: rows for icons 3, 3 and 8 give
            // "3;3;8;" and two places under key 3.
            base.LogoIconIds += QString::number(id) + u';';
            base.CardLogoPlaces[id].emplace_back(intField(q, "x1"), intField(q, "y1"));
        }
        q.Close();
    } catch (const std::exception&) {
        // The exception may have left QAdr open in the middle of a table. Logos posted before the
        // failure stay on the map and in LogoNotes.
        DataModule1->QAdr.Close();
        ShowErrorMessage(17);
    }
}

// A null Sender is taken as the current town's map.
void AdvertsFeature::Cartorix1AfterLoad(QObject* Sender) {
    TTown* town = World != nullptr ? World->currentTown() : nullptr;
    // The current town's map was just loaded; another map's load places nothing.
    if (town == nullptr || town->Map == nullptr || (Sender != nullptr && Sender != town->Map)) return;
    PlaceMapLogos(*town);
}
