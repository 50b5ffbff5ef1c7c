/*
 * Computes distances, hit tests, crossings, angles and turns on plain coordinates, and also fits
 * rectangles, decodes a bitmap header and sorts integers. Both distances from a line go through
 * one Heron helper and are rounded to whole numbers, and the rectangle tests are built on the
 * outcode. The three public rotations share one template and differ in the type they compute in
 * and in how they round the result. Results come back through reference parameters or return
 * values; the one lasting state is the platform record handed out at the end.
 */
#include "map/geometry.h"

#include "platform/rtl.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace {

// Twice the triangle's area over the base, by Heron's formula; the product is
// clamped at 0 because rounding makes it slightly negative for collinear points.
long double heronDistance(long double a, long double b, long double base) {
    // For sides 3 and 5 over a base of 4, s is 6, the product 36 and its root 6, so the distance
    // is 2 * 6 / 4 = 3. The base must not be 0; both callers replace a zero first.
    const long double s = (a + b + base) / 2;
    const long double product = s * (s - a) * (s - b) * (s - base);
    return 2 * std::sqrt(std::max(product, 0.0L)) / base;
}

long double roundEven(long double v) {
    // Follows the current floating-point rounding mode, which by default is to nearest with ties
    // to even: 2.5 gives 2 and 3.5 gives 4.
    return std::nearbyintl(v);
}

} // namespace

float Distance(float X1, float Y1, float X2, float Y2) {
    return static_cast<float>(std::hypot(static_cast<double>(X2) - X1, static_cast<double>(Y2) - Y1));
}

void PointAlongSegment(float& X, float& Y, float X1, float Y1, float X2, float Y2, float D) {
    // The whole-number length makes the result approximate: a segment 10.4 long counts as 10, so D
    // = 10.4 gives k = 1.04, a little past the end. A segment that rounds to 0 returns its first
    // point.
    const double l = static_cast<double>(
        plat::Round(std::hypot(static_cast<double>(X2) - X1, static_cast<double>(Y2) - Y1)));
    const double k = l == 0 ? 0.0 : D / l;
    // k is not limited to 0..1, so a D beyond the length continues past the second point and a
    // negative one goes back behind the first.
    X = static_cast<float>(X1 + (static_cast<double>(X2) - X1) * k);
    Y = static_cast<float>(Y1 + (static_cast<double>(Y2) - Y1) * k);
}

long double DistanceToLine(long double X, long double Y, long double X1, long double Y1, long double X2,
                           long double Y2) {
    const long double a = std::hypot(X - X1, Y - Y1);
    const long double b = std::hypot(X - X2, Y - Y2);
    long double base = std::hypot(X2 - X1, Y2 - Y1);
    // With both points equal, the tiny base makes a very thin triangle whose height is practically
    // the distance to that point, instead of a division by 0.
    if (base == 0) base = 0.00001L;
    return roundEven(heronDistance(a, b, base));
}

bool PointNearSegment(float X, float Y, float X1, float Y1, float X2, float Y2, float Width) {
    // A zero width still gets a margin of half a unit, so that a horizontal or vertical segment
    // has a box with some thickness.
    const double t = Width == 0 ? 0.5 : Width / 2.0;
    // The box also bounds the hit along the segment: the distance below is from the endless line,
    // which would accept points far past either end.
    if (X < std::min(X1, X2) - t || X > std::max(X1, X2) + t || Y < std::min(Y1, Y2) - t ||
        Y > std::max(Y1, Y2) + t)
        return false;
    const long double a = std::hypot(static_cast<long double>(X) - X1, static_cast<long double>(Y) - Y1);
    const long double b = std::hypot(static_cast<long double>(X) - X2, static_cast<long double>(Y) - Y2);
    long double base = std::hypot(static_cast<long double>(X2) - X1, static_cast<long double>(Y2) - Y1);
    if (base == 0) base = 0.001L;
    // The distance is rounded before it is compared: for a width of 3 the limit is 1.5, so 1.4
    // becomes 1 and hits, while 1.6 becomes 2 and misses.
    return roundEven(heronDistance(a, b, base)) <= Width / 2.0L;
}

// Points on an edge count as inside. The corners must come in ascending order; a point left of and
// below the rectangle gives 1 + 8 = 9.
int32_t PointOutcode(float X, float Y, float X0, float Y0, float X1, float Y1) {
    int32_t code = 0;
    if (X < X0)
        code = 1;
    else if (X > X1)
        code = 4;
    if (Y < Y0)
        code += 2;
    else if (Y > Y1)
        code += 8;
    return code;
}

bool PointInRect(float X, float Y, float X0, float Y0, float X1, float Y1) {
    return PointOutcode(X, Y, X0, Y0, X1, Y1) == 0;
}

bool SegmentMayCrossRect(float X1, float Y1, float X2, float Y2, float X0, float Y0, float XM, float YM) {
    // A common bit means both ends lie beyond the same side, so a crossing is impossible. True is
    // only a maybe: ends with codes 1 and 2 pass even when the segment cuts past the corner
    // outside.
    return (PointOutcode(X1, Y1, X0, Y0, XM, YM) & PointOutcode(X2, Y2, X0, Y0, XM, YM)) == 0;
}

bool SegmentIntersection(float& X, float& Y, float X1, float Y1, float X2, float Y2, float X3, float Y3,
                         float X4, float Y4) {
    // Cleared first, so a failed call leaves (0, 0) and not the caller's old values.
    X = 0;
    Y = 0;
    const double dx1 = static_cast<double>(X2) - X1, dy1 = static_cast<double>(Y2) - Y1;
    const double dx2 = static_cast<double>(X4) - X3, dy2 = static_cast<double>(Y4) - Y3;
    const double den = dx1 * dy2 - dy1 * dx2;
    // Parallel segments have no single crossing, and overlapping ones on the same line are refused
    // here too.
    if (den == 0) return false;
    const double ex = static_cast<double>(X3) - X1, ey = static_cast<double>(Y3) - Y1;
    // The diagonals (0, 0)-(4, 4) and (0, 4)-(4, 0) give den = -32 and t = u = 0.5, hence the
    // crossing (2, 2).
    const double t = (ex * dy2 - ey * dx2) / den;
    const double u = (ex * dy1 - ey * dx1) / den;
    if (!(t > 0 && t < 1 && u > 0 && u < 1)) return false;
    X = static_cast<float>(X1 + t * dx1);
    Y = static_cast<float>(Y1 + t * dy1);
    return true;
}

double DirectionAngle(double X1, double Y1, double X2, double Y2) {
    // Vertical directions are settled here, which keeps the division below from a zero divisor.
    // Two equal points also end here, with 270.
    if (X1 == X2) return Y2 < Y1 ? 90.0 : 270.0;
    if (Y1 == Y2) return X2 < X1 ? 180.0 : 0.0;
    // Y1 - Y2 turns the downward Y axis round. The arctangent covers only the right half, from -90
    // to 90, so the other directions are shifted: towards (-1, -1) from the origin, -45 + 180 =
    // 135; towards (1, 1), -45 + 360 = 315.
    double a = std::atan((Y1 - Y2) / (X2 - X1)) * 180.0 / std::numbers::pi;
    if (X2 < X1)
        a += 180.0;
    else if (Y2 > Y1)
        a += 360.0;
    return a;
}

namespace {

template <class T> void rotate(T& x, T& y, T cx, T cy, T angle) {
    const T dx = x - cx;
    const T dy = y - cy;
    T r = std::sqrt(dx * dx + dy * dy);
    // The arctangent cannot tell left from right, so a point left of the centre gets a negative
    // radius, which points it the right way again.
    if (x < cx) r = -r;
    T phase;
    if (dx == 0)
        phase = dy > 0 ? std::numbers::pi_v<T> / 2 : dy < 0 ? -std::numbers::pi_v<T> / 2 : T(0);
    else
        phase = std::atan(dy / dx);
    // Subtracting turns counter-clockwise because Y grows downwards: (-10, 0) about the origin by
    // 90 degrees has r = -10 and phase -90, which gives (0, 10).
    phase -= angle * std::numbers::pi_v<T> / 180;
    x = cx + r * std::cos(phase);
    y = cy + r * std::sin(phase);
}

} // namespace

void RotatePoint(float& X, float& Y, float CX, float CY, float Angle) {
    double x = X, y = Y;
    rotate<double>(x, y, CX, CY, Angle);
    X = static_cast<float>(x);
    Y = static_cast<float>(y);
}

void RotatePointExt(long double& X, long double& Y, long double CX, long double CY, long double Angle) {
    rotate<long double>(X, Y, CX, CY, Angle);
}

void RotatePointInt(int32_t& X, int32_t& Y, int32_t CX, int32_t CY, double Angle) {
    long double x = X, y = Y;
    rotate<long double>(x, y, CX, CY, Angle);
    // Each call rounds to whole units, so repeated turns of the same point add up errors: (10, 0)
    // by 45 degrees becomes (7, -7).
    X = static_cast<int32_t>(plat::Round(static_cast<double>(x)));
    Y = static_cast<int32_t>(plat::Round(static_cast<double>(y)));
}

void MinMaxOfSingles(std::span<const float> A, float& Min, float& Max) {
    if (A.empty()) return;
    const auto [lo, hi] = std::minmax_element(A.begin(), A.end());
    Min = *lo;
    Max = *hi;
}

void UnionOfRects(std::span<const plat::TRect> Rects, plat::TRect& R) {
    if (Rects.empty()) {
        R = {};
        return;
    }
    // Starting from the first rectangle, not from an empty one, keeps the origin out of the union.
    R = Rects[0];
    for (const plat::TRect& r : Rects.subspan(1)) {
        R.Left = std::min(R.Left, r.Left);
        R.Top = std::min(R.Top, r.Top);
        R.Right = std::max(R.Right, r.Right);
        R.Bottom = std::max(R.Bottom, r.Bottom);
    }
}

void FitGraphicRect(const plat::TRect& R, QSize Graphic, bool Stretch, plat::TRect& Dest) {
    // This also keeps a zero width or height out of the divisions below.
    if (Graphic.isEmpty()) {
        Dest = R;
        return;
    }
    // The absolute size lets R have its sides in reverse order.
    const int rw = std::abs(R.Width());
    const int rh = std::abs(R.Height());
    double scale = 1.0;
    // One factor for both sides keeps the proportions, and a smaller graphic is enlarged only with
    // Stretch: 200 x 200 in 100 x 50 takes min(0.5, 0.25) and becomes 50 x 50.
    if (Graphic.width() > rw || Graphic.height() > rh || Stretch)
        scale =
            std::min(static_cast<double>(rw) / Graphic.width(), static_cast<double>(rh) / Graphic.height());
    // Halving drops the odd unit: a scaled width of 51 gives 25 either side of the centre, 50 in
    // all.
    const int32_t hw = static_cast<int32_t>(std::llabs(plat::Round(Graphic.width() * scale)) / 2);
    const int32_t hh = static_cast<int32_t>(std::llabs(plat::Round(Graphic.height() * scale)) / 2);
    const int32_t cx = (R.Left + R.Right) / 2;
    const int32_t cy = (R.Top + R.Bottom) / 2;
    Dest = {cx - hw, cy - hh, cx + hw, cy + hh};
}

bool ReadBitmapInfoHeader(const QByteArray& Stream, TBitmapInfoHeader& Info) {
    // 14 bytes of file header, 40 of information header and 4 of the first colour. Info stays
    // untouched when they are not all there.
    if (Stream.size() < 14 + 44) return false;
    const char* p = Stream.constData() + 14;
    Info.biSize = qFromLittleEndian<quint32>(p);
    Info.biWidth = qFromLittleEndian<qint32>(p + 4);
    Info.biHeight = qFromLittleEndian<qint32>(p + 8);
    Info.biPlanes = qFromLittleEndian<quint16>(p + 12);
    Info.biBitCount = qFromLittleEndian<quint16>(p + 14);
    Info.biCompression = qFromLittleEndian<quint32>(p + 16);
    Info.biSizeImage = qFromLittleEndian<quint32>(p + 20);
    Info.biXPelsPerMeter = qFromLittleEndian<qint32>(p + 24);
    Info.biYPelsPerMeter = qFromLittleEndian<qint32>(p + 28);
    Info.biClrUsed = qFromLittleEndian<quint32>(p + 32);
    Info.biClrImportant = qFromLittleEndian<quint32>(p + 36);
    for (int i = 0; i < 4; ++i)
        Info.firstColor[i] = static_cast<uint8_t>(p[40 + i]);
    return true;
}

void QuickSortIntegers(std::span<int32_t> A, int32_t L, int32_t R) {
    if (A.empty()) return;
    // Both ends are inclusive and are cut to the array, so a range reaching outside it sorts only
    // the part inside.
    L = std::max(L, 0);
    R = std::min<int32_t>(R, static_cast<int32_t>(A.size()) - 1);
    // Recurse into the smaller part and loop on the larger, so depth stays logarithmic.
    while (L < R) {
        int32_t i = L;
        int32_t j = R;
        // A copy, because the swaps may move the middle element.
        const int32_t pivot = A[static_cast<size_t>((L + R) / 2)];
        // For 4, 2, 9, 1 the pivot is 2: 4 and 1 change places, 2 is swapped with itself, and the
        // pass ends with i = 2 and j = 0, leaving 9, 4 to sort.
        do {
            while (A[static_cast<size_t>(i)] < pivot)
                ++i;
            while (A[static_cast<size_t>(j)] > pivot)
                --j;
            if (i <= j) {
                std::swap(A[static_cast<size_t>(i)], A[static_cast<size_t>(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (j - L < R - i) {
            if (L < j) QuickSortIntegers(A, L, j);
            L = i;
        } else {
            if (i < R) QuickSortIntegers(A, i, R);
            R = j;
        }
    }
}

TOSVersion& DetectWindowsVersion() {
    // One object for the whole process, created on the first call. It is returned by reference, so
    // a changed Platform is what later callers see.
    static TOSVersion version;
    return version;
}
