/*
 * Draws the slider from child widgets of the map and converts between the thumb's height and the
 * map's scale. BuildScaleStops, LoadParts and LayoutParts have to run in that order before it can
 * be used. Slots 1 to 9 are a hidden store of pictures, three for each movable or pressable part,
 * and slots 14 to 16 show copies of them. Mouse events pass through the parts' callbacks to the
 * slider, where every change by the user ends in MoveThumb and is reported through OnChange.
 * SetThumbByScale goes the other way and reports nothing.
 */
#include "features/mapcoupling/zoom_slider.h"

#include "map/cartorix.h"
#include "platform/rtl.h"
#include "towndata/model.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

static void initSliderResources() {
    Q_INIT_RESOURCE(slider);
}

// ---- TSliderPart ---------------------------------------------------------------------------

TSliderPart::TSliderPart(QWidget* parent) : QWidget(parent) {
    // Qt then paints no background, so the map shows through the transparent pixels of the
    // picture.
    setAttribute(Qt::WA_NoSystemBackground);
    // Moves must arrive with no button held: the track learns the pointer's height from them
    // before a click.
    setMouseTracking(true);
}

void TSliderPart::SetPicture(const QPixmap& picture) {
    picture_ = picture;
    // A null picture keeps the old size, and paintEvent then draws nothing.
    if (!picture_.isNull()) resize(picture_.size());
    update();
}

void TSliderPart::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    QPainter p(this);
    p.drawPixmap(0, 0, picture_);
}

void TSliderPart::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = true;
    const QPoint at = event->position().toPoint();
    if (OnMouseDown) OnMouseDown(at.x(), at.y());
}

void TSliderPart::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    // A click needs both the press and the release inside the part. OnMouseUp is called even for a
    // release outside, so that a held button's timer stops and a drag ends.
    const bool click = pressed_ && rect().contains(at);
    pressed_ = false;
    if (OnMouseUp) OnMouseUp(at.x(), at.y());
    if (click && OnClick) OnClick();
}

void TSliderPart::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (OnMouseMove) OnMouseMove(at.x(), at.y());
}

void TSliderPart::enterEvent(QEnterEvent*) {
    if (OnMouseEnter) OnMouseEnter();
}

void TSliderPart::leaveEvent(QEvent*) {
    if (OnMouseLeave) OnMouseLeave();
}

// ---- TLineMashtab --------------------------------------------------------------------------

TLineMashtab::TLineMashtab(TCartorix* Owner) : QObject(Owner), Map(Owner) {
    initSliderResources();
    InitPlacement();
    Timer = new QTimer(this);
    Timer->setInterval(100);
    connect(Timer, &QTimer::timeout, this, &TLineMashtab::RepeatTimer);
}

TLineMashtab::~TLineMashtab() {
    // The parts are the slider's: none may call into it once it is gone.
    for (TSliderPart*& part : Parts) {
        // Deleting a child widget also takes it off the map's child list, so the map does not
        // delete it again.
        delete part;
        part = nullptr;
    }
}

void TLineMashtab::InitPlacement() {
    PlaceForSide(0);
}

// Only stores the position; the parts move at the next LayoutParts. Side 0 uses the map's present
// width, so the result goes stale when the map is resized.
void TLineMashtab::PlaceForSide(int Side) {
    if (Map == nullptr) return;
    PosLeft = Side == 0 ? Map->width() - 80 : 40;
    // The top is counted from the window's top, wherever the map sits in it.
    QWidget* window = Map->window();
    const int mapTop = window != Map ? Map->mapTo(window, QPoint(0, 0)).y() : 0;
    // A map 30 pixels below the window's top gets 68 - 30 = 38; one 100 pixels below gets the
    // minimum of 5.
    PosTop = std::max(5, 2 * 34 - mapTop);
}

void TLineMashtab::BuildScaleStops(const TOptions& Options) {
    Axis = TScaleAxis::FromLimits(Options.MinScale, Options.MaxScale);
}

// The widgets are created on the first call and reused later. Each call hides them all, so
// LayoutParts must follow to show the slider again.
void TLineMashtab::LoadParts(const QString& Folder) {
    QWidget* host = Map;
    for (int i = 0; i < kPartCount; ++i) {
        if (Parts[size_t(i)] == nullptr) Parts[size_t(i)] = new TSliderPart(host);
        TSliderPart* part = Parts[size_t(i)];
        part->move(-1000, -1000);
        part->hide();
    }
    // A picture that does not load leaves its part empty; the others still load.
    for (int i = 0; i < 10; ++i) {
        QPixmap picture;
        // Slot 0 takes 6.png and slot 9 takes 15.png.
        if (picture.load(Folder + QLatin1Char('/') + QString::number(6 + i) + QStringLiteral(".png"), "PNG"))
            Parts[size_t(i)]->SetPicture(picture);
    }
}

void TLineMashtab::PlacePart(int Index, int Left, int Top, bool Visible) {
    if (Index < 0 || Index >= kPartCount || Parts[size_t(Index)] == nullptr) return;
    TSliderPart* part = Parts[size_t(Index)];
    part->move(Left, Top);
    part->setVisible(Visible);
    // The part placed last lies on top, which is why LayoutParts places the thumb after the track.
    if (Visible) part->raise();
}

void TLineMashtab::LayoutParts() {
    if (Parts[kTrack] == nullptr) return;
    // Slots 4, 1 and 7 hold the idle pictures, matching the cleared tags below.
    Parts[kPlus]->SetPicture(Parts[4]->Picture());
    Parts[kMinus]->SetPicture(Parts[1]->Picture());
    Parts[kThumb]->SetPicture(Parts[7]->Picture());
    Parts[kPlus]->Tag = Parts[kMinus]->Tag = Parts[kThumb]->Tag = 0;
    const int L = PosLeft, T = PosTop;
    // An empty picture has no size: the layout keeps the pictures' own sizes.
    const int plusH = Parts[4]->Picture().isNull() ? 24 : Parts[4]->Picture().height();
    const int trackH = Parts[kTrack]->Picture().isNull() ? 151 : Parts[kTrack]->Picture().height();
    const int thumbH = Parts[7]->Picture().isNull() ? 6 : Parts[7]->Picture().height();
    PlacePart(kPlus, L, T, true);
    PlacePart(kTrack, L, T + plusH, true);
    PlacePart(kMinus, L, T + trackH + plusH, true);
    ThumbMinTop = T + plusH;
    // The thumb's lower edge stops at the end of the track. With a top of 68 and the fallback
    // sizes 24, 151 and 6 the thumb runs from 92 to 237.
    ThumbMaxTop = T + trackH - thumbH + plusH;
    bindEvents();
    PlacePart(kThumb, L, ThumbMinTop, true);
    // The thumb goes where the map's scale puts it, so relaying the slider out
    // (a side change) never moves the map.
    SetThumbByScale(Map != nullptr ? float(Map->Scale()) : InitialScale);
}

// The parts outlive every new layout, so their callbacks are set once.
void TLineMashtab::bindEvents() {
    if (bound_) return;
    bound_ = true;
    TSliderPart* track = Parts[kTrack];
    track->setCursor(Qt::ArrowCursor);
    track->OnClick = [this] { TrackClick(); };
    track->OnMouseMove = [this](int, int y) { TrackMouseMove(y); };
    TSliderPart* thumb = Parts[kThumb];
    thumb->setCursor(Qt::PointingHandCursor);
    thumb->OnMouseEnter = [this] { SetHover(kThumb, true); };
    thumb->OnMouseLeave = [this] { SetHover(kThumb, false); };
    thumb->OnMouseDown = [this](int, int) { ThumbMouseDown(); };
    thumb->OnMouseUp = [this](int, int) { ThumbMouseUp(); };
    thumb->OnMouseMove = [this](int, int y) { ThumbMouseMove(y); };
    TSliderPart* plus = Parts[kPlus];
    plus->setCursor(Qt::PointingHandCursor);
    plus->OnMouseEnter = [this] { SetHover(kPlus, true); };
    plus->OnMouseLeave = [this] { SetHover(kPlus, false); };
    plus->OnMouseDown = [this](int, int) { PlusMouseDown(); };
    plus->OnMouseUp = [this](int, int) { PlusMouseUp(); };
    TSliderPart* minus = Parts[kMinus];
    minus->setCursor(Qt::PointingHandCursor);
    minus->OnMouseEnter = [this] { SetHover(kMinus, true); };
    minus->OnMouseLeave = [this] { SetHover(kMinus, false); };
    minus->OnMouseDown = [this](int, int) { MinusMouseDown(); };
    minus->OnMouseUp = [this](int, int) { MinusMouseUp(); };
}

int TLineMashtab::ThumbTop() const {
    return Parts[kThumb] != nullptr ? Parts[kThumb]->y() : ThumbMinTop;
}

float TLineMashtab::GetScale() const {
    const int span = ThumbMaxTop - ThumbMinTop;
    // Before the layout there is no travel to divide by, and the largest scale is returned.
    if (span <= 0) return float(Axis.MaxScale());
    // The thumb's top edge is the only record of the value, read in whole percents. In a range of
    // 92 to 237, a top of 128 gives 1 - 36 / 145, or 75 percent.
    const int percent = int(plat::Round((1 - double(ThumbTop() - ThumbMinTop) / span) * 100));
    return float(PercentToScale(percent));
}

void TLineMashtab::SetThumbByScale(float Scale) {
    TSliderPart* thumb = Parts[kThumb];
    if (thumb == nullptr) return;
    // Position 25 in a range of 92 to 237 gives 128.25, rounded to 128. OnChange stays silent, so
    // the thumb can follow the map without moving it.
    const int top = int(plat::Round(double(ThumbMaxTop - ThumbMinTop) * ScaleToPosition(Scale) / 100 + ThumbMinTop));
    thumb->move(thumb->x(), top);
}

void TLineMashtab::MoveThumb(int Delta) {
    TSliderPart* thumb = Parts[kThumb];
    if (thumb == nullptr) return;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. OnChange is called even when the thumb is already at its end.
    thumb->move(thumb->x(), std::clamp(thumb->y() + Delta, ThumbMinTop, std::max(ThumbMinTop, ThumbMaxTop)));
    if (OnChange) OnChange(GetScale());
}

void TLineMashtab::TrackMouseMove(int Y) {
    LastTrackY = Y;
}

void TLineMashtab::TrackClick() {
    TSliderPart* thumb = Parts[kThumb];
    const int trackH = Parts[kTrack] != nullptr ? Parts[kTrack]->height() : 0;
    if (thumb == nullptr || trackH <= 0) return;
    // The click callback carries no position, so the height comes from the last TrackMouseMove.
    // Height 75 on a track of 151 with the range 92 to 237 gives 164.
    thumb->move(thumb->x(),
                int(plat::Round(double(LastTrackY) / trackH * (ThumbMaxTop - ThumbMinTop) + ThumbMinTop)));
    // A zero step clamps the new position and reports the scale.
    MoveThumb(0);
}

void TLineMashtab::PlusMouseDown() {
    SetPressed(kPlus, true);
    TimerTag = -1;
    Timer->start();
    // The first step is taken at once; the timer brings the next one after 100 ms.
    RepeatTimer();
}

void TLineMashtab::MinusMouseDown() {
    SetPressed(kMinus, true);
    TimerTag = 1;
    Timer->start();
    RepeatTimer();
}

void TLineMashtab::PlusMouseUp() {
    SetPressed(kPlus, false);
    Timer->stop();
}

void TLineMashtab::MinusMouseUp() {
    SetPressed(kMinus, false);
    Timer->stop();
}

void TLineMashtab::RepeatTimer() {
    // A travel of 145 pixels takes 15 steps from end to end, the last one cut short by the clamp.
    MoveThumb(TimerTag * 10);
}

void TLineMashtab::ThumbMouseDown() {
    SetPressed(kThumb, true);
    Dragging = true;
}

void TLineMashtab::ThumbMouseUp() {
    SetPressed(kThumb, false);
    Dragging = false;
}

void TLineMashtab::ThumbMouseMove(int Y) {
    // Y is measured from the thumb's own top edge, so adding it brings that edge to the pointer.
    // Moves also arrive while merely hovering, hence the test.
    if (Dragging) MoveThumb(Y);
}

void TLineMashtab::SetPartState(int Part, int Which, bool On) {
    if (Part < kMinus || Part > kThumb || Parts[size_t(Part)] == nullptr) return;
    TSliderPart* part = Parts[size_t(Part)];
    part->Tag = On ? (part->Tag | Which) : (part->Tag & ~Which);
    const int first = Part == kMinus ? 1 : Part == kPlus ? 4 : 7;
    // Pressed wins over hover: "+" with both bits has Tag 3 and shows slot 6, and after the
    // release Tag 1 shows slot 5.
    const int picture = part->Tag == 0 ? first : part->Tag == 1 ? first + 1 : first + 2;
    part->SetPicture(Parts[size_t(picture)]->Picture());
}
