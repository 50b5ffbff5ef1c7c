// TCartorix: scrolling by a step with a partial redraw, the edge zones and the two
// modal scroll loops (edge scroll while a button is held, middle-button scroll).
#include "map/cartorix.h"

#include "map/map_cursors.h"

#include <QEventLoop>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Moves the pixels of img by (sx, sy) in place; the uncovered pixels keep stale values.
void shiftImage(QImage& img, int sx, int sy) {
    const int w = img.width(), h = img.height();
    // Nothing of the picture would stay in view, and rowBytes below would not be positive. The
    // strips ScrollBy redraws then cover the whole view.
    if (std::abs(sx) >= w || std::abs(sy) >= h) return;
    // Pixels smaller than a byte cannot be moved with memmove, so a copy is painted at the offset,
    // in Source mode to replace pixels instead of blending them.
    if (img.depth() % 8 != 0) {
        const QImage copy = img.copy();
        QPainter p(&img);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(sx, sy, copy);
        return;
    }
    const int bpp = img.depth() / 8;
    const size_t rowBytes = size_t(w - std::abs(sx)) * size_t(bpp);
    // For sx = 10 the row is read from column 0 and written at column 10; for sx = -10 it is the
    // other way round.
    const int dstX = std::max(sx, 0) * bpp, srcX = std::max(-sx, 0) * bpp;
    uchar* bits = img.bits();
    const qsizetype stride = img.bytesPerLine();
    auto moveRow = [&](int y) {
        // With sy = 0 source and destination lie in the same row and overlap, which memmove allows
        // and memcpy does not.
        std::memmove(bits + y * stride + dstX, bits + (y - sy) * stride + srcX, rowBytes);
    };
    // Rows are walked away from the direction of the move so no source row is overwritten first.
    if (sy > 0)
        for (int y = h - 1; y >= sy; --y) moveRow(y);
    else
        for (int y = 0; y < h + sy; ++y) moveRow(y);
}

// Waits ms milliseconds in an event loop; false when the map went away meanwhile.
bool waitRound(const QPointer<TCartorix>& map, int ms) {
    // Other events are handled during this wait, so the map's state may change or the map may be
    // deleted; callers must check the result before touching a member.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Ends the wait at once when the map is destroyed, rather than at the timeout.
    QObject::connect(map.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
    timer.start(std::max(ms, 1));
    loop.exec();
    return !map.isNull();
}

bool inRange(int v, int lo, int hi) { return lo <= v && v <= hi; }

} // namespace

// Directions 0 to 3 are left, up, right and down; 4 to 7 are left-up, right-up, right-down and
// left-down. The window position is moved first, then the picture is shifted and only the
// uncovered strips are drawn, or all of it when a shift will not do.
void TCartorix::ScrollBy(int direction, int dx, int dy) {
    if (direction < 0 || direction > 7) return;
    const int w = width(), h = height();
    const double s = header_.Scale;
    // Screen pixels to map units: at Scale 50, a step of 10 pixels is 20 units.
    const double wdx = dx * 100.0 / s, wdy = dy * 100.0 / s;
    // How far the window may pass the map's extents: a third of the view's width, in map units.
    const double m = w / 3.0 * 100.0 / s;
    const double right = header_.XWind + w * 100.0 / s, bottom = header_.YWind + h * 100.0 / s;
    const bool left = direction == 0 || direction == 4 || direction == 7;
    const bool up = direction == 1 || direction == 4 || direction == 5;
    const bool rightward = direction == 2 || direction == 5 || direction == 6;
    const bool down = direction == 3 || direction == 6 || direction == 7;
    // One side over the limit refuses the whole step, diagonals included; the tests come before
    // any change to the header, so no half step is left behind.
    if (options_->LockScrollOutMap) {
        const TMapExtents& e = MapExtents;
        if (left && e.MinX - m > header_.XWind - wdx) return;
        if (up && e.MinY - m > header_.YWind - wdy) return;
        if (rightward && e.MaxX + m < right + wdx) return;
        if (down && e.MaxY + m < bottom + wdy) return;
    }
    if (left) header_.XWind = float(header_.XWind - wdx);
    if (rightward) header_.XWind = float(header_.XWind + wdx);
    if (up) header_.YWind = float(header_.YWind - wdy);
    if (down) header_.YWind = float(header_.YWind + wdy);

    // A buffer of another size, or a step against the grain, is drawn again whole;
    // while drawing is off the strips could not be drawn, so the whole buffer waits.
    // The picture moves by whole device pixels only.
    const qreal ratio = Picture().devicePixelRatio();
    // At a ratio of 1.5 a step of 10 gives 15 device pixels and can be shifted; a step of 5 gives
    // 7.5 and cannot.
    const bool wholeShift = dx * ratio == std::floor(dx * ratio) && dy * ratio == std::floor(dy * ratio);
    if (!drawingEnabled_ || !PictureFits(w, h) || dx < 0 || dy < 0 || !wholeShift) {
        Dirty = true;
        Redraw();
        return;
    }
    // The picture moves against the window: when the window goes left, its pixels go right.
    const int sx = left ? dx : rightward ? -dx : 0;
    const int sy = up ? dy : down ? -dy : 0;
    // Painting on the buffer has to end before its pixels are moved directly.
    BackBufferCanvas().End();
    releaseOverlay();
    // The shift is in device pixels, while the strips below stay in view coordinates.
    shiftImage(Picture(), int(sx * ratio), int(sy * ratio));

    std::vector<plat::TRect> strips;
    // Corners are left, top, right, bottom. A diagonal step uncovers a column and a row, cut so
    // that they do not overlap: in a view of 800 by 600, direction 6 with a step of 20 gives {780,
    // 0, 800, 600} and {0, 580, 780, 600}.
    switch (direction) {
    case 0: strips = {{0, 0, dx, h}}; break;
    case 1: strips = {{0, 0, w, dy}}; break;
    case 2: strips = {{w - dx, 0, w, h}}; break;
    case 3: strips = {{0, h - dy, w, h}}; break;
    case 4: strips = {{0, 0, dx, h}, {dx, 0, w, dy}}; break;
    case 5: strips = {{0, 0, w - dx, dy}, {w - dx, 0, w, h}}; break;
    case 6: strips = {{w - dx, 0, w, h}, {0, h - dy, w - dx, h}}; break;
    default: strips = {{0, 0, dx, h}, {dx, h - dy, w, h}}; break;
    }
    // A step larger than the view puts edges outside it; strips left without area, also those of a
    // zero step, are then dropped.
    for (plat::TRect& r : strips) {
        r.Left = std::clamp(r.Left, 0, w);
        r.Right = std::clamp(r.Right, 0, w);
        r.Top = std::clamp(r.Top, 0, h);
        r.Bottom = std::clamp(r.Bottom, 0, h);
    }
    strips.erase(std::remove_if(strips.begin(), strips.end(), [](const plat::TRect& r) { return r.IsEmpty(); }),
                 strips.end());
    RedrawRects(strips);
}

// Tells whether the point lies in an edge zone, leaving the zone's cursor number in
// ScrollDirection, or 0 outside; EdgeScrollLoop turns that number into a direction.
bool TCartorix::CheckScrollZone(int x, int y) {
    ScrollDirection = 0;
    const int z = options_->ZoneScroll;
    if (z > 0 && !options_->mpNoScroll) {
        // The view is cut into thirds along each side. With a zone of 20, no borders and a view of
        // 900 by 600, the point (10, 300) scrolls left, while (10, 100) lies in the top third and
        // scrolls left-up.
        const int w = width(), h = height(), w3 = w / 3, h3 = h / 3;
        const int bl = options_->BorderLeft, br = options_->BorderRight;
        const int bt = options_->BorderTop, bb = options_->BorderBottom;
        const bool xLeft = inRange(x, 0, z + bl), xLeft3 = inRange(x, 0, w3);
        const bool xRight = inRange(x, w - z - br, w), xRight3 = inRange(x, w - w3, w);
        const bool yTop = inRange(y, 0, z + bt), yTop3 = inRange(y, 0, h3);
        const bool yBottom = inRange(y, h - z - bb, h), yBottom3 = inRange(y, h - h3, h);
        const bool xMid = inRange(x, w3, w - w3), yMid = inRange(y, h3, h - h3);
        int zone = 0;
        // The ranges include both ends, so a point on the line between two thirds fits both; the
        // straight directions are tested first and win there.
        if (xLeft && yMid) zone = MapCursors::crZevLeft;
        else if (xRight && yMid) zone = MapCursors::crZevRight;
        else if (xMid && yTop) zone = MapCursors::crZevUp;
        else if (xMid && yBottom) zone = MapCursors::crZevDown;
        else if ((xLeft && yTop3) || (xLeft3 && yTop)) zone = MapCursors::crZevLeftUp;
        else if ((xRight && yTop3) || (xRight3 && yTop)) zone = MapCursors::crZevRightUp;
        else if ((xRight && yBottom3) || (xRight3 && yBottom)) zone = MapCursors::crZevRightDown;
        else if ((xLeft && yBottom3) || (xLeft3 && yBottom)) zone = MapCursors::crZevLeftDown;
        if (zone != 0) {
            ScrollDirection = zone;
            ChangeCursor(zone);
            return true;
        }
    }
    // During a middle-button scroll AutoScroll picks the cursor, so it is left alone here.
    if (!MiddleScrolling) {
        if (instrument_ == iLinza) ChangeCursor(MapCursors::crLinza);
        else if (instrument_ == iDragMap) ChangeCursor(MapCursors::crZevHand);
        else ChangeCursor(0);
    }
    return false;
}

bool TCartorix::EdgeScrollLoop() {
    // Events handled in waitRound can lead back here while the loop runs; such a call drops
    // ButtonHeld and leaves the scrolling to the outer loop.
    if (edgeScrollRunning_) {
        ButtonHeld = false;
        return true;
    }
    // Callbacks and waits may delete the map; self is checked after them, before any member is
    // used again.
    const QPointer<TCartorix> self(this);
    edgeScrollRunning_ = true;
    if (ScrollDirection != 0) EdgeScrolling = true;
    if (EdgeScrolling) DoBeforeScroll();
    if (!self) return false;
    bool scrolled = false;
    while (EdgeScrolling) {
        if (ScrollDirection >= MapCursors::crZevLeft && ScrollDirection <= MapCursors::crZevLeftDown) {
            const float x = header_.XWind, y = header_.YWind;
            // The subtraction gives directions 0 to 7, so the cursor numbers must follow the order
            // of directions in ScrollBy.
            ScrollBy(ScrollDirection - MapCursors::crZevLeft, options_->StepScroll, options_->StepScroll);
            // A step refused at the map's limit leaves the position unchanged and does not count
            // as scrolling.
            if (header_.XWind != x || header_.YWind != y) scrolled = true;
        }
        if (scrolled) Repaint();
        if (!waitRound(self, options_->DelayScroll)) return scrolled;
        // Taken anew each round, so the direction follows the pointer and the scroll pauses while
        // it is outside the zones.
        CheckScrollZone(LastMousePos.x(), LastMousePos.y());
    }
    if (scrolled) {
        ButtonHeld = false;
        DoAfterScroll();
        if (!self) return true;
    }
    // Cleared only after DoAfterScroll, so a call made from there still counts as nested. The
    // early returns skip it because the map is gone by then.
    edgeScrollRunning_ = false;
    return scrolled;
}

// Chooses a diagonal when both offsets exceed two thirds of the larger one. For dx = 30, dy = -24
// the threshold is 20, giving direction 5 and distance 38, the rounded length; for dx = 30, dy =
// -10 it is direction 2 with distance 30.
TCartorix::TAutoScrollStep TCartorix::AutoScrollStepFor(int dx, int dy) {
    const int t = int(std::max(std::nearbyint(std::abs(dy) * 2 / 3.0), std::nearbyint(std::abs(dx) * 2 / 3.0)));
    const int diagonal = int(std::nearbyint(std::sqrt(double(dx) * dx + double(dy) * dy)));
    using namespace MapCursors;
    if (dx > t && dy < -t) return {5, crZevScrRightUp, diagonal};
    if (dx < -t && dy < -t) return {4, crZevScrLeftUp, diagonal};
    if (dx < -t && dy > t) return {7, crZevScrLeftDown, diagonal};
    if (dx > t && dy > t) return {6, crZevScrRightDown, diagonal};
    if (dx > 0 && std::abs(dy) < t) return {2, crZevScrRight, std::abs(dx)};
    if (dx < 0 && std::abs(dy) < t) return {0, crZevScrLeft, std::abs(dx)};
    if (dy < 0) return {1, crZevScrUp, std::abs(dy)};
    if (dy > 0) return {3, crZevScrDown, std::abs(dy)};
    return {};
}

// Scrolls for as long as MiddleScrolling holds, by a step that grows with the pointer's distance
// from MiddleScrollPoint and is worked out anew each round.
void TCartorix::AutoScroll() {
    const QPointer<TCartorix> self(this);
    DoBeforeScroll();
    if (!self) return;
    while (MiddleScrolling) {
        const TAutoScrollStep step =
            AutoScrollStepFor(LastMousePos.x() - MiddleScrollPoint.x(), LastMousePos.y() - MiddleScrollPoint.y());
        // A negative direction means no step, and the cursor then stays as it was.
        if (step.Direction >= 0) {
            ChangeCursor(step.Cursor);
            // The distance goes in for both axes; ScrollBy uses only those its direction moves
            // along, so a diagonal step moves by the full distance on each.
            ScrollBy(step.Direction, step.Distance, step.Distance);
        }
        Repaint();
        Dirty = true;
        // When the map is gone, DoAfterScroll must not be called on it.
        if (!waitRound(self, options_->DelayScroll)) return;
    }
    DoAfterScroll();
}
