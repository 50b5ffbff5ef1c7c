/*
 * Builds and tears down the map control, stores its properties, passes events to the handlers
 * assigned from outside, and links maps so that several show the same objects. A setter that
 * changes the picture stores the value, sets Dirty, then calls Redraw for the back buffer and
 * Repaint for the screen. A linked view borrows its main map's object list, index, summary and
 * dictionaries by pointer, but keeps its own copy of the header and extents. NotifyLinkedViews
 * refreshes those copies in both directions after a change. The destructor raises destroying_
 * first, because the unlinking steps after it run the same setters.
 */
#include "map/cartorix.h"

#include "map/draw_object.h"
#include "map/icon_library.h"
#include "map/list_summary.h"
#include "map/map_cursors.h"
#include "map/map_tools.h"
#include "map/pen_brush_cache.h"
#include "platform/cp1251.h"
#include "platform/rtl.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace {

// The cut comes after the conversion, so the 255 counts CP1251 bytes, one per character: a name of
// 300 letters keeps its first 255 and loses the rest silently.
QByteArray shortStringBytes(const QString& text) { return plat::toCp1251(text).left(255); }

} // namespace

TCartorix::TCartorix(QWidget* parent) : TMyImage(parent) {
    // Qt no longer erases the background before a paint, so the painting code has to cover every
    // pixel it is asked for.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking Qt reports mouse moves only while a button is held, and the cursor could
    // not follow what lies under a hovering mouse.
    setMouseTracking(true);
    // The map's menus open only from the editing tools; a right click on a map that
    // does not edit must not reach a parent's context menu either.
    setContextMenuPolicy(Qt::PreventContextMenu);

    OverlayBitmap = QImage();
    drawObject_ = std::make_unique<TDrawObject>();
    penCache_ = std::make_unique<TPenCache>();
    brushCache_ = std::make_unique<TBrushCache>();
    ScreenPoints.resize(kScreenPointCapacity);

    printerSettings_ = std::make_unique<tZevMapPrinterSettings>();
    options_ = std::make_unique<tZevMapOptions>();
    options_->OnChange = [this] { ApplyOptions(); };
    options_->NotifyOwner = false;
    options_->FontSystem = QStringLiteral("Arial Cyr");
    options_->FontSystem1 = QStringLiteral("Times New Roman Cyr");
    options_->MeasureFontSize = 12;
    options_->View3D = false;
    options_->MinScale3D = 299.0f;
    options_->AlphaBlending = 255;
    options_->UseGDIPlus = false;
    options_->AntiAliasing = zevSmoothingModeDefault;
    options_->mpGuideLines = true;
    options_->mpEdit = true;
    options_->NotifyOwner = true;
    options_->RefreshLink = false;
    options_->ZoneScroll = 30;
    options_->WidthRectLinza = 3;
    options_->BorderSelectedObject = true;
    options_->UndoLevels = 20;

    drawErrorBitmap();

    blinkTimer_ = new QTimer(this);
    blinkTimer_->setInterval(750);
    connect(blinkTimer_, &QTimer::timeout, this, &TCartorix::BlinkTimer);
    blinkTimer_->start();

    // Replaces the whole header, so the date has to be set after it.
    resetHeader();
    header_.Date = plat::Date();

    // Reserved lazily: a fly-to map or an empty tab holds no objects.
    ownIndex_ = std::make_unique<TZevMapIndex>(&ownObjects_);
    // index_ and summary_ start null, unlike the object list and dictionary pointers, and Index()
    // and Summary() dereference them unchecked. They must be set before the setters further down,
    // which already call Redraw.
    index_ = ownIndex_.get();
    ownSummary_ = std::make_unique<TListSummary>();
    summary_ = ownSummary_.get();
    indexSize_ = 1000;

    buildPopupMenus();
    fillMenuTable();
    tools_ = std::make_unique<TMapTools>();

    CurrentIndex = -1;
    SetBackgroundColor(plat::clGreen);
    instrument_ = iPick;
    SelectedObject = false;
    guideColor_ = plat::clSilver;
    guideStepX_ = 50;
    guideStepY_ = 50;

    RegisterMapCursors();
    scrollMarker_ = LoadMapPicture(QStringLiteral("ScrollM"));

    Dirty = true;
    FillObjectClasses(ObjectClassCatalogue);
    SetFilter(false);
    ScaleFind = 800;
    ownDataMirror_.Header = header_;
}

TCartorix::~TCartorix() {
    // Nothing may paint or call out of a map that is going away.
    destroying_ = true;
    OnChangeScale = nullptr;
    OnBeforeChangeScale = nullptr;
    OnProgress = nullptr;
    OnBeforeLoad = nullptr;
    OnAfterLoad = nullptr;
    options_->OnChange = nullptr;
    // The icon set belongs to whoever attached it (the data module shares it with
    // every map): the map only detaches from it.
    if (zevMapIcon_ != nullptr) zevMapIcon_->DetachView(this);
    zevMapIcon_ = nullptr;
    SetSmallView(nullptr);
    SetCartorixProperty(nullptr);
    companion_.reset();
    blinkTimer_->stop();
    // Walks a copy: SetMainCartorix(nullptr) calls back into RemoveLinkedView, which erases from
    // linkedViews_. Every view must return to its own data here, or its borrowed pointers would
    // outlive this map's lists.
    for (TCartorix* view : std::vector<TCartorix*>(linkedViews_)) view->SetMainCartorix(nullptr);
    // Unlinking points objects_ back at this map's own list, so that the ClearMap after it does
    // not reach the main map's objects.
    if (mainCartorix_ != nullptr) SetMainCartorix(nullptr);
    ClearMap();
    SetScanMap(nullptr);
}

// Scale is a percentage and scaleFactor_ the same value as a factor: 100.0 goes with 1.0. Whoever
// writes one must keep the other in step.
void TCartorix::resetHeader() {
    header_ = MapStreamHeader();
    header_.Scale = 100.0;
    scaleFactor_ = 1.0;
}

void TCartorix::drawErrorBitmap() {
    errorBitmap_ = QImage(32, 32, QImage::Format_RGB32);
    errorBitmap_.fill(Qt::red);
    QPainter p(&errorBitmap_);
    p.setPen(Qt::white);
    // With a one-pixel pen drawRect reaches one pixel beyond the given size: width 31 from 0 ends
    // on pixel 31, the last of 32, and the black frame inside covers 1 to 30.
    p.drawRect(0, 0, 31, 31);
    p.setPen(Qt::black);
    p.drawRect(1, 1, 29, 29);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11); // 8 points at 96 dpi
    p.setFont(font);
    p.setPen(Qt::yellow);
    p.drawText(QRect(3, 4, 29, 27), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Error!"));
}

// The position of a menu in this table is the index PopupMenu(i) takes, 0 to 4, so entries must
// not be reordered. The captions are decoded as UTF-8, which the source text must therefore be.
void TCartorix::buildPopupMenus() {
    struct Item {
        const char* caption;
        const char* name;
    };
    const std::vector<std::vector<Item>> menus = {
        {{"Удалить узел графа", "DeleteVertex"}},
        {{"Удалить ребро графа", "DeleteEdge"}},
        {{"Удалить точку ребра графа", "DeleteEdgePoint"}},
        {{"Реинициализировать локальный центр объекта", "ReinitCentre"}},
        {{"Добавить узловую точку", "InsertPixel"},
         {"Удалить узловую точку", "DeletePixel"},
         {"Сопоставить узловую точку", "AlignPixel"}},
    };
    for (const auto& items : menus) {
        auto* menu = new QMenu(this);
        for (const Item& item : items) {
            QAction* action = menu->addAction(QString::fromUtf8(item.caption));
            // MenuItemClick receives only the action, so this name, not the translated caption, is
            // what tells the commands apart.
            action->setObjectName(QString::fromLatin1(item.name));
            connect(action, &QAction::triggered, this, [this, action] { MenuItemClick(action); });
        }
        popupMenus_.push_back(menu);
    }
}

// The timer runs for the whole life of the map, and a tick returns at once while nothing blinks.
// Each working tick flips the phase, so at 750 ms a full blink takes two ticks, 1.5 seconds.
void TCartorix::BlinkTimer() {
    if (BlinkSet.empty()) return;
    if (Objects().empty()) {
        BlinkSet.clear();
        return;
    }
    BlinkPhase = !BlinkPhase;
    Dirty = true;
    Redraw();
    Repaint();
}

// ---- Properties -------------------------------------------------------------

void TCartorix::SetFileName(const QString& value) { fileName_ = plat::Trim(value); }

QString TCartorix::GetNameMap() const { return plat::fromCp1251(header_.NameMap); }
void TCartorix::SetNameMap(const QString& value) { header_.NameMap = shortStringBytes(value); }
QString TCartorix::GetCreatedBy() const { return plat::fromCp1251(header_.CreatedBy); }
void TCartorix::SetCreatedBy(const QString& value) { header_.CreatedBy = shortStringBytes(value); }

// There is no comparison with the old value, here or in the guide, filter and grass setters: each
// call costs a full redraw, even for the same value.
void TCartorix::SetBackgroundColor(TColor value) {
    backgroundColor_ = value;
    Dirty = true;
    Redraw();
    Repaint();
}

void TCartorix::SetGuideColor(TColor value) {
    guideColor_ = value;
    Dirty = true;
    Redraw();
    Repaint();
}

void TCartorix::SetGuideStepX(int32_t value) {
    guideStepX_ = value;
    Dirty = true;
    Redraw();
    Repaint();
}

void TCartorix::SetGuideStepY(int32_t value) {
    guideStepY_ = value;
    Dirty = true;
    Redraw();
    Repaint();
}

void TCartorix::SetFilter(bool value) {
    filter_ = value;
    Dirty = true;
    // The selection is given up on every call, also when the filter keeps its value.
    SelectedObject = false;
    Redraw();
    Repaint();
}

void TCartorix::SetGrass(const QImage& value) {
    // A deep copy, so later changes to the caller's pixels, or the end of a buffer they lie in, do
    // not reach the map.
    grass_ = value.copy();
    Dirty = true;
    Redraw();
    Repaint();
}

int TCartorix::GetTimerInterval() const { return blinkTimer_->interval(); }

void TCartorix::SetTimerInterval(int value) {
    // QTimer restarts its count on a new interval, as the blink timer must.
    blinkTimer_->setInterval(value);
    // Only a running timer is started again; a stopped one takes the new interval and stays
    // stopped.
    if (blinkTimer_->isActive()) blinkTimer_->start();
}

void TCartorix::SetScanMap(TMapRasterLayer* value) {
    if (value == scanMap_) return;
    if (scanMap_ != nullptr) scanMap_->RemoveMap(this);
    scanMap_ = value;
    if (scanMap_ != nullptr) scanMap_->AddMap(this);
    // From the destructor only the detaching matters; the map must not be drawn any more.
    if (destroying_) return;
    Dirty = true;
    Redraw();
    Repaint();
}

void TCartorix::SetCartorixProperty(TMapPropertyView* value) {
    if (value == cartorixProperty_) return;
    TMapPropertyView* old = cartorixProperty_;
    // Stored before the frames are called: if DetachMap or SetMap calls back into this setter with
    // the same value, the first line ends it instead of recursing. The checks of Map() likewise
    // stop the two sides from undoing each other's link.
    cartorixProperty_ = value;
    if (old != nullptr && old->Map() == this) old->DetachMap();
    if (value != nullptr && value->Map() != this) value->SetMap(this);
}

void TCartorix::SetCompanion(std::unique_ptr<TMapCompanion> value) {
    companion_ = std::move(value);
}

void TCartorix::TextToolPress(int X, int Y) {
    if (companion_ != nullptr) companion_->TextToolPress(X, Y);
}

void TCartorix::NoteToolPress(int X, int Y) {
    if (companion_ != nullptr) companion_->NoteToolPress(X, Y);
}

void TCartorix::DrawScanMap(plat::Canvas& Canvas, uint8_t Type, float X0, float Y0, float X1, float Y1) {
    // The layer is drawn in one place only: a call with a Type other than the layer's own draws
    // nothing, so a caller may ask for each type in turn.
    if (scanMap_ == nullptr || scanMap_->DrawnLayer() != Type) return;
    const QImage* view =
        scanMap_->RenderView(QSize(Canvas.Width(), Canvas.Height()), backgroundColor_, X0, Y0, X1, Y1, Scale());
    // RenderView may give no picture, and then no painter is requested. The view is made for the
    // canvas size, which is why it goes to (0, 0) unscaled.
    QPainter* painter = view != nullptr ? Canvas.ActivePainter() : nullptr;
    if (painter != nullptr) painter->drawImage(0, 0, *view);
}

void TCartorix::SetZevMapIcon(TZevIcon* value) {
    if (value != zevMapIcon_) {
        if (zevMapIcon_ != nullptr) zevMapIcon_->DetachView(this);
        if (value != nullptr) value->AttachView(this);
        zevMapIcon_ = value;
    }
    // Only marks the map, also when the set is unchanged; the new pictures appear at the next
    // Redraw.
    Dirty = true;
}

// The map asks the set for each picture when it draws; a change needs nothing more.
void TCartorix::ZevIconChanged(TZevIcon*) {}

void TCartorix::ZevIconDestroyed(TZevIcon* set) {
    // A message from a set that was already replaced must not drop the present one. DetachView is
    // not called, since the set itself is going away.
    if (set != zevMapIcon_) return;
    zevMapIcon_ = nullptr;
    Dirty = true;
}

// ---- Events -------------------------------------------------------------------

void TCartorix::DoBeforeLoad() {
    if (OnBeforeLoad) OnBeforeLoad(this);
}
void TCartorix::DoAfterLoad() {
    if (OnAfterLoad) OnAfterLoad(this);
}
void TCartorix::DoBeforeScroll() {
    if (OnBeforeScroll) OnBeforeScroll(this);
}
void TCartorix::DoAfterScroll() {
    if (OnAfterScroll) OnAfterScroll(this);
}
void TCartorix::DoChangeScale() {
    if (OnChangeScale) OnChangeScale(this);
}
void TCartorix::DoAfterFind(bool value) {
    if (OnAfterFind) OnAfterFind(this, value);
}
void TCartorix::DoAfterLocate(bool value) {
    // The property frame is refreshed before the handler runs, so the handler finds it already
    // showing the current object. DoAfterPostObject keeps the same order.
    if (cartorixProperty_ != nullptr) cartorixProperty_->ShowObject();
    if (OnAfterLocate) OnAfterLocate(this, value);
}
void TCartorix::DoBeforePostObject() {
    if (OnBeforePostObject) OnBeforePostObject(this);
}
void TCartorix::DoAfterPostObject() {
    if (cartorixProperty_ != nullptr) cartorixProperty_->ShowObject();
    if (OnAfterPostObject) OnAfterPostObject(this);
}
void TCartorix::DoAfterAppendObject() {
    if (OnAfterAppendObject) OnAfterAppendObject(this);
}

// The handler may change chosen, but its choice counts only if it also sets active: asked for 5, a
// handler that writes 7 and leaves active false still gets 5. It is called on every request; only
// setting the widget's cursor is skipped when the result is unchanged.
void TCartorix::ChangeCursor(int cursor) {
    int chosen = cursor;
    bool active = false;
    if (OnCursorChange) OnCursorChange(chosen, active);
    const int target = active ? chosen : cursor;
    if (target == cursor_) return;
    cursor_ = target;
    setCursor(CursorByNumber(target));
}

void TCartorix::CMMouseEnter() {
    if (OnMouseEnter) OnMouseEnter(this);
}

void TCartorix::CMMouseLeave() {
    // Leaving the control stops both before the handler runs, so the handler sees them already
    // cleared.
    EdgeScrolling = false;
    Dragging = false;
    if (OnMouseLeave) OnMouseLeave(this);
}

void TCartorix::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    const QPoint screen = event->globalPosition().toPoint();
    TShiftState shift = ShiftStateOf(*event);
    bool handled = false;
    if (OnMouseWheel) OnMouseWheel(this, shift, delta, screen, handled);
    if (!handled) {
        // The directional handlers are a fallback for a turn OnMouseWheel left unhandled. A purely
        // horizontal turn has delta 0 and reaches neither.
        if (delta < 0 && OnMouseWheelDown) OnMouseWheelDown(this, shift, screen, handled);
        if (delta > 0 && OnMouseWheelUp) OnMouseWheelUp(this, shift, screen, handled);
    }
    // An event left unaccepted is passed on by Qt to the parent widget, which can then scroll
    // instead.
    event->setAccepted(handled);
}

void TCartorix::keyReleaseEvent(QKeyEvent* event) {
    uint16_t key = VirtualKeyOf(*event);
    if (OnKeyUp) OnKeyUp(this, key, ShiftStateOf(*event));
}

void TCartorix::enterEvent(QEnterEvent*) { CMMouseEnter(); }

void TCartorix::leaveEvent(QEvent*) { CMMouseLeave(); }

// ---- Linked views ---------------------------------------------------------------

void TCartorix::AddLinkedView(TCartorix* map) {
    // A view listed twice would be refreshed twice, and since RemoveLinkedView erases one entry,
    // the other would stay behind as a dangling pointer.
    if (map == nullptr || std::find(linkedViews_.begin(), linkedViews_.end(), map) != linkedViews_.end()) return;
    linkedViews_.push_back(map);
}

void TCartorix::RemoveLinkedView(TCartorix* map) {
    auto it = std::find(linkedViews_.begin(), linkedViews_.end(), map);
    if (it != linkedViews_.end()) linkedViews_.erase(it);
}

// Resets exactly the five pointers SetMainCartorix borrows; a further shared structure has to be
// added in both places. The header and extents are copies, which the caller restores from
// ownDataMirror_.
void TCartorix::useOwnData() {
    objects_ = &ownObjects_;
    index_ = ownIndex_.get();
    summary_ = ownSummary_.get();
    streets_ = &ownStreets_;
    towns_ = &ownTowns_;
}

// Links this map to value, or unlinks it for null. Linking takes the pointers value itself uses,
// so linking to a view that is already linked leads to the objects of that view's main map.
void TCartorix::SetMainCartorix(TCartorix* value) {
    if (value == this) return;
    // The live state a linked view returns to when it is unlinked.
    if (mainCartorix_ == nullptr) {
        // Saved only while unlinked: moving from one main map straight to another must not
        // overwrite the own state with a borrowed header. Null on an unlinked map saves here and
        // reads the same values back below.
        ownDataMirror_.Header = header_;
        ownDataMirror_.Extents = MapExtents;
    }
    if (value != nullptr) {
        if (mainCartorix_ != nullptr) mainCartorix_->RemoveLinkedView(this);
        value->AddLinkedView(this);
        mainCartorix_ = value;
        objects_ = value->objects_;
        index_ = value->index_;
        summary_ = value->summary_;
        streets_ = value->streets_;
        towns_ = value->towns_;
        // The whole header is taken over, so the view starts at the main map's scale and position;
        // unlinking brings back those it had before.
        header_ = value->header_;
        MapExtents = value->MapExtents;
        CurrentAdres.Street = value->CurrentAdres.Street;
        NotifyLinkedViews(true, true);
    } else {
        if (mainCartorix_ != nullptr) mainCartorix_->RemoveLinkedView(this);
        mainCartorix_ = nullptr;
        useOwnData();
        header_ = ownDataMirror_.Header;
        MapExtents = ownDataMirror_.Extents;
    }
    // The header may have been exchanged above, so the factor is derived again: a Scale of 150
    // gives 1.5.
    scaleFactor_ = header_.Scale * 0.01;
    Dirty = true;
    Redraw();
    Repaint();
}

// Only the object count, the next free codes and the extents cross over; the other map keeps its
// own scale and position.
void TCartorix::pushTo(TCartorix& other, bool withTown) {
    other.header_.ObjectCount = header_.ObjectCount;
    other.header_.NextStreetCode = header_.NextStreetCode;
    other.header_.NextTownCode = header_.NextTownCode;
    other.MapExtents = MapExtents;
    other.Dirty = true;
    // Both maps have the same object in the edit buffer, so the other's copy would be out of date
    // after an edit. An index of -1 on both sides matches too.
    if (other.CurrentIndex == CurrentIndex) {
        other.CurrentObject = CurrentObject;
        other.CurrentText = CurrentText;
        if (withTown) other.CurrentAdres.Town = CurrentAdres.Town;
        other.CurrentAdres.Street = CurrentAdres.Street;
        other.CurrentAdres.House = CurrentAdres.House;
    }
    other.Redraw();
    other.Repaint();
}

// Spreads a change through all connected maps. With views B and C of A, a call on B refreshes A; A
// refreshes B, whose nested call returns at once, then C; C refreshes A again, where the spreading
// ends. Without notifying_ the maps would call each other endlessly. The two flags are only passed
// along.
void TCartorix::NotifyLinkedViews(bool flag1, bool flag2) {
    if (notifying_ || destroying_) return;
    notifying_ = true;
    struct Reset {
        bool& flag;
        // Clears the flag on every way out, exceptions included; left set, it would block all
        // later notifications of this map.
        ~Reset() { flag = false; }
    } reset{notifying_};
    if (mainCartorix_ != nullptr) {
        // Redrawing can run handlers that delete the main map; the QPointer then turns null and
        // the nested call is skipped.
        QPointer<TCartorix> main(mainCartorix_);
        pushTo(*main, false);
        if (main) main->NotifyLinkedViews(flag1, flag2);
    }
    for (TCartorix* view : std::vector<TCartorix*>(linkedViews_)) {
        // The loop runs over a copy because handlers may unlink or delete views meanwhile. A
        // destroyed view has taken itself off the real list, so the pointer is looked up there
        // before it is used.
        if (std::find(linkedViews_.begin(), linkedViews_.end(), view) == linkedViews_.end()) continue;
        pushTo(*view, true);
        view->NotifyLinkedViews(flag1, flag2);
    }
}

// A plain switch, not a counter: one EnableDrawing ends any number of DisableDrawing calls. It
// reaches the directly linked views, not the views of those.
void TCartorix::DisableDrawing() {
    drawingEnabled_ = false;
    for (TCartorix* view : linkedViews_) view->drawingEnabled_ = false;
}

void TCartorix::EnableDrawing() {
    drawingEnabled_ = true;
    for (TCartorix* view : linkedViews_) view->drawingEnabled_ = true;
    // This map is redrawn only through the maps connected to it. With neither a main map nor views
    // nothing is drawn here, and a Dirty mark waits for the next Redraw.
    NotifyLinkedViews(true, false);
}
