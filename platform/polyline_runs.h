// The runs of a polyline that can touch a box: a stroke of only those runs gives,
// inside the box, the pixels of the whole line, as long as every dropped segment
// lies wholly beyond the pen's reach of the box (then so do the join and the cap
// at its ends, and the outline's winding inside the box stays the same).
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>

namespace plat {

// Calls draw(run) for each maximal run of consecutive segments whose bounding box
// meets [x0, x1] x [y0, y1] (the box already widened by the pen's reach), in order.
template <class Point, class Draw>
void ForEachRunNear(std::span<const Point> points, double x0, double y0, double x1, double y1, Draw&& draw) {
    auto touches = [&](const Point& a, const Point& b) {
        return std::max<double>(a.x(), b.x()) >= x0 && std::min<double>(a.x(), b.x()) <= x1 &&
               std::max<double>(a.y(), b.y()) >= y0 && std::min<double>(a.y(), b.y()) <= y1;
    };
    const size_t none = points.size();
    size_t start = none; // the first point of the current run
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const bool near = touches(points[i], points[i + 1]);
        if (near && start == none) start = i;
        if (!near && start != none) {
            draw(points.subspan(start, i - start + 1));
            start = none;
        }
    }
    if (start != none) draw(points.subspan(start));
}

} // namespace plat
