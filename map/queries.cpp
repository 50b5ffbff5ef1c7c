// TCartorix: which objects lie at a place (hit test, address and ID search, region
// selection), the class bits and the blink set.
#include "map/cartorix.h"

#include "map/geometry.h"
#include "map/icon_library.h"
#include "map/list_summary.h"
#include "platform/cp1251.h"
#include "platform/rtl.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <system_error>
#include <thread>

namespace {

// World rectangle with closed edges, so a point exactly on the border counts as inside. HitObject
// uses it as the cheap test before the outline of an object is decoded.
struct Box {
    double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
    // grow pushes every side out by the same number of world units: a box from X 10 to 20 with
    // grow 3 accepts X from 7 to 23.
    bool contains(double x, double y, double grow) const {
        return x >= X0 - grow && x <= X1 + grow && y >= Y0 - grow && y <= Y1 + grow;
    }
};

// The box of the Bounds quad; a box of no width or height is one unit wider each way.
Box boundsBox(const TZEVMapObjectMem& obj) {
    const TMapExtents e = QuadExtents(obj.Bounds);
    Box b{e.MinX, e.MinY, e.MaxX, e.MaxY};
    if (b.X0 == b.X1) b.X0 -= 1, b.X1 += 1;
    if (b.Y0 == b.Y1) b.Y0 -= 1, b.Y1 += 1;
    return b;
}

// Decodes the payload into plain points. PointAt returning false ends the loop; PointCount only
// sizes the reserve, and a negative count is raised to 0 before the cast to size_t could turn it
// into a huge number.
std::vector<TMapPoint> payloadPoints(const TZEVMapObjectMem& obj) {
    std::vector<TMapPoint> out;
    out.reserve(size_t(std::max(0, PointCount(obj))));
    TMapPoint p;
    for (int i = 0; PointAt(obj, i, p); ++i)
        out.push_back(p);
    return out;
}

// PointInPolygon takes the index of the last point, not a count. An empty vector passes -1 and
// comes back as not hit.
bool insidePolygon(const std::vector<TMapPoint>& pts, float x, float y) {
    return TCartorix::PointInPolygon(pts.data(), int(pts.size()) - 1, x, y);
}

// Cubic Bezier chain at parameter steps, the last point of the chain at the end.
std::vector<TMapPoint> flattenBezier(const std::vector<TMapPoint>& p, double step) {
    std::vector<TMapPoint> out;
    if (p.empty()) return out;
    const int high = int(p.size()) - 1;
    // Neighbouring arcs share an end point, so the index moves by 3 and a chain of n arcs has 3n +
    // 1 points. Points left over after the last whole arc are not evaluated, though the very last
    // one still closes the result.
    for (int i = 0; i + 3 <= high; i += 3) {
        const double p0x = p[size_t(i)].X, p0y = p[size_t(i)].Y;
        const double cx = 3 * (p[size_t(i + 1)].X - p0x), cy = 3 * (p[size_t(i + 1)].Y - p0y);
        const double bx = 3 * (double(p[size_t(i + 2)].X) - p[size_t(i + 1)].X) - cx;
        const double by = 3 * (double(p[size_t(i + 2)].Y) - p[size_t(i + 1)].Y) - cy;
        const double ax = p[size_t(i + 3)].X - p0x - cx - bx, ay = p[size_t(i + 3)].Y - p0y - cy - by;
        for (int k = 0;; ++k) {
            const double t = k * step;
            // Stops short of t = 1, because that point is the start of the next arc or the final
            // push_back. A step of 0.05 gives t from 0 to 0.95, 20 points per arc, so the 13
            // points of an ellipse become 81.
            if (t > 0.999999) break;
            out.push_back(
                {float(((ax * t + bx) * t + cx) * t + p0x), float(((ay * t + by) * t + cy) * t + p0y)});
        }
    }
    out.push_back(p.back());
    return out;
}

TMapPoint along(TMapPoint from, TMapPoint to, double d) {
    TMapPoint r;
    PointAlongSegment(r.X, r.Y, from.X, from.Y, to.X, to.Y, float(d));
    return r;
}

double length(TMapPoint a, TMapPoint b) {
    return std::hypot(double(b.X) - a.X, double(b.Y) - a.Y);
}

// Four Bezier arcs of the ellipse inscribed in the quadrilateral c0..c3, as drawn.
std::vector<TMapPoint> ellipseBezierPoints(const std::vector<TMapPoint>& c) {
    // The factor applies to a whole side, not to half of it: with a side of 100 the handle reaches
    // about 27.6 units from the side's midpoint towards a corner that is 50 away.
    constexpr double k = 0.2761423749154;
    const double a = length(c[0], c[1]), b = length(c[0], c[3]);
    std::vector<TMapPoint> p(13);
    p[0] = along(c[0], c[3], b / 2);
    p[3] = along(c[0], c[1], a / 2);
    p[6] = along(c[1], c[2], length(c[1], c[2]) / 2);
    p[9] = along(c[2], c[3], length(c[2], c[3]) / 2);
    p[1] = along(p[0], c[0], k * b);
    p[2] = along(p[3], c[0], k * a);
    p[4] = along(p[3], c[1], k * a);
    p[5] = along(p[6], c[1], k * b);
    p[7] = along(p[6], c[2], k * b);
    p[8] = along(p[9], c[2], k * a);
    p[10] = along(p[9], c[3], k * a);
    p[11] = along(p[0], c[3], k * b);
    // The chain ends where it began, which closes the fourth arc. The repeated point does not
    // disturb PointInPolygon, since an edge of no length never crosses the ray.
    p[12] = p[0];
    return p;
}

// The line rule: a segment is hit within its box grown by half the tolerance and
// at most half the tolerance from its line (the exact distance: rounding it to whole
// units would let a deep zoom catch clicks many pixels away).
bool nearPolyline(const std::vector<TMapPoint>& pts, double x, double y, double tolerance) {
    const double half = tolerance / 2;
    const double grow = tolerance == 0 ? 0.5 : half;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        const double x1 = pts[i].X, y1 = pts[i].Y, x2 = pts[i + 1].X, y2 = pts[i + 1].Y;
        // The distance below is to the endless line through the segment, so this box keeps out
        // points past its ends. For a segment from (0,0) to (10,0), the point (20,0) has distance
        // 0 and is rejected only here.
        if (x < std::min(x1, x2) - grow || x > std::max(x1, x2) + grow || y < std::min(y1, y2) - grow ||
            y > std::max(y1, y2) + grow)
            continue;
        const double len = std::hypot(x2 - x1, y2 - y1);
        // The cross product divided by the length is the perpendicular distance: for (0,0) to
        // (10,0) and the point (4,3) it is 30 / 10 = 3, a hit from a tolerance of 6 upwards. A
        // segment of no length would divide by zero, so it is measured as a point.
        const double d = len == 0 ? std::hypot(x - x1, y - y1)
                                  : std::fabs((x2 - x1) * (y - y1) - (y2 - y1) * (x - x1)) / len;
        if (d <= half) return true;
    }
    return false;
}

} // namespace

// Returns indices worth testing, not hits: without the near index it is simply every object of the
// list. The reference points either into the index's own result or into the caller's vector, so
// that vector must outlive the use of the result.
const std::vector<int32_t>& TCartorix::candidatesIn(double x0, double y0, double x1, double y1,
                                                    std::vector<int32_t>& all) {
    if (useIndex_ && index_->Enabled()) {
        index_->QueryNear(x0, y0, x1, y1);
        return index_->NearResult;
    }
    all.resize(Objects().size());
    std::iota(all.begin(), all.end(), 0);
    return all;
}

// Runs after a load and hands the load's findings to the summary and the hit index. Lists shorter
// than SplitLoadFrom get no near index here; their notes are passed on with -1 in place of a
// tallest roof. When the notes are not known the summary is invalidated instead.
void TCartorix::summarizeLoad(std::vector<int32_t> notes, bool notesKnown, int threads, TLoadReach taken) {
    const TZevMapList& list = Objects();
    const bool hitIndex = useIndex_ && index_->Enabled() && list.size() >= size_t(std::max(SplitLoadFrom, 1));
    if (!hitIndex) {
        if (notesKnown)
            summary_->Loaded(list, std::move(notes), -1);
        else
            summary_->Invalidate();
        return;
    }
    // Each object is filed once, either in a Reach part or in Everywhere. StandOut repeats objects
    // already in Reach and must stay out of the sum, or a complete result would look wrong and be
    // read a second time.
    size_t objects = taken.Everywhere.size();
    for (const auto& part : taken.Reach)
        objects += part.size();
    // What the reader took stands for the list when it took each object once.
    if (!taken.Taken || objects != list.size() || taken.OverhangLimit != index_->NearOverhangLimit())
        taken = reachPass(threads);
    if (notesKnown)
        summary_->Loaded(list, std::move(notes), taken.Tallest);
    else
        summary_->Invalidate();
    index_->BuildNearAside(std::move(taken.Reach), std::move(taken.Everywhere), taken.Overhang,
                           std::move(taken.StandOut));
}

// Files one object for the near index. An object with a reach entry goes to Reach, and its
// overhang either raises the common maximum or, beyond OverhangLimit, puts it on the StandOut list
// too, so that a few far-reaching objects do not inflate the maximum for all. An object without an
// entry goes to Everywhere.
void TCartorix::TReachPart::Take(const TZEVMapObjectMem& obj, int32_t index, const TMapExtents& box) {
    // Only polygons and groups have a roof.
    if (obj.Kind == cPolygon || obj.Kind == cGroup) Tallest = std::max(Tallest, RoofHeight(obj));
    TReachGrid::Entry e;
    if (TReachGrid::ReachOf(obj, box, e)) {
        e.Index = index;
        Reach.push_back(e);
        const double out = TReachGrid::Overhang(box, e);
        if (out <= OverhangLimit)
            Overhang = std::max(Overhang, out);
        else
            StandOut.push_back(index);
    } else {
        Everywhere.push_back(index);
    }
}

// Adds this part to the joined result, then empties it. The limit is put back after the reset, so
// the part can take further objects under the same rule.
void TCartorix::TReachPart::JoinInto(TLoadReach& taken) {
    taken.Taken = true;
    taken.Tallest = std::max(taken.Tallest, Tallest);
    taken.OverhangLimit = OverhangLimit;
    taken.Overhang = std::max(taken.Overhang, Overhang);
    taken.StandOut.insert(taken.StandOut.end(), StandOut.begin(), StandOut.end());
    taken.Reach.push_back(std::move(Reach));
    taken.Everywhere.insert(taken.Everywhere.end(), Everywhere.begin(), Everywhere.end());
    *this = TReachPart();
    OverhangLimit = taken.OverhangLimit;
}

// Reads the whole list in up to four slices, each writing only to its own TReachPart, so the
// threads need no lock. The slices are joined on the calling thread after all helpers have
// finished.
TCartorix::TLoadReach TCartorix::reachPass(int threads) const {
    const TZevMapList& list = Objects();
    const size_t parts = size_t(std::clamp(threads, 1, 4));
    std::vector<TReachPart> part(parts);
    for (TReachPart& p : part)
        p.OverhangLimit = index_->NearOverhangLimit();
    auto read = [&](size_t k) {
        // Neighbouring slices share their bound, so none overlap and no object is left out: 10
        // objects in 4 parts split at 0, 2, 5, 7 and 10.
        const size_t from = list.size() * k / parts, to = list.size() * (k + 1) / parts;
        TReachPart& p = part[k];
        p.Reach.reserve(to - from);
        for (size_t i = from; i < to; ++i)
            p.Take(list[i], int32_t(i));
    };
    // The list stays as it is until this returns: the helpers only read it.
    std::vector<std::thread> helpers;
    // Slices the calling thread reads itself: the first one by plan, and any other whose thread
    // could not be started.
    std::vector<size_t> here{0};
    for (size_t k = 1; k < parts; ++k) {
        try {
            helpers.emplace_back(read, k);
        } catch (const std::system_error&) {
            here.push_back(k); // no thread to spare: read here
        }
    }
    for (size_t k : here)
        read(k);
    for (std::thread& t : helpers)
        t.join();
    TLoadReach taken;
    // Joining in slice order keeps Everywhere and StandOut in ascending index order, the same as
    // one thread would give.
    for (TReachPart& p : part)
        p.JoinInto(taken);
    return taken;
}

// ---- Point in polygon ---------------------------------------------------------

bool TCartorix::PointInPolygon(const TMapPoint* Points, int High, float X, float Y) {
    // High is the index of the last point, so fewer than three points never contain anything.
    if (Points == nullptr || High < 2) return false;
    const double x = X, y = Y;
    bool inside = false;
    // j trails i by one corner and starts at the last, so the first round tests the closing edge.
    // The points therefore need not repeat the first one at the end.
    for (int i = 0, j = High; i <= High; j = i++) {
        const TMapPoint& a = Points[i];
        const TMapPoint& b = Points[j];
        const double ax = a.X, ay = a.Y, bx = b.X, by = b.Y;
        // A point on the outline belongs to the polygon.
        const double cross = (bx - ax) * (y - ay) - (by - ay) * (x - ax);
        if (cross == 0 && x >= std::min(ax, bx) && x <= std::max(ax, bx) && y >= std::min(ay, by) &&
            y <= std::max(ay, by))
            return true;
        // An edge counts when one end lies above the point and the other does not.
        const bool aAbove = ay > y, bAbove = by > y;
        if (aAbove == bAbove) continue; // horizontal, or wholly on one side
        // Taken from the lower end, so that a vertex level with the point crosses at
        // its own X exactly: from the upper end, X1 + (X2 - X1) need not round back
        // to X2 when the two lie far apart in magnitude.
        const double lx = aAbove ? bx : ax, ly = aAbove ? by : ay, hx = aAbove ? ax : bx,
                     hy = aAbove ? ay : by;
        // The end above the point is strictly higher than the lower end, so the divisor is never
        // zero. For an edge from (0,0) to (10,10) and Y = 4 the crossing is at X = 4.
        const double crossX = lx + (y - ly) / (hy - ly) * (hx - lx);
        // Counts crossings to the right of the point; an odd number means inside. With the
        // crossing at X = 4, a point at X = 3 flips the flag and one at X = 7 does not.
        if (crossX >= x) inside = !inside;
    }
    return inside;
}

// ---- Hit test -------------------------------------------------------------------

namespace {

// Its outline, or in 3D its roof shifted by the height along the view's angle, or one of
// the walls between them; a building of many corners is hit on its outline only.
bool hitsBuilding(const std::vector<TMapPoint>& base, float X, float Y, bool view3D, float h, double angle) {
    if (insidePolygon(base, X, Y)) return true;
    if (!view3D || h < 0.000001f || base.size() > 200 || base.size() < 3) return false;
    const double a = angle * M_PI / 180.0;
    // World Y grows down the screen, hence the minus: a height of 10 at 90 degrees moves the roof
    // 10 units up. The drawing's own height is not read here, so the caller must pass the one the
    // event left.
    const double dx = h * std::cos(a), dy = -h * std::sin(a);
    std::vector<TMapPoint> roof(base);
    for (TMapPoint& p : roof)
        p = {float(p.X + dx), float(p.Y + dy)};
    if (insidePolygon(roof, X, Y)) return true;
    // Each wall joins a base edge to the same edge of the roof; the modulo takes the last corner
    // back to the first.
    for (size_t i = 0; i < base.size(); ++i) {
        const size_t n = (i + 1) % base.size();
        const std::array<TMapPoint, 4> wall{roof[i], roof[n], base[n], base[i]};
        if (TCartorix::PointInPolygon(wall.data(), 3, X, Y)) return true;
    }
    return false;
}

// A note is hit on its picture, which keeps its size in pixels at every scale.
bool hitsNote(const TCartorix& map, const TZEVMapObjectMem& obj, float X, float Y, double scale) {
    TZEVMapZametka note;
    if (!DecodeZametka(obj, note)) return false;
    QImage picture;
    if (map.ZevMapIcon() != nullptr) picture = map.ZevMapIcon()->GetIconBitmap(note.Library, note.Picture);
    if (picture.isNull()) picture = map.ErrorBitmap(); // the built-in pictures share its 32 x 32
    // Scale is pixels per 100 world units, so a picture 32 pixels wide reaches 16 units each side
    // of the note at scale 100 and 8 at scale 200.
    const double hw = picture.width() * 100.0 / scale / 2, hh = picture.height() * 100.0 / scale / 2;
    return std::fabs(double(X) - note.X) <= hw && std::fabs(double(Y) - note.Y) <= hh;
}

} // namespace

// Tests one object and returns its Index, or -1 for a miss, a bad index or a class whose hit bit
// is off. List need not be the map's own: groups call this again with their member list.
// Visibility filters are left to the callers.
int TCartorix::HitObject(float X, float Y, const TZevMapList& List, int Index) {
    if (Index < 0 || size_t(Index) >= List.size()) return -1;
    const TZEVMapObjectMem& obj = List[size_t(Index)];
    const double scale = header_.Scale;
    const bool view3D = options_->View3D && scale >= options_->MinScale3D;
    float h = obj.Height;
    // The event works on the local copy h, so the stored height stays unchanged. A result that is
    // not finite is flattened to 0 before it can spoil the box test.
    if (view3D && OnHeightObject) OnHeightObject(obj, h);
    if (!std::isfinite(h)) h = 0;
    if (!IsClassHit(obj.Class)) return -1;

    const double tolerance = double(options_->ZoneFindLine) * 100.0 / scale + obj.Width;
    const bool lineLike = obj.Kind == cLine || obj.Kind == cBezier;
    // These two skip the box test: text is tested against its Bounds quad itself below, and a note
    // against its picture, whose world size changes with the scale.
    if (obj.Kind != cText && obj.Kind != cZametka) {
        // A thin horizontal or vertical line has a box of no width: the box must let
        // the line's own tolerance through.
        const double grow = std::max(double(h), lineLike ? tolerance / 2 : 0.0);
        if (!boundsBox(obj).contains(X, Y, std::max(grow, 0.0))) return -1;
    }

    bool hit = false;
    switch (obj.Kind) {
    case cPolygon:
        hit = hitsBuilding(payloadPoints(obj), X, Y, view3D, h, double(options_->View3DAngle.get()));
        break;
    case cLine: {
        const std::vector<TMapPoint> pts = payloadPoints(obj);
        hit = pts.size() >= 2 && nearPolyline(pts, X, Y, tolerance);
        break;
    }
    case cText:
        hit = PointInPolygon(obj.Bounds.Quad().data(), 3, X, Y);
        break;
    case cBitmap: {
        TBitmapBlock block;
        hit = DecodeBitmapBlock(obj, block) && PointInPolygon(block.Corners.data(), 3, X, Y);
        break;
    }
    case cBezier: {
        const std::vector<TMapPoint> pts = flattenBezier(payloadPoints(obj), 0.05);
        hit = pts.size() >= 2 && nearPolyline(pts, X, Y, tolerance);
        break;
    }
    case cEllipse: {
        const std::vector<TMapPoint> corners = payloadPoints(obj);
        hit = corners.size() >= 4 && insidePolygon(flattenBezier(ellipseBezierPoints(corners), 0.05), X, Y);
        break;
    }
    case cBezierFill:
        hit = insidePolygon(flattenBezier(payloadPoints(obj), 0.05), X, Y);
        break;
    case cZametka:
        hit = hitsNote(*this, obj, X, Y, scale);
        break;
    case cGroup:
        // One hit member is enough, and the answer is then the index of the group, not of the
        // member. Members pass through the whole test again, including the hit bit of their own
        // class.
        if (obj.Payload)
            for (int i = 0; i < int(obj.Payload->Members().size()) && !hit; ++i)
                hit = HitObject(X, Y, obj.Payload->Members(), i) >= 0;
        break;
    default:
        hit = true; // pixels and unknown kinds: the box decides
        break;
    }
    return hit ? Index : -1;
}

// Fills FoundList with the objects under the point, in drawing order, so the last entry is the one
// on top. It runs in three steps: candidates from the index, the exact test with the filters, then
// the sort. DoAfterFind is called on a miss as well.
bool TCartorix::ObjectsAtPoint(float X, float Y) {
    FoundList.clear();
    bool found = false;
    const TZevMapList& list = Objects();
    const double scale = header_.Scale;
    if (!list.empty()) {
        // The index knows each object's box grown by its height and line width; note
        // pictures and line tolerances are screen sizes, which the margin covers, and
        // so are heights that OnHeightObject may raise in 3D.
        const double pixel = 100.0 / scale;
        // The larger of the two screen sizes is turned into world units and rounded up by one
        // unit. If this were too small, the index would leave out objects that HitObject would
        // have accepted.
        double margin = std::max<double>(kNoteHitMarginPixels / 2.0, options_->ZoneFindLine) * pixel + 1;
        if (OnHeightObject && options_->View3D && scale >= options_->MinScale3D) margin += roofLean();
        std::vector<int32_t> all;
        const std::vector<int32_t>& candidates =
            candidatesIn(X - margin, Y - margin, X + margin, Y + margin, all);
        for (int32_t i : candidates) {
            if (i < 0 || size_t(i) >= list.size()) continue;
            const TZEVMapObjectMem& obj = list[size_t(i)];
            // The pipeline does not draw notes below this scale either, so an unseen note cannot
            // be picked.
            if (obj.Kind == cZametka && scale < options_->MinScaleIcon) continue;
            if (HitObject(X, Y, list, i) < 0) continue;
            if (filter_) {
                // The class bit is only the starting value here; the event may change it either
                // way.
                bool visible = IsClassVisible(obj.Class);
                if (OnFilteredObject) OnFilteredObject(obj, visible);
                if (!visible) continue;
            }
            FoundList.push_back(i);
            found = true;
        }
    }
    if (found) {
        // Drawing order: by layer list, within a layer by index; in 3D the raised
        // polygons of a layer come after its flat objects, farthest from the depth
        // line first, as the pipeline draws them.
        const bool view3D = options_->View3D && scale >= options_->MinScale3D;
        // Sort key that repeats the order of the pipeline. Index comes last as a tie-break, so no
        // two entries compare equal and the result does not depend on the sort being stable.
        struct Key {
            int Layer;
            int Raised;
            long double Depth;
            int32_t Index;
        };
        std::vector<Key> keys;
        keys.reserve(FoundList.size());
        float cx = 0, cy = 0;
        if (view3D) ViewCentre(cx, cy);
        const long double angle = -(long double)options_->View3DAngle.get();
        for (int32_t i : FoundList) {
            const TZEVMapObjectMem& obj = list[size_t(i)];
            Key k{LayerListIndex(obj.Layer), 0, 0, i};
            if (view3D && obj.Kind == cPolygon) {
                float h = obj.Height;
                if (OnHeightObject) OnHeightObject(obj, h);
                if (h > 0.000001f) {
                    k.Raised = 1;
                    long double farthest = 0;
                    for (const TMapPoint& p : payloadPoints(obj)) {
                        long double x = p.X, y = p.Y;
                        // Turning the corners back by the view angle makes the depth line vertical
                        // at cx - 1e9, so the depth is a plain difference in X. It has to match
                        // the DepthLine set in ApplyOptions, or the picked building would differ
                        // from the one drawn on top.
                        RotatePointExt(x, y, cx, cy, angle);
                        farthest = std::max(farthest, x - ((long double)cx - 1e9L));
                    }
                    k.Depth = farthest;
                }
            }
            keys.push_back(k);
        }
        std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            if (a.Layer != b.Layer) return a.Layer < b.Layer;
            if (a.Raised != b.Raised) return a.Raised < b.Raised;
            if (a.Depth != b.Depth) return a.Depth > b.Depth;
            return a.Index < b.Index;
        });
        for (size_t i = 0; i < keys.size(); ++i)
            FoundList[i] = keys[i].Index;
    }
    DoAfterFind(found);
    return found;
}

// Makes the topmost object at the point the current one. DoAfterFind, called inside
// ObjectsAtPoint, comes before DoAfterLocate, and the Current fields are already set when the
// latter runs.
int TCartorix::SelectObjectAt(float X, float Y) {
    bool found = ObjectsAtPoint(X, Y);
    int chosen = -1;
    if (found) {
        if (!filter_) {
            chosen = FoundList.back();
        } else {
            // Walks down from the top until an object passes both the class bit and the event. If
            // none does, DoAfterLocate reports a miss although DoAfterFind has reported a find.
            for (auto it = FoundList.rbegin(); it != FoundList.rend() && chosen < 0; ++it) {
                const TZEVMapObjectMem& obj = Objects()[size_t(*it)];
                if (!IsClassVisible(obj.Class)) continue;
                bool visible = true;
                if (OnFilteredObject) OnFilteredObject(obj, visible);
                if (visible) chosen = *it;
            }
            if (chosen < 0) found = false;
        }
    }
    if (chosen >= 0) {
        const TZEVMapObjectMem& obj = Objects()[size_t(chosen)];
        CurrentObject = obj;
        CurrentIndex = chosen;
        CurrentText = TZEVMapText();
        if (obj.Kind == cText) GetTextOf(obj, CurrentText);
        AddressStringsOf(obj, CurrentAdres);
        CurrentObjectLoaded = true;
    } else {
        // Only the flag is cleared: CurrentObject, CurrentIndex and the texts keep the previous
        // object, so readers must check the flag first.
        CurrentObjectLoaded = false;
    }
    DoAfterLocate(found);
    return chosen;
}

// ---- Address and ID search ------------------------------------------------------

int TCartorix::FindByAddress(int Class, const QString& Town, const QString& Street, const QString& House) {
    // A negative Class accepts every class. With a street, objects match on either of their two
    // street and house pairs; with a town alone, every addressed object of that town is taken and
    // House is ignored. With neither, or with an unknown name, the result is -1 and FoundList
    // stays empty.
    FoundList.clear();
    const TZevMapList& list = Objects();
    const bool anyTown = Town.isEmpty();
    int townCode = -1;
    if (!anyTown) {
        townCode = FindTownCode(Town);
        if (townCode < 0) return -1;
    }
    auto addressed = [&](const TZEVMapObjectMem& obj) {
        return obj.HasAddress == 1 && obj.Address && (Class < 0 || obj.Class == Class) &&
               (anyTown || obj.Address->TownCode == townCode);
    };
    if (anyTown || !Street.isEmpty()) {
        if (Street.isEmpty()) return -1;
        const int streetCode = FindStreetCode(Street);
        if (streetCode < 0) return -1;
        const QString house = plat::AnsiUpperCase(plat::Trim(House));
        auto sameHouse = [&](const THouseText& stored) {
            return plat::AnsiUpperCase(plat::fromCp1251(stored.Bytes())) == house;
        };
        for (size_t i = 0; i < list.size(); ++i) {
            const TZEVMapObjectMem& obj = list[i];
            if (!addressed(obj)) continue;
            const TAddressBlock& a = *obj.Address;
            if ((a.StreetCode == streetCode && sameHouse(a.House)) ||
                (a.StreetCode2 == streetCode && sameHouse(a.House2)))
                FoundList.push_back(int32_t(i));
        }
    } else {
        for (size_t i = 0; i < list.size(); ++i)
            if (addressed(list[i])) FoundList.push_back(int32_t(i));
    }
    return FoundList.empty() ? -1 : FoundList.front();
}

int TCartorix::LocateById(int32_t ID, bool FromEnd) {
    FoundList.clear();
    const TZevMapList& list = Objects();
    const int n = int(list.size());
    for (int k = 0; k < n; ++k) {
        const int i = FromEnd ? n - 1 - k : k;
        if (list[size_t(i)].ID == ID) FoundList.push_back(i);
    }
    // Returns the match visited last. With the ID at indices 2 and 7, a forward search lists 2, 7
    // and returns 7; from the end it lists 7, 2 and returns 2.
    const int result = FoundList.empty() ? -1 : FoundList.back();
    DoAfterFind(result >= 0);
    return result;
}

// ---- Blink set ------------------------------------------------------------------

void TCartorix::SetBlinkObjects(const std::vector<int32_t>& Indices) {
    BlinkSet = Indices;
    refreshBlinkLookup();
}

// Builds the sorted copy without duplicates that binary_search needs, and notes the size of the
// raw set, duplicates included: {7, 3, 7} gives {3, 7} and a size of 3. IsBlinking compares that
// size to notice a changed set.
void TCartorix::refreshBlinkLookup() {
    blinkSorted_.assign(BlinkSet.begin(), BlinkSet.end());
    std::sort(blinkSorted_.begin(), blinkSorted_.end());
    blinkSorted_.erase(std::unique(blinkSorted_.begin(), blinkSorted_.end()), blinkSorted_.end());
    blinkSortedFrom_ = BlinkSet.size();
}

void TCartorix::ClearBlinkObjects() {
    if (!BlinkSet.empty()) {
        BlinkSet.clear();
        blinkSorted_.clear();
        blinkSortedFrom_ = 0;
    }
    // Set even when the set was already empty. Redraw returns at once for a clean picture that
    // still fits, so without this the objects could stay in their blink colours.
    Dirty = true;
    Redraw();
    Repaint();
}

bool TCartorix::IsBlinking(int Index) const {
    if (BlinkSet.empty()) return false;
    // A set changed behind SetBlinkObjects' back (ClearMap empties it) is searched as it is.
    if (BlinkSet.size() != blinkSortedFrom_)
        return std::find(BlinkSet.begin(), BlinkSet.end(), Index) != BlinkSet.end();
    return std::binary_search(blinkSorted_.begin(), blinkSorted_.end(), Index);
}

// ---- Class bits -----------------------------------------------------------------

void TCartorix::SetClassVisible(int Code, bool Visible) {
    if (Code < 0 || Code > kMaxClassCode) return;
    // Sixteen classes share a word: code 35 is bit 3 of word 2. Only the bit changes here; showing
    // the effect takes a redraw by the caller.
    uint16_t& word = ClassVisibilityBits[size_t(Code / 16)];
    const uint16_t bit = uint16_t(1u << (Code % 16));
    word = Visible ? uint16_t(word | bit) : uint16_t(word & ~bit);
}

bool TCartorix::IsClassVisible(int Code) const {
    if (Code < 0 || Code > kMaxClassCode) return false;
    return (ClassVisibilityBits[size_t(Code / 16)] >> (Code % 16)) & 1u;
}

bool TCartorix::IsClassHit(int Code) const {
    if (Code < 0 || Code > kMaxClassCode) return false;
    return (ClassHitBits[size_t(Code / 16)] >> (Code % 16)) & 1u;
}

// ---- Region selection ---------------------------------------------------------------

void TCartorix::SelectInRegion(int Count, const TMapPoint* Points, int High) {
    RegionSelection.clear();
    if (Count <= 0 || Points == nullptr) return;
    // Keeps High inside the array: a Count of 4 with High 9 reads up to index 3. With fewer than
    // three points nothing is selected.
    High = std::min(High, Count - 1);
    const TZevMapList& list = Objects();
    float x0 = Points[0].X, y0 = Points[0].Y, x1 = x0, y1 = y0;
    for (int i = 1; i <= High; ++i) {
        x0 = std::min(x0, Points[i].X);
        x1 = std::max(x1, Points[i].X);
        y0 = std::min(y0, Points[i].Y);
        y1 = std::max(y1, Points[i].Y);
    }
    std::vector<int32_t> all;
    for (int32_t i : candidatesIn(x0, y0, x1, y1, all)) {
        if (i < 0 || size_t(i) >= list.size()) continue;
        // Both the least and the greatest corner of the object's box must lie in the region; an
        // object with either one outside is left out.
        const TMapExtents b = QuadExtents(list[size_t(i)].Bounds);
        // Candidates come once each: no repeat check needed.
        if (PointInPolygon(Points, High, b.MinX, b.MinY) && PointInPolygon(Points, High, b.MaxX, b.MaxY))
            RegionSelection.push_back(i);
    }
}

void TCartorix::DoRegion() {
    SelectInRegion(int(RegionPoints.size()), RegionPoints.data(), int(RegionPoints.size()) - 1);
    if (OnRegion) OnRegion(this, RegionSelection);
}

// Without a handler it returns before selecting, so RegionSelection keeps what it held; DoRegion
// selects in either case.
void TCartorix::DoAfterRegion() {
    if (!OnAfterRegion) return;
    SelectInRegion(int(RegionPoints.size()), RegionPoints.data(), int(RegionPoints.size()) - 1);
    OnAfterRegion(this, RegionSelection);
}

// Keeps each index once in the selection, but does not check that it belongs to the list.
void TCartorix::AddToSelection(int Index) {
    if (std::find(RegionSelection.begin(), RegionSelection.end(), Index) == RegionSelection.end())
        RegionSelection.push_back(Index);
}

void TCartorix::ToggleSelection(int Index) {
    auto it = std::find(RegionSelection.begin(), RegionSelection.end(), Index);
    if (it != RegionSelection.end())
        RegionSelection.erase(it);
    else
        RegionSelection.push_back(Index);
}
