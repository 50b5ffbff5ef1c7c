/*
 * Keeps, searches and draws a graph laid over a map. Vertices and edges refer to each other by id,
 * while CurrentVertex, CurrentEdge and CurrentPoint are indices, which is why deletions reset
 * them. The editing methods keep the two sides of a link in step, and UpdateEdgeGeometry must
 * follow a change of an edge's points, since hit tests and drawing first reject edges by their
 * box. Editing does not repaint: the caller does that, whereas the property setters repaint by
 * themselves. Sizes in pixels become world units by the factor 100 / Scale.
 */
#include "map/editor/zev_graph.h"

#include "map/cartorix.h"
#include "map/geometry.h"
#include "platform/rtl.h"

#include <algorithm>
#include <cmath>

// Sorted is a promise by whoever sets it that the items ascend by ID; nothing here sorts them, and
// AddVertex and AddEdge append at the end.
template <class T> int TGraphList<T>::IndexOfId(int32_t id) const {
    if (Sorted) {
        // lower_bound gives the first item not below the id, so the match must still be checked:
        // in ids 2, 5, 9 a search for 6 stops at 9 and returns -1.
        const auto it = std::lower_bound(items_.begin(), items_.end(), id,
                                         [](const T& item, int32_t v) { return item.ID < v; });
        return it != items_.end() && it->ID == id ? int(it - items_.begin()) : -1;
    }
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].ID == id) return int(i);
    return -1;
}

// The template's body is in this source file, so the two forms in use are instantiated here for
// other files to link to.
template class TGraphList<TZevVertex>;
template class TGraphList<TZevEdge>;

bool TVertexList::GetVertex(int Index, TZevVertex& Vertex) const {
    if (Index < 0 || Index >= Count()) return false;
    Vertex = (*this)[Index];
    return true;
}

// Replaces the whole vertex, its ID and edge list included. Edge points stay where they were;
// FollowVertex moves them. An index outside the list is ignored.
void TVertexList::SetVertex(int Index, const TZevVertex& Vertex) {
    if (Index < 0 || Index >= Count()) return;
    (*this)[Index] = Vertex;
}

// ---- Editing ------------------------------------------------------------------------

int TZevGraph::AddVertex(const TZevVertex& Vertex) {
    TZevVertex v = Vertex;
    // Only a negative ID draws from NextId; a given one is kept.
    if (v.ID < 0) v.ID = NextId++;
    // Only the edges that exist are linked, each once.
    std::vector<int32_t> linked;
    for (int32_t id : Vertex.Edges)
        if (Edges.IndexOfId(id) >= 0 && std::find(linked.begin(), linked.end(), id) == linked.end())
            linked.push_back(id);
    // Only the vertex's side is set: the edges' own StartVertex and EndVertex are not changed
    // here.
    v.Edges = std::move(linked);
    Vertices.Items().push_back(std::move(v));
    CurrentVertex = Vertices.Count() - 1;
    return CurrentVertex;
}

int TZevGraph::AddEdge(const TZevEdge& Edge) {
    TZevEdge e = Edge;
    if (e.ID < 0) e.ID = NextId++;
    // Done on the copy, so a Length or Box given by the caller is replaced by values computed from
    // the points.
    UpdateEdgeGeometry(e);
    const int32_t id = e.ID;
    const int32_t start = e.StartVertex, end = e.EndVertex;
    Edges.Items().push_back(std::move(e));
    // An end naming a vertex that is not in the graph keeps its id, but no vertex lists the edge.
    if (start >= 0) linkEdgeToVertex(start, id);
    if (end >= 0) linkEdgeToVertex(end, id);
    CurrentEdge = Edges.Count() - 1;
    CurrentPoint = -1;
    return CurrentEdge;
}

void TZevGraph::DeleteVertex(int Index) {
    if (Index < 0 || Index >= Vertices.Count()) return;
    const int32_t id = Vertices[Index].ID;
    // The edges stay, with their points, and get an open end where they named this vertex.
    for (TZevEdge& e : Edges.Items()) {
        if (e.StartVertex == id) e.StartVertex = -1;
        if (e.EndVertex == id) e.EndVertex = -1;
    }
    Vertices.Items().erase(Vertices.Items().begin() + Index);
    // Later vertices have moved down by one, so an old index could point at the wrong one.
    CurrentVertex = -1;
}

void TZevGraph::DeleteEdge(int Index) {
    if (Index < 0 || Index >= Edges.Count()) return;
    const TZevEdge& e = Edges[Index];
    // Both unlinks come before the erase, because e refers into the list and the erase invalidates
    // it.
    unlinkEdgeFromVertex(e.StartVertex, e.ID);
    unlinkEdgeFromVertex(e.EndVertex, e.ID);
    Edges.Items().erase(Edges.Items().begin() + Index);
    CurrentEdge = -1;
    CurrentPoint = -1;
}

// NextId is left running, so ids given out before are not handed out again.
void TZevGraph::Clear() {
    Vertices.Items().clear();
    Edges.Items().clear();
    Path.clear();
    CurrentVertex = -1;
    CurrentEdge = -1;
    CurrentPoint = -1;
}

void TZevGraph::linkEdgeToVertex(int32_t vertexId, int32_t edgeId) {
    const int vi = Vertices.IndexOfId(vertexId);
    if (vi < 0) return;
    std::vector<int32_t>& ids = Vertices[vi].Edges;
    // The check keeps an edge that starts and ends at the same vertex from being listed there
    // twice.
    if (std::find(ids.begin(), ids.end(), edgeId) == ids.end()) ids.push_back(edgeId);
}

void TZevGraph::unlinkEdgeFromVertex(int32_t vertexId, int32_t edgeId) {
    if (vertexId < 0) return;
    const int vi = Vertices.IndexOfId(vertexId);
    if (vi < 0) return;
    std::vector<int32_t>& ids = Vertices[vi].Edges;
    ids.erase(std::remove(ids.begin(), ids.end(), edgeId), ids.end());
}

// Points (0,0), (3,4), (3,10) give a Length of 5 + 6 = 11 and a Box from (0,0) to (3,10). No
// points give zero length and a default box.
void TZevGraph::UpdateEdgeGeometry(TZevEdge& Edge) {
    Edge.Length = 0;
    Edge.Box = TMapExtents();
    if (Edge.Points.empty()) return;
    const TMapPoint& first = Edge.Points.front();
    // The box starts at the first point, not at zero, or it would take in the world origin as
    // well.
    Edge.Box = {first.X, first.Y, first.X, first.Y};
    for (size_t i = 0; i < Edge.Points.size(); ++i) {
        const TMapPoint& p = Edge.Points[i];
        Edge.Box.MinX = std::min(Edge.Box.MinX, p.X);
        Edge.Box.MinY = std::min(Edge.Box.MinY, p.Y);
        Edge.Box.MaxX = std::max(Edge.Box.MaxX, p.X);
        Edge.Box.MaxY = std::max(Edge.Box.MaxY, p.Y);
        if (i > 0) {
            const TMapPoint& q = Edge.Points[i - 1];
            Edge.Length += std::hypot(double(p.X) - q.X, double(p.Y) - q.Y);
        }
    }
}

void TZevGraph::SnapEdgeEnds(int Index, float Radius) {
    if (Index < 0 || Index >= Edges.Count() || Edges[Index].Points.empty()) return;
    // FindVertexAt makes its hit current; snapping must not change the user's selection, so it is
    // put back at the end.
    const int keepVertex = CurrentVertex;
    for (int end = 0; end < 2; ++end) {
        TZevEdge& e = Edges[Index];
        int32_t& vertexId = end == 0 ? e.StartVertex : e.EndVertex;
        // The old link is dropped before the search, so an end that finds no vertex is left open.
        unlinkEdgeFromVertex(vertexId, e.ID);
        vertexId = -1;
        TMapPoint& p = end == 0 ? e.Points.front() : e.Points.back();
        const int vi = FindVertexAt(Radius, p.X, p.Y);
        if (vi < 0) continue;
        TZevVertex& v = Vertices[vi];
        vertexId = v.ID;
        // The end point moves exactly onto the vertex, which is why the geometry is computed again
        // after the loop.
        p = {v.X, v.Y};
        linkEdgeToVertex(v.ID, e.ID);
    }
    CurrentVertex = keepVertex;
    UpdateEdgeGeometry(Edges[Index]);
}

// To be called after a vertex's position has changed. The edges are found by their own end ids,
// not by the vertex's list, and an edge with both ends here has both moved.
void TZevGraph::FollowVertex(int Index) {
    if (Index < 0 || Index >= Vertices.Count()) return;
    const TZevVertex& v = Vertices[Index];
    for (TZevEdge& e : Edges.Items()) {
        if (e.Points.empty()) continue;
        bool moved = false;
        if (e.StartVertex == v.ID) {
            e.Points.front() = {v.X, v.Y};
            moved = true;
        }
        if (e.EndVertex == v.ID) {
            e.Points.back() = {v.X, v.Y};
            moved = true;
        }
        if (moved) UpdateEdgeGeometry(e);
    }
}

// ---- Hit tests ------------------------------------------------------------------------

int TZevGraph::FindVertexAt(float Radius, float X, float Y) {
    // The reach is half the side of a square, not a circle's radius. For a negative Radius, a size
    // of 5 pixels at Scale 50 gives 10 world units.
    const double r = Radius < 0 ? vertexSize_ * 100.0 / map_->Scale() : Radius;
    // Backwards, because later vertices are drawn over earlier ones. A miss leaves CurrentVertex
    // as it was.
    for (int i = Vertices.Count() - 1; i >= 0; --i) {
        const TZevVertex& v = Vertices[i];
        if (PointInRect(X, Y, float(v.X - r), float(v.Y - r), float(v.X + r), float(v.Y + r))) {
            CurrentVertex = i;
            return i;
        }
    }
    return -1;
}

int TZevGraph::FindEdgeAt(float X, float Y) {
    // The pen's width plus 4 pixels, in world units: a width of 1 at Scale 200 gives 500 / 200 =
    // 2.5.
    const double tolerance = (edgePen_.Width * 100.0 + 400.0) / map_->Scale();
    const float t = float(tolerance);
    for (int i = Edges.Count() - 1; i >= 0; --i) {
        const TZevEdge& e = Edges[i];
        if (!PointInRect(X, Y, e.Box.MinX - t, e.Box.MinY - t, e.Box.MaxX + t, e.Box.MaxY + t)) continue;
        // An edge with a single point has no segment and is not found here.
        for (size_t k = 1; k < e.Points.size(); ++k) {
            const TMapPoint& a = e.Points[k - 1];
            const TMapPoint& b = e.Points[k];
            // The helper's width is the whole band: the tolerance lies on either side.
            if (PointNearSegment(X, Y, a.X, a.Y, b.X, b.Y, 2 * t)) {
                CurrentEdge = i;
                // Cleared first, since FindEdgePointAt leaves CurrentPoint alone on a miss and the
                // old index may belong to another edge.
                CurrentPoint = -1;
                FindEdgePointAt(i, X, Y);
                return i;
            }
        }
    }
    return -1;
}

bool TZevGraph::FindEdgePointAt(int Index, float X, float Y) {
    if (Index < 0 || Index >= Edges.Count()) return false;
    // SizePoint plus 2 pixels to each side of a point: 3 at Scale 100 reaches 5 world units.
    const float h = float((sizePoint_ * 100.0 + 200.0) / map_->Scale());
    const std::vector<TMapPoint>& points = Edges[Index].Points;
    for (size_t k = 0; k < points.size(); ++k) {
        const TMapPoint& p = points[k];
        if (PointInRect(X, Y, p.X - h, p.Y - h, p.X + h, p.Y + h)) {
            CurrentPoint = int(k);
            return true;
        }
    }
    return false;
}

// ---- Drawing ----------------------------------------------------------------------------

namespace {

// Flips every bit of the three colour channels: 0x0000FF becomes 0xFFFF00.
plat::TColor inverted(plat::TColor c) { return plat::ColorToRGB(c) ^ 0xFFFFFF; }

void square(plat::Canvas& canvas, QPoint centre, int side, plat::TColor color) {
    side = std::max(1, side); // small point sizes still show a pixel
    canvas.Brush.Color = color;
    canvas.Brush.Style = plat::bsSolid;
    canvas.Brush.Bitmap = QImage();
    // An odd side centres exactly: side 5 at x = 10 runs from 8 to 13, whereas side 6 runs from 7
    // to 13, one pixel more to the left.
    const int left = centre.x() - side / 2, top = centre.y() - side / 2;
    canvas.FillRect({left, top, left + side, top + side});
}

} // namespace

void TZevGraph::drawEdge(plat::Canvas& canvas, const TZevEdge& edge, int extraWidth, TEdgeLook look) {
    if (edge.Points.empty()) return;
    std::vector<QPoint> screen;
    screen.reserve(edge.Points.size());
    for (const TMapPoint& p : edge.Points) {
        float x = p.X, y = p.Y;
        map_->WorldToScreen(x, y);
        screen.emplace_back(int(std::lround(x)), int(std::lround(y)));
    }
    canvas.Pen = edgePen_;
    canvas.Pen.Width = edgePen_.Width + extraWidth;
    if (look == TEdgeLook::Current) canvas.Pen.Color = inverted(edgePen_.Color);
    // A line needs two points; an edge with one still shows its square unless only lines are
    // wanted.
    if (screen.size() > 1) canvas.Polyline(screen);
    if (look == TEdgeLook::LineOnly) return;
    // With SizePoint 3 the squares are 2 pixels wide on a plain edge, 6 on the current edge and 7
    // at its current point.
    for (size_t k = 0; k < screen.size(); ++k) {
        if (look == TEdgeLook::Plain)
            square(canvas, screen[k], 2 * sizePoint_ - 4, plat::clRed);
        else if (int(k) == CurrentPoint)
            square(canvas, screen[k], 2 * sizePoint_ + 1, plat::clBlue);
        else
            square(canvas, screen[k], 2 * sizePoint_, plat::clYellow);
    }
}

void TZevGraph::drawVertex(plat::Canvas& canvas, const TZevVertex& vertex, bool current) {
    float x = vertex.X, y = vertex.Y;
    map_->WorldToScreen(x, y);
    const int cx = int(std::lround(x)), cy = int(std::lround(y)), r = vertexSize_;
    canvas.Pen = vertexPen_;
    canvas.Brush = vertexBrush_;
    if (current) {
        canvas.Pen.Color = inverted(vertexPen_.Color);
        canvas.Brush.Color = inverted(vertexBrush_.Color);
    }
    // The extra 1 makes the box 2r + 1 pixels wide, 11 for r = 5, with the centre pixel in its
    // middle.
    canvas.Ellipse(cx - r, cy - r, cx + r + 1, cy + r + 1);
    if (showLength_) {
        // A clear brush keeps the number from painting a background over the map.
        canvas.Brush.Style = plat::bsClear;
        canvas.TextOut(cx + r + 1, cy - r, plat::FloatToStr(vertex.Number));
    }
}

void TZevGraph::DrawGraph(QImage& Bitmap) {
    // The path is drawn by itself only while edges are hidden; when they are shown, path edges are
    // just 5 pixels wider, whatever VisiblePath says.
    const bool pathOnly = !visibleEdge_ && visiblePath_ && !Path.empty();
    if (!visibleVertex_ && !visibleEdge_ && !pathOnly) return;
    if (Bitmap.isNull()) return;
    const double scale = map_->Scale();
    // The visible world rectangle with 3 units to spare: XWind 100, an 800 pixel image and Scale
    // 200 give 97 to 503.
    const float x0 = map_->XWind() - 3, y0 = map_->YWind() - 3;
    const float x1 = float(map_->XWind() + Bitmap.width() * 100.0 / scale + 3);
    const float y1 = float(map_->YWind() + Bitmap.height() * 100.0 / scale + 3);
    const auto outside = [&](const TMapExtents& b) { return b.MaxX < x0 || b.MinX > x1 || b.MaxY < y0 || b.MinY > y1; };
    const auto inPath = [&](int32_t id) { return std::find(Path.begin(), Path.end(), id) != Path.end(); };

    plat::Canvas canvas(&Bitmap);
    const auto drawEdges = [&] {
        if (visibleEdge_) {
            for (const TZevEdge& e : Edges.Items())
                if (!outside(e.Box)) drawEdge(canvas, e, inPath(e.ID) ? 5 : 0, TEdgeLook::Plain);
            // Drawn a second time, after the others, so that its inverted line and larger points
            // lie on top.
            if (CurrentEdge >= 0 && CurrentEdge < Edges.Count()) drawEdge(canvas, Edges[CurrentEdge], 0, TEdgeLook::Current);
        } else if (pathOnly) {
            for (const TZevEdge& e : Edges.Items())
                if (inPath(e.ID) && !outside(e.Box)) drawEdge(canvas, e, 5, TEdgeLook::LineOnly);
        }
    };
    const auto drawVertices = [&] {
        if (!visibleVertex_) return;
        for (const TZevVertex& v : Vertices.Items())
            if (PointInRect(v.X, v.Y, x0, y0, x1, y1)) drawVertex(canvas, v, false);
        if (CurrentVertex >= 0 && CurrentVertex < Vertices.Count()) drawVertex(canvas, Vertices[CurrentVertex], true);
    };
    // With the edge tool the edges go last, so their points are not hidden under vertices;
    // otherwise the vertices lie on top.
    if (map_->Instrument() == iGraphEdge) {
        drawVertices();
        drawEdges();
    } else {
        drawEdges();
        drawVertices();
    }
    canvas.End();
}

// ---- Properties ---------------------------------------------------------------------------

void TZevGraph::changed() {
    // A graph without a map can still be edited; drawing and hit tests measured in pixels need
    // one.
    if (map_ != nullptr) map_->Repaint();
}

void TZevGraph::SetVertexBrush(const plat::TBrush& value) {
    vertexBrush_ = value;
    changed();
}
void TZevGraph::SetVertexPen(const plat::TPen& value) {
    vertexPen_ = value;
    changed();
}
// Also sets the reach of FindVertexAt for a negative Radius.
void TZevGraph::SetVertexSize(int value) {
    vertexSize_ = value;
    changed();
}
// Also sets how near a press must be for FindEdgePointAt.
void TZevGraph::SetSizePoint(int value) {
    sizePoint_ = value;
    changed();
}
void TZevGraph::SetEdgePen(const plat::TPen& value) {
    edgePen_ = value;
    changed();
}
void TZevGraph::SetVisibleVertex(bool value) {
    visibleVertex_ = value;
    changed();
}
void TZevGraph::SetVisibleEdge(bool value) {
    visibleEdge_ = value;
    changed();
}
void TZevGraph::SetVisiblePath(bool value) {
    visiblePath_ = value;
    changed();
}
// Shows each visible vertex's Number, not the Length of the edges.
void TZevGraph::SetShowLength(bool value) {
    showLength_ = value;
    changed();
}
