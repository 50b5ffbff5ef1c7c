// Geometry helpers of the map engine, in screen or world units alike. Single
// arguments are computed in double and Extended ones in long double; every
// rounding is to nearest with ties to even.
#pragma once

#include "platform/rect.h"

#include <QByteArray>
#include <QSize>

#include <cstdint>
#include <span>

float Distance(float X1, float Y1, float X2, float Y2);
// The point at distance D from (X1, Y1) towards (X2, Y2), by k = D / L with L the
// segment length rounded to a whole number (k = 0 when L is 0).
void PointAlongSegment(float& X, float& Y, float X1, float Y1, float X2, float Y2, float D);
// Distance of (X, Y) from the line through the two points (Heron's formula,
// rounded to a whole number; a zero base counts as 0.00001).
long double DistanceToLine(long double X, long double Y, long double X1, long double Y1, long double X2,
                           long double Y2);
bool PointNearSegment(float X, float Y, float X1, float Y1, float X2, float Y2, float Width);
// 1 left, 4 right; plus 2 above, 8 below.
int32_t PointOutcode(float X, float Y, float X0, float Y0, float X1, float Y1);
bool PointInRect(float X, float Y, float X0, float Y0, float X1, float Y1);
bool SegmentMayCrossRect(float X1, float Y1, float X2, float Y2, float X0, float Y0, float XM, float YM);
// True and the crossing when both segment parameters lie strictly inside (0, 1).
bool SegmentIntersection(float& X, float& Y, float X1, float Y1, float X2, float Y2, float X3, float Y3,
                         float X4, float Y4);
// Degrees 0..360, counter-clockwise as seen on the screen (Y grows downwards).
double DirectionAngle(double X1, double Y1, double X2, double Y2);
// (X, Y) turned about (CX, CY) by Angle degrees, counter-clockwise on the screen.
void RotatePoint(float& X, float& Y, float CX, float CY, float Angle);
void RotatePointExt(long double& X, long double& Y, long double CX, long double CY, long double Angle);
void RotatePointInt(int32_t& X, int32_t& Y, int32_t CX, int32_t CY, double Angle);
// Nothing happens for an empty array.
void MinMaxOfSingles(std::span<const float> A, float& Min, float& Max);
// The smallest rectangle holding all; (0, 0, 0, 0) for none.
void UnionOfRects(std::span<const plat::TRect> Rects, plat::TRect& R);
// A graphic of the given size fitted into R, centred; R itself for an empty graphic.
void FitGraphicRect(const plat::TRect& R, QSize Graphic, bool Stretch, plat::TRect& Dest);

// The 40-byte bitmap information header and the first colour entry of a BMP file.
struct TBitmapInfoHeader {
    uint32_t biSize = 0;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 0;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
    uint8_t firstColor[4] = {0, 0, 0, 0};
};
// Reads bytes 14..57 of a BMP stream; false when the stream is shorter.
bool ReadBitmapInfoHeader(const QByteArray& Stream, TBitmapInfoHeader& Info);

// Sorts A[L..R] ascending in place (middle element as pivot).
void QuickSortIntegers(std::span<int32_t> A, int32_t L, int32_t R);

// The operating-system kind the view transforms are chosen by. Always NT here;
// tests may switch it to reach the other transforms.
enum class TPlatformKind { Win9x, NT };
struct TOSVersion {
    TPlatformKind Platform = TPlatformKind::NT;
};
TOSVersion& DetectWindowsVersion();
