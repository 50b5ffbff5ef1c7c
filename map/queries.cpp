#include "map/cartorix.h"

bool TCartorix::PointInPolygon(const TMapPoint* Points, int High, float X, float Y) {
    if (Points == nullptr || High < 2) return false;
    bool inside = false;
    for (int i = 0, j = High; i <= High; j = i++) {
        const TMapPoint& a = Points[i];
        const TMapPoint& b = Points[j];
        if ((a.Y > Y) == (b.Y > Y)) continue; // horizontal, or wholly above or below
        const double t = (double(Y) - a.Y) / (double(b.Y) - a.Y);
        const double crossX = a.X + t * (double(b.X) - a.X);
        if (crossX >= X) inside = !inside;
    }
    return inside;
}
