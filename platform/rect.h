// Integer rectangles with GDI semantics: Right and Bottom lie outside the
// rectangle, so Width = Right - Left. Never mix with QRect's inclusive right().
#pragma once

#include <QRect>

#include <algorithm>
#include <cstdint>

namespace plat {

struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    constexpr int32_t Width() const { return Right - Left; }
    constexpr int32_t Height() const { return Bottom - Top; }
    constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    // The same pixels as a QRect; the rectangle is normalised first. Coordinates far
    // outside any device are brought in first, so no width or height overflows.
    QRect toQRect() const {
        const int32_t l = ClampScreen(Left), t = ClampScreen(Top), r = ClampScreen(Right), b = ClampScreen(Bottom);
        return QRect(std::min(l, r), std::min(t, b), l < r ? r - l : l - r, t < b ? b - t : t - b);
    }
    // Well beyond any device, and twice it still fits an int.
    static constexpr int32_t kScreenLimit = 1 << 28;
    static constexpr int32_t ClampScreen(int32_t v) { return std::clamp(v, -kScreenLimit, kScreenLimit); }
    static TRect fromQRect(const QRect& r) {
        return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    }
    friend constexpr bool operator==(const TRect&, const TRect&) = default;
};

constexpr TRect Rect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return {left, top, right, bottom};
}

} // namespace plat
