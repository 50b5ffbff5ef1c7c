// TCartorix: scale and window of the view, the world/screen transforms and
// zooming. Drawing belongs to the rendering pipeline (render.cpp); scrolling
// lives in view_scroll.cpp.
#include "map/cartorix.h"

#include "map/draw_object.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr float kLimit = TCartorix::kScreenLimit;

float clampScreen(float v) {
    // std::clamp lets a not-a-number through, since every comparison with it is false, so it is
    // caught first. Infinities end at the limit.
    if (std::isnan(v)) return 0;
    return std::clamp(v, -kLimit, kLimit);
}

// Rounds a screen offset pair to pixels; (cx, cy) is the view centre. Far points
// are pulled in along the ray from the centre, so a segment with a visible end
// keeps its direction on screen.
QPoint roundFar(double sx, double sy, double cx, double cy) {
    double vx = sx - cx, vy = sy - cy;
    if (std::isnan(vx)) vx = 0;
    if (std::isnan(vy)) vy = 0;
    // An infinite offset cannot be scaled down, because infinity times the zero factor is not a
    // number. It becomes a bare direction instead: infinitely far right and 40 down turns into
    // straight right, and two infinite axes into a diagonal.
    if (std::isinf(vx) || std::isinf(vy)) {
        vx = std::isinf(vx) ? std::copysign(1.0, vx) : 0.0;
        vy = std::isinf(vy) ? std::copysign(1.0, vy) : 0.0;
        vx *= TCartorix::kFarLimit;
        vy *= TCartorix::kFarLimit;
    }
    const double m = std::max(std::fabs(vx), std::fabs(vy));
    if (m > TCartorix::kFarLimit) {
        // One factor for both axes keeps the slope: with the limit L, an offset of (4L, 2L)
        // becomes (L, L/2).
        const double f = TCartorix::kFarLimit / m;
        vx *= f;
        vy *= f;
    }
    // The centre is added back only after the pulling in, so the sum stays near the limit when it
    // is cast to int.
    return QPoint(int(std::nearbyint(vx + cx)), int(std::nearbyint(vy + cy)));
}

// Rounded before clamping, kept in double so that huge values cannot overflow.
double roundedScreen(double v) {
    if (std::isnan(v)) return 0;
    return std::nearbyint(std::clamp(v, -1.0e15, 1.0e15));
}

int clampRounded(double v) { return int(std::clamp(v, double(-kLimit), double(kLimit))); }

} // namespace

// Also refreshes viewWidth_ and viewHeight_ from the current scale. A control 800 pixels wide at
// scale 200 covers 400 units, so with XWind at 100 the centre is at 300.
void TCartorix::ViewCentre(float& x, float& y) {
    viewWidth_ = float(width() * 100.0 / header_.Scale);
    viewHeight_ = float(height() * 100.0 / header_.Scale);
    x = header_.XWind + viewWidth_ / 2;
    y = header_.YWind + viewHeight_ / 2;
}

// Zooms about the middle of the view: at 800 pixels wide, scale 100 and XWind 0, the centre is
// 400; at scale 200 the view is 400 wide and XWind becomes 200. The value is checked after the
// handler has run, and a refused one changes neither scale nor window.
void TCartorix::SetScale(double value) {
    double newScale = value;
    if (OnBeforeChangeScale && !destroying_) OnBeforeChangeScale(newScale);
    // A scale of zero, below zero or not a number would reach a division.
    if (!std::isfinite(newScale) || newScale <= 0) return;
    float cx = 0, cy = 0;
    // Must come before the new scale is stored, or the centre would be worked out with the wrong
    // view size.
    ViewCentre(cx, cy);
    header_.Scale = newScale;
    // Called with the new scale already in the header, but with the window origin and scaleFactor_
    // still the old ones.
    if (!destroying_) DoChangeScale();
    viewWidth_ = float(width() * 100.0 / header_.Scale);
    viewHeight_ = float(height() * 100.0 / header_.Scale);
    header_.XWind = cx - viewWidth_ / 2;
    header_.YWind = cy - viewHeight_ / 2;
    // Every world-to-screen transform multiplies by this copy, so it has to change whenever the
    // header's scale does.
    scaleFactor_ = header_.Scale * 0.01;
    Dirty = true;
    Redraw();
    Repaint();
}

// The value is the world X at the left edge of the control, the one ScreenToWorld gives for screen
// x 0.
void TCartorix::SetXWind(float value) {
    header_.XWind = value;
    Dirty = true;
    Redraw();
    Repaint();
}

void TCartorix::SetYWind(float value) {
    header_.YWind = value;
    Dirty = true;
    Redraw();
    Repaint();
}

void TCartorix::SetMashtab(int32_t value) {
    // Setting the same value again does not reach the printer settings.
    if (value == header_.Mashtab) return;
    header_.Mashtab = value;
    printerSettings_->SetCustomMashtab(value);
}

// The corners may come in any order. The window is first centred on the rectangle at the old
// scale, and SetScale then keeps that centre.
void TCartorix::ZoomToRect(float x0, float y0, float x1, float y1) {
    const double left = std::min(x0, x1), top = std::min(y0, y1);
    double w = std::fabs(double(x1) - x0), h = std::fabs(double(y1) - y0);
    header_.XWind = float(left + w / 2 - width() * 100.0 / header_.Scale / 2);
    header_.YWind = float(top + h / 2 - height() * 100.0 / header_.Scale / 2);
    // A rectangle without width or height would divide by zero below. This comes after the
    // centring, which needs the true size.
    if (w == 0) w = 1;
    if (h == 0) h = 1;
    const double cw = std::max(width(), 1), ch = std::max(height(), 1);
    // The smaller scale wins, so the whole rectangle fits: 400 by 100 units in an 800 by 600
    // control allows 200 across and 600 down, and 200 is used.
    SetScale(std::min(100.0 / (w / cw), 100.0 / (h / ch)));
}

// Indices outside the list are skipped, and if none is left the view does not move. A negative
// scale asks for the fitted one.
void TCartorix::ZoomToObjects(const std::vector<int32_t>& indices, double scale) {
    const TZevMapList& list = Objects();
    bool any = false;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int32_t i : indices) {
        if (i < 0 || size_t(i) >= list.size()) continue;
        const auto& b = list[size_t(i)].Bounds;
        if (!any) {
            minX = b[0].X, minY = b[0].Y, maxX = b[2].X, maxY = b[2].Y;
            any = true;
            continue;
        }
        minX = std::min(minX, b[0].X);
        minY = std::min(minY, b[0].Y);
        maxX = std::max(maxX, b[2].X);
        maxY = std::max(maxY, b[2].Y);
    }
    if (!any) return;
    header_.XWind = float(minX + (double(maxX) - minX) / 2 - width() * 100.0 / header_.Scale / 2);
    header_.YWind = float(minY + (double(maxY) - minY) / 2 - height() * 100.0 / header_.Scale / 2);
    double w = double(maxX) - minX, h = double(maxY) - minY;
    // A single point would have no extent. With 0.1 a control of 800 by 600 comes to a scale of
    // 600000, which ScaleFind then limits.
    if (w == 0) w = 0.1;
    if (h == 0) h = 0.1;
    // A control of no width or height would give a scale of 0.
    const double cw = std::max(width(), 1), ch = std::max(height(), 1);
    double fitted = std::min(100.0 / (w / cw), 100.0 / (h / ch));
    fitted = std::min(fitted, double(ScaleFind));
    // A scale given by the caller is not limited by ScaleFind.
    SetScale(scale >= 0 ? scale : fitted);
}

// Brings the point to the middle of the view. At an unchanged scale and a short distance it
// scrolls; otherwise it sets the window anew.
void TCartorix::ZoomAtPoint(float x, float y, double scale) {
    if (!std::isfinite(scale) || scale <= 0) return;
    float cx = 0, cy = 0;
    ViewCentre(cx, cy);
    if (scale == header_.Scale) {
        const float k = float(scaleFactor_ * ZoomFactor);
        const float dx = float(k * (double(x) - cx)), dy = float(k * (double(y) - cy));
        // Scrolling a full width or height would leave nothing of the old picture on screen, so
        // such distances go on to the full change below.
        if (std::fabs(dx) < float(width()) && std::fabs(dy) < float(height())) {
            const int adx = int(std::nearbyint(std::fabs(dx))), ady = int(std::nearbyint(std::fabs(dy)));
            bool scrolled = true;
            // Offsets are measured from the centre, negative to the left and up. Codes 0 to 3 move
            // along one axis and 4 to 7 along both: dx = -30 and dy = 12 calls ScrollBy(7, 30,
            // 12).
            if (dx < -0.5f) {
                if (dy < -0.5f) ScrollBy(4, adx, ady);
                else if (dy > 0.5f) ScrollBy(7, adx, ady);
                else ScrollBy(0, adx, 0);
            } else if (dx > 0.5f) {
                if (dy < -0.5f) ScrollBy(5, adx, ady);
                else if (dy > 0.5f) ScrollBy(6, adx, ady);
                else ScrollBy(2, adx, 0);
            } else if (dy <= -0.5f) {
                ScrollBy(1, 0, ady);
            } else if (dy >= 0.5f) {
                ScrollBy(3, 0, ady);
            } else {
                scrolled = false;
            }
            if (scrolled && drawingEnabled_) Repaint();
            return;
        }
    }
    header_.XWind = float(x - width() * 100.0 / scale / 2);
    header_.YWind = float(y - height() * 100.0 / scale / 2);
    // Stored before the call because SetScale takes the centre with the scale in the header; with
    // the old one it would not find (x, y) there.
    header_.Scale = scale;
    SetScale(scale);
}

// ---- Transforms ---------------------------------------------------------------

void TCartorix::ScreenToWorld(float& x, float& y) const {
    // World units per pixel: at scale 200 pixel 10 lies 5 units from the left edge. The forward
    // transforms also multiply by ZoomFactor, so the two directions are inverses while that is 1.
    const float f = float(100.0 / header_.Scale);
    x = float(double(x) * f + header_.XWind);
    y = float(double(y) * f + header_.YWind);
}

void TCartorix::WorldToScreenNT(float& x, float& y) const {
    const float k = float(scaleFactor_ * ZoomFactor);
    x = float((double(x) - header_.XWind) * k);
    y = float((double(y) - header_.YWind) * k);
}

void TCartorix::WorldToScreen9x(float& x, float& y) const {
    WorldToScreenNT(x, y);
    // Each axis is limited by itself, so a far point may change its direction from the centre,
    // unlike in roundFar.
    x = clampScreen(x);
    y = clampScreen(y);
}

void TCartorix::WorldToScreen(float& x, float& y) const {
    if (ClampScreenCoordinates) WorldToScreen9x(x, y);
    else WorldToScreenNT(x, y);
}

void TCartorix::PointsToScreenNT(int count, const TMapPoint* points, std::vector<QPoint>& out) const {
    // The caller sizes out beforehand; points beyond its size are not converted.
    const int n = std::min(count, int(out.size()));
    // The factor passes through float as in WorldToScreenNT, so single points and lists are scaled
    // by the same number.
    const double k = float(scaleFactor_ * ZoomFactor);
    const double cx = width() / 2.0, cy = height() / 2.0;
    for (int i = 0; i < n; ++i)
        out[size_t(i)] = roundFar((double(points[i].X) - header_.XWind) * k,
                                  (double(points[i].Y) - header_.YWind) * k, cx, cy);
}

void TCartorix::PointsToScreen9x(int count, const TMapPoint* points, std::vector<QPoint>& out) const {
    const int n = std::min(count, int(out.size()));
    const double k = float(scaleFactor_ * ZoomFactor);
    for (int i = 0; i < n; ++i)
        out[size_t(i)] = QPoint(clampRounded(roundedScreen((double(points[i].X) - header_.XWind) * k)),
                                clampRounded(roundedScreen((double(points[i].Y) - header_.YWind) * k)));
}

void TCartorix::PointsToScreen(int count, const TMapPoint* points, std::vector<QPoint>& out) const {
    if (ClampScreenCoordinates) PointsToScreen9x(count, points, out);
    else PointsToScreenNT(count, points, out);
}

// Returns how many points were written to the front of out. The vector is not shortened, so what
// lies behind them is stale.
int TCartorix::PolylineToScreenNT(int count, const TMapPoint* points, std::vector<QPoint>& out) const {
    const int n = std::min(count, int(out.size()));
    if (n <= 0) return 0;
    // Short lines are converted point for point, without thinning.
    if (count <= 10) {
        PointsToScreenNT(n, points, out);
        return n;
    }
    const double k = float(scaleFactor_ * ZoomFactor);
    const double cx = width() / 2.0, cy = height() / 2.0;
    auto convert = [&](int i) {
        return roundFar((double(points[i].X) - header_.XWind) * k, (double(points[i].Y) - header_.YWind) * k, cx, cy);
    };
    out[0] = convert(0);
    int written = 1;
    for (int i = 1; i < n; ++i) {
        const QPoint p = convert(i);
        const QPoint& last = out[size_t(written - 1)];
        // Distance is measured from the last point kept, not the last one seen, so small steps add
        // up until one is kept. After (10, 10), the point (11, 10) is dropped and (11, 11) is
        // kept.
        if (std::abs(int64_t(p.x()) - last.x()) + std::abs(int64_t(p.y()) - last.y()) >= 2)
            out[size_t(written++)] = p;
    }
    return written;
}

// Thins less than PolylineToScreenNT: a point is dropped only when it rounds to the very pixel
// kept last, compared before clamping.
int TCartorix::PolylineToScreen9x(int count, const TMapPoint* points, std::vector<QPoint>& out) const {
    const int n = std::min(count, int(out.size()));
    if (n <= 0) return 0;
    if (count <= 5) {
        PointsToScreen9x(n, points, out);
        return n;
    }
    const double k = float(scaleFactor_ * ZoomFactor);
    int written = 0;
    for (int i = 0; i < n; ++i) {
        const double rx = roundedScreen((double(points[i].X) - header_.XWind) * k);
        const double ry = roundedScreen((double(points[i].Y) - header_.YWind) * k);
        if (written > 0) {
            const QPoint& last = out[size_t(written - 1)];
            if (rx == last.x() && ry == last.y()) continue;
        }
        out[size_t(written++)] = QPoint(clampRounded(rx), clampRounded(ry));
    }
    return written;
}

int TCartorix::PolylineToScreen(int count, const TMapPoint* points, std::vector<QPoint>& out) const {
    return ClampScreenCoordinates ? PolylineToScreen9x(count, points, out) : PolylineToScreenNT(count, points, out);
}

float TCartorix::MouseWorldX() const {
    // Converted anew at each call, so the result follows scrolling and zooming even while the
    // mouse rests.
    float x = float(LastMousePos.x()), y = float(LastMousePos.y());
    ScreenToWorld(x, y);
    return x;
}

float TCartorix::MouseWorldY() const {
    float x = float(LastMousePos.x()), y = float(LastMousePos.y());
    ScreenToWorld(x, y);
    return y;
}

void TCartorix::Repaint() {
    if (destroying_) return;
    // Every view change ends here: the overview's frame follows it from the cached picture.
    if (smallView_ != nullptr) {
        const TFramedView now{header_.Scale, header_.XWind, header_.YWind, width(), height()};
        // Redrawn only when scale, window or control size differ from what was framed last. It
        // stands before the visibility test, so the overview follows even while this control is
        // hidden.
        if (!(now == framedView_)) DrawOverviewFrame();
    }
    if (!isVisible()) return;
    // Qt paints at once here instead of queuing as update() would, so the new view is on screen
    // when the caller goes on.
    repaint();
}

// A grown control gets its new strips when it paints; a smaller one keeps its picture.
void TCartorix::resizeEvent(QResizeEvent* event) { TMyImage::resizeEvent(event); }
