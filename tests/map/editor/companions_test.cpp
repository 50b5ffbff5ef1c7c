// The map's editor companions: the graph, the callout hints, the raster layer, and
// what a paint shows while they are at their defaults.
#include "map/editor/editor_dialogs.h"
#include "map/editor/huge_bitmap.h"
#include "map/editor/map_editor.h"
#include "map/editor/zev_graph.h"
#include "map/editor/zev_hint.h"
#include "tests/map/drawing_support.h"
#include "tests/map/map_test_util.h"
#include "tests/map/painter_support.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace {

// Builds small graphs, hints and tiled pictures by hand and checks what the editor companions make
// of them: ids, links, geometry, hit tests, painted pixels and lifetime. Graph and hint tests get
// their companion from TMapEditor::Attach on a map, so the map must outlive the references they
// hold. The builders fill in just what a caller supplies; an id of -1 leaves the choice to the
// graph's counter. Drawing tests paint on a white image and probe single pixels or the bounding
// box of a colour. At Scale 100 with zero offsets, world coordinates and pixel coordinates are the
// same numbers.
TZevVertex vertex(float x, float y, int32_t id = -1) {
    TZevVertex v;
    v.ID = id;
    v.X = x;
    v.Y = y;
    return v;
}

// Length, Box and ID are not filled in here, so a test that reads them sees what AddEdge worked
// out. A start or end of -1 is an open end.
TZevEdge edge(std::vector<TMapPoint> points, int32_t start = -1, int32_t end = -1) {
    TZevEdge e;
    e.Points = std::move(points);
    e.StartVertex = start;
    e.EndVertex = end;
    return e;
}

// A map at Scale 100: one pixel per world unit, origin at the top-left.
std::unique_ptr<TCartorix> plainMap(int w = 200, int h = 150) {
    auto map = makeMap(w, h);
    map->Options().NotifyOwner = false;
    map->SetScale(100);
    map->SetXWind(0);
    map->SetYWind(0);
    return map;
}

} // namespace

// ---- Graph: editing ----------------------------------------------------------------------

TEST(Graph, IdsFromTheCounterOrAsGiven) {
    auto map = plainMap();
    TZevGraph& g = *TMapEditor::Attach(*map).Graph;
    // The result is the index in Vertices, not the id. The two part company at the third vertex,
    // which has index 2 and id 7.
    EXPECT_EQ(g.AddVertex(vertex(1, 1)), 0);
    EXPECT_EQ(g.AddVertex(vertex(2, 2)), 1);
    EXPECT_EQ(g.AddVertex(vertex(3, 3, 7)), 2);
    EXPECT_EQ(g.Vertices[0].ID + 1, g.Vertices[1].ID) << "consecutive ids";
    EXPECT_EQ(g.Vertices[2].ID, 7);
    EXPECT_EQ(g.CurrentVertex, 2) << "the new vertex is current";
    const int e = g.AddEdge(edge({{0, 0}, {3, 4}}));
    // The counter gave 0 and 1 to the first two vertices and now gives 2, so the explicit id 7
    // neither used up a number nor moved the counter past itself.
    EXPECT_EQ(g.Edges[e].ID, g.Vertices[1].ID + 1) << "edges draw from the same counter";
    EXPECT_EQ(g.CurrentEdge, e);

    TZevVertex out;
    EXPECT_TRUE(g.Vertices.GetVertex(2, out));
    EXPECT_EQ(out.ID, 7);
    // GetVertex filled a copy, so the change reaches the graph only through SetVertex.
    out.X = 50;
    g.Vertices.SetVertex(2, out);
    EXPECT_EQ(g.Vertices[2].X, 50);
    // Index 3 equals the count and is the first one out of range; the answer is false.
    EXPECT_FALSE(g.Vertices.GetVertex(3, out));
    EXPECT_EQ(g.Vertices.IndexOfId(7), 2);
    // The caller sets this flag, and it is a statement about the ids already stored. It may be set
    // here because they ascend. Both a hit and a miss are tried under it, and the missing id 5
    // falls in the gap between 1 and 7.
    g.Vertices.Sorted = true; // ids 0, 1, 7 are in order
    EXPECT_EQ(g.Vertices.IndexOfId(1), 1);
    EXPECT_EQ(g.Vertices.IndexOfId(5), -1);
}

TEST(Graph, GeometryLinksAndDeletion) {
    auto map = plainMap();
    TZevGraph& g = *TMapEditor::Attach(*map).Graph;
    const int a = g.AddVertex(vertex(0, 0, 1));
    g.AddVertex(vertex(30, 40, 2));
    const int e = g.AddEdge(edge({{0, 0}, {30, 40}, {30, 50}}, 1, 2));
    // The two segments measure 50 (a 30-40-50 triangle) and 10.
    EXPECT_DOUBLE_EQ(g.Edges[e].Length, 60.0);
    EXPECT_EQ(g.Edges[e].Box.MinX, 0);
    EXPECT_EQ(g.Edges[e].Box.MaxY, 50);
    EXPECT_EQ(g.Vertices[a].Edges, std::vector<int32_t>{g.Edges[e].ID}) << "linked to its start";

    // One point gives no segment: the length is 0 and the box shrinks to that point, instead of
    // stretching to the origin.
    const int single = g.AddEdge(edge({{7, 9}}));
    EXPECT_EQ(g.Edges[single].Length, 0);
    EXPECT_EQ(g.Edges[single].Box.MinX, 7);
    EXPECT_EQ(g.Edges[single].Box.MaxX, 7);
    EXPECT_EQ(g.Edges[single].Box.MinY, 9);
    EXPECT_EQ(g.Edges[single].Box.MaxY, 9);
    const int none = g.AddEdge(edge({}));
    EXPECT_EQ(g.Edges[none].Length, 0);

    // Edges name their vertices by id, so the shift of the second vertex from index 1 to 0 leaves
    // EndVertex at 2.
    g.DeleteVertex(a);
    ASSERT_EQ(g.Edges.Count(), 3) << "the edges stay";
    EXPECT_EQ(g.Edges[e].StartVertex, -1) << "with an open end";
    EXPECT_EQ(g.Edges[e].EndVertex, 2);
    // The current vertex was the other one, at index 1. The deletion resets the selection instead
    // of following the shifted index.
    EXPECT_EQ(g.CurrentVertex, -1);

    // Kept before the deletion, since afterwards index e belongs to another edge.
    const int32_t id = g.Edges[e].ID;
    g.DeleteEdge(e);
    // Index 0 is now the vertex with id 2, the edge's former end.
    EXPECT_TRUE(g.Vertices[0].Edges.empty()) << "unlinked from the vertex that is left";
    EXPECT_EQ(g.Edges.IndexOfId(id), -1);
    // The last edge added was current, not the deleted one, and the selection is reset all the
    // same.
    EXPECT_EQ(g.CurrentEdge, -1);
    g.Clear();
    EXPECT_EQ(g.Vertices.Count() + g.Edges.Count(), 0);
}

TEST(Graph, AVertexLinksOnlyEdgesThatExist) {
    auto map = plainMap();
    TZevGraph& g = *TMapEditor::Attach(*map).Graph;
    const int e1 = g.AddEdge(edge({{0, 0}, {10, 0}}));
    const int e2 = g.AddEdge(edge({{10, 0}, {10, 10}}));
    const int32_t id1 = g.Edges[e1].ID, id2 = g.Edges[e2].ID;
    TZevVertex v = vertex(10, 0);
    // Of these five, 999 and -1 name no edge and the second id2 is a repeat. What remains keeps
    // its order of first appearance, id2 before id1.
    v.Edges = {id2, 999, -1, id1, id2};
    const int vi = g.AddVertex(v);
    EXPECT_EQ(g.Vertices[vi].Edges, (std::vector<int32_t>{id2, id1}));
    // An id that names no edge now must not come to name a later edge.
    TZevVertex early = vertex(0, 0);
    early.Edges = {g.NextId + 1}; // the vertex takes NextId, the next edge this one
    // The unknown id has to be dropped when the vertex is added. If it were kept, the edge added
    // next would receive exactly that id and appear linked, though its own ends are open.
    const int ei = g.AddVertex(early);
    g.AddEdge(edge({{0, 0}, {0, 5}}));
    EXPECT_TRUE(g.Vertices[ei].Edges.empty());
}

TEST(Graph, SnapEdgeEndsAndFollowVertex) {
    auto map = plainMap();
    TZevGraph& g = *TMapEditor::Attach(*map).Graph;
    g.AddVertex(vertex(0, 0, 1));
    g.AddVertex(vertex(100, 0, 2));
    // Both ends start open, although vertices lie nearby: adding an edge does not snap it.
    const int e = g.AddEdge(edge({{3, 4}, {50, 0}, {100, 20}}));
    g.SnapEdgeEnds(e, 6); // the start is 5 away, the end 20
    EXPECT_EQ(g.Edges[e].StartVertex, 1);
    EXPECT_EQ(g.Edges[e].Points.front(), (TMapPoint{0, 0})) << "the end moves onto the vertex";
    EXPECT_EQ(g.Edges[e].EndVertex, -1);
    EXPECT_EQ(g.Edges[e].Points.back(), (TMapPoint{100, 20})) << "an end out of reach stays";
    EXPECT_EQ(g.Vertices[0].Edges, std::vector<int32_t>{g.Edges[e].ID});

    // The start already lies on its vertex, at distance 0, and stays linked; the end, 20 away, now
    // snaps to (100, 0). All three points then lie on one line, which gives the length of 100.
    g.SnapEdgeEnds(e, 25); // now both are in reach
    EXPECT_EQ(g.Edges[e].EndVertex, 2);
    EXPECT_EQ(g.Vertices[1].Edges, std::vector<int32_t>{g.Edges[e].ID});
    EXPECT_DOUBLE_EQ(g.Edges[e].Length, 100.0);

    // Writing the field moves the vertex alone. FollowVertex then brings the linked edge ends
    // along, and takes the vertex's index, not its id.
    g.Vertices[0].X = -10;
    g.FollowVertex(0);
    EXPECT_EQ(g.Edges[e].Points.front(), (TMapPoint{-10, 0}));
    EXPECT_EQ(g.Edges[e].Box.MinX, -10) << "the geometry is recomputed";

    // This time FollowVertex is left out, so the edge still starts at (-10, 0), 20 units from the
    // vertex and beyond the radius of 1. Snapping also drops links that no longer hold, on the
    // edge and on the vertex.
    g.Vertices[0].X = -30;
    g.SnapEdgeEnds(e, 1); // the start no longer lies on a vertex
    EXPECT_EQ(g.Edges[e].StartVertex, -1);
    EXPECT_TRUE(g.Vertices[0].Edges.empty()) << "unlinked from the old vertex";
}

TEST(Graph, HitTestsFromTheLastItemWithTheirTolerances) {
    auto map = plainMap();
    map->SetScale(200); // world unit = 2 pixels
    TZevGraph& g = *TMapEditor::Attach(*map).Graph;
    g.AddVertex(vertex(10, 10));
    g.AddVertex(vertex(11, 10));
    // A negative radius is VertexSize pixels: 5 * 100 / 200 = 2.5 world units.
    EXPECT_EQ(g.FindVertexAt(-1, 10, 10), 1) << "the last one first";
    // The search also selects what it finds.
    EXPECT_EQ(g.CurrentVertex, 1);
    // The second vertex, at 11, is 2.6 away and just out of reach, so the search goes on to the
    // first, 1.6 away.
    EXPECT_EQ(g.FindVertexAt(-1, 8.4f, 10), 0);
    EXPECT_EQ(g.FindVertexAt(-1, 7.4f, 10), -1);
    EXPECT_EQ(g.CurrentVertex, 0) << "a miss leaves the current vertex";
    // Both offsets from the first vertex are 0.4, within 0.5, while the straight distance is about
    // 0.57. The second vertex is 0.6 away in x and is passed over.
    EXPECT_EQ(g.FindVertexAt(0.5f, 10.4f, 10.4f), 0) << "a square, not a circle";

    // Edge tolerance: (width 1 x 100 + 400) / 200 = 2.5 world units.
    g.AddEdge(edge({{0, 0}, {100, 0}}));
    g.AddEdge(edge({{0, 1}, {100, 1}}));
    EXPECT_EQ(g.FindEdgeAt(50, 0.5f), 1) << "the last one first";
    // 2.2 units from the edge at y = 0, but 3.2 from the one at y = 1, which is tried first and
    // fails.
    EXPECT_EQ(g.FindEdgeAt(50, -2.2f), 0);
    EXPECT_EQ(g.FindEdgeAt(50, -2.8f), -1);
    // The tolerance does not reach here: the nearest point of the segment is its end at x = 100, 5
    // units away.
    EXPECT_EQ(g.FindEdgeAt(105, 1), -1) << "past the end of the segment";
    plat::TPen wide = g.EdgePen();
    wide.Width = 3; // (300 + 400) / 200 = 3.5
    g.SetEdgePen(wide);
    // 3.2 units from the first edge: a miss at the old tolerance of 2.5 and a hit at 3.5. The
    // second edge, 4.2 away, is still out of reach.
    EXPECT_EQ(g.FindEdgeAt(50, -3.2f), 0);

    // Points: a square of half-side (3 x 100 + 200) / 200 = 2.5 around each.
    EXPECT_EQ(g.FindEdgeAt(98, 0.5f), 1);
    // FindEdgeAt sets this along with the edge. The cursor is 2 units in x and 0.5 in y from the
    // end point (100, 1), inside the square.
    EXPECT_EQ(g.CurrentPoint, 1) << "the point under the cursor";
    // The spot lies on the edge itself, but both of its points are 50 units away, so a point
    // search fails where an edge search would succeed.
    EXPECT_FALSE(g.FindEdgePointAt(1, 50, 1));
    EXPECT_TRUE(g.FindEdgePointAt(1, 2.4f, 1));
    EXPECT_EQ(g.CurrentPoint, 0);
}

TEST(EditorMenus, GraphDeletionsActOnTheCurrentVertexEdgeAndPoint) {
    auto map = toolMap(iPick);
    TZevGraph& g = *TMapEditor::Attach(*map).Graph;
    TZevVertex v;
    v.X = 10;
    v.Y = 10;
    g.AddVertex(v);
    v.X = 50;
    g.AddVertex(v);
    TZevEdge e;
    e.StartVertex = g.Vertices[0].ID;
    e.EndVertex = g.Vertices[1].ID;
    e.Points = {{10, 10}, {30, 20}, {50, 10}};
    g.AddEdge(e);
    // Fires a popup's action through the map's own click handler, so the test covers the way from
    // the menu to the graph and not just the graph's delete methods.
    const auto item = [&](int menu, const char* name) {
        map->MenuItemClick(actionNamed(map->PopupMenu(menu), QString::fromLatin1(name)));
    };
    int edgeMenu = -1, pointMenu = -1, vertexMenu = -1;
    // The popups are found by the actions they hold, so the test does not depend on which number
    // belongs to which menu, as long as it is below 5.
    for (int i = 0; i < 5; ++i) {
        if (actionNamed(map->PopupMenu(i), "DeleteVertex")) vertexMenu = i;
        if (actionNamed(map->PopupMenu(i), "DeleteEdge")) edgeMenu = i;
        if (actionNamed(map->PopupMenu(i), "DeleteEdgePoint")) pointMenu = i;
    }
    ASSERT_TRUE(vertexMenu >= 0 && edgeMenu >= 0 && pointMenu >= 0);

    // The deletions take their target from these Current fields, so each one is set before its
    // menu item is fired. Point 1 is the bend at (30, 20); without it the edge runs straight from
    // x = 10 to x = 50.
    g.CurrentEdge = 0;
    g.CurrentPoint = 1;
    item(pointMenu, "DeleteEdgePoint");
    ASSERT_EQ(g.Edges[0].Points.size(), 2u);
    EXPECT_DOUBLE_EQ(g.Edges[0].Length, 40.0) << "the length follows the points";
    // The first deletion cleared CurrentPoint. If it had stayed at 1, this second click would
    // remove the edge's end as well.
    item(pointMenu, "DeleteEdgePoint"); // no current point: nothing
    EXPECT_EQ(g.Edges[0].Points.size(), 2u);

    g.CurrentVertex = 1;
    item(vertexMenu, "DeleteVertex");
    EXPECT_EQ(g.Vertices.Count(), 1);
    EXPECT_EQ(g.Edges[0].EndVertex, -1) << "the edge keeps an open end";
    g.CurrentEdge = 0;
    item(edgeMenu, "DeleteEdge");
    EXPECT_EQ(g.Edges.Count(), 0);
    item(edgeMenu, "DeleteEdge"); // nothing current: nothing
    EXPECT_EQ(map->Objects().size(), 0u) << "no map object is touched";
}

// ---- Graph and hints: drawing --------------------------------------------------------------

TEST(GraphDrawing, VerticesEdgesAndSmallPoints) {
    auto map = plainMap();
    TZevGraph& g = *TMapEditor::Attach(*map).Graph;
    g.AddVertex(vertex(50, 50));
    g.AddEdge(edge({{10, 100}, {150, 100}}));
    // Adding an item makes it current, and current items are drawn in inverted colours. Both
    // selections are cleared so that the plain colours can be checked first.
    g.CurrentEdge = -1;
    g.CurrentVertex = -1;
    QImage image = drawing_test::WhiteImage(200, 150);
    g.DrawGraph(image);
    EXPECT_EQ(drawing_test::DistinctColors(image), 1u) << "hidden by default";

    g.SetVisibleVertex(true);
    g.SetVisibleEdge(true);
    g.SetSizePoint(2); // 2 x 2 - 4 = 0: still a pixel
    // The same image can be used again because the first call drew nothing on it.
    g.DrawGraph(image);
    EXPECT_EQ(image.pixelColor(50, 50), QColor(Qt::red)) << "the vertex fill";
    // A circle of radius 5 inside its white outline, and the edge's two one-pixel points.
    EXPECT_EQ(drawing_test::BoxOfColor(image, Qt::red),
              QRect(46, 46, 9, 9).united(QRect(10, 100, 1, 1)).united(QRect(150, 100, 1, 1)));
    EXPECT_EQ(image.pixelColor(80, 100), QColor(Qt::blue)) << "the edge";

    // Red inverts to cyan and blue to yellow, which are the colours expected below.
    g.CurrentVertex = 0;
    g.CurrentEdge = 0;
    g.CurrentPoint = 1;
    g.SetSizePoint(3);
    // DrawGraph paints over what is there, so a fresh image keeps the earlier colours out of the
    // boxes measured next.
    image = drawing_test::WhiteImage(200, 150);
    g.DrawGraph(image);
    EXPECT_EQ(image.pixelColor(50, 50), QColor(Qt::cyan)) << "the current vertex inverted";
    EXPECT_EQ(image.pixelColor(80, 100), QColor(Qt::yellow)) << "the current edge's pen inverted";
    // The first point is at x = 10 and half of 6 is 3, so the leftmost yellow pixel is at 7.
    EXPECT_EQ(drawing_test::BoxOfColor(image, Qt::yellow).left(), 7) << "its points as squares of 6";
    // The line is yellow now, which leaves the current point as the only blue on the image; the
    // box therefore measures that point alone.
    EXPECT_EQ(drawing_test::BoxOfColor(image, Qt::blue).width(), 7) << "the current point one larger";
}

TEST(GraphDrawing, TheEdgeToolDrawsEdgesOverVertices) {
    auto map = plainMap();
    TZevGraph& g = *TMapEditor::Attach(*map).Graph;
    g.AddVertex(vertex(50, 50));
    g.AddEdge(edge({{0, 50}, {100, 50}}));
    g.CurrentVertex = g.CurrentEdge = -1;
    g.SetVisibleVertex(true);
    g.SetVisibleEdge(true);
    QImage image = drawing_test::WhiteImage(200, 150);
    g.DrawGraph(image);
    // The probe is on the edge's line and also within the vertex's circle of radius 5, so its
    // colour tells which of the two was painted last.
    EXPECT_EQ(image.pixelColor(52, 50), QColor(Qt::red)) << "vertices over edges";
    map->SetInstrument(iGraphEdge);
    image = drawing_test::WhiteImage(200, 150);
    g.DrawGraph(image);
    EXPECT_EQ(image.pixelColor(52, 50), QColor(Qt::blue)) << "edges over vertices while edges are edited";

    g.Vertices[0].Number = 12.5;
    g.SetShowLength(true);
    // The edge runs through the area searched below, and its blue would pass the darkness test (a
    // grey value of 39) and be taken for the number.
    g.SetVisibleEdge(false);
    image = drawing_test::WhiteImage(200, 150);
    g.DrawGraph(image);
    // The cut starts at x = 56, just beyond the circle that ends at 55, because the red fill is
    // also darker than 100.
    const QRect number = drawing_test::BoundingBox(image.copy(56, 30, 60, 30), [](QRgb c) { return qGray(c) < 100; });
    EXPECT_FALSE(number.isNull()) << "the vertex's number beside it";
}

TEST(GraphDrawing, PathAloneWhenEdgesAreHidden) {
    auto map = plainMap();
    TZevGraph& g = *TMapEditor::Attach(*map).Graph;
    g.AddEdge(edge({{10, 20}, {150, 20}}));
    const int second = g.AddEdge(edge({{10, 80}, {150, 80}}));
    // The path lists edge ids, not indices.
    g.Path = {g.Edges[second].ID};
    g.SetVisiblePath(true);
    QImage image = drawing_test::WhiteImage(200, 150);
    g.DrawGraph(image);
    // The edge pen is 1 pixel wide, and 1 + 5 gives the 6. The edge is also the current one after
    // AddEdge, yet the path shows it in plain blue, not inverted.
    EXPECT_EQ(painter_test::RunInColumn(image, 80, Qt::blue), 6) << "only the path, 5 pixels wider";
    EXPECT_EQ(image.pixelColor(80, 80), QColor(Qt::blue));
}

TEST(Hints, CalloutWithItsTextAboveTheAnchor) {
    auto map = plainMap();
    TZevHint& hints = *TMapEditor::Attach(*map).MapHint;
    TZevMapHintMemory hint;
    hint.X = 60;
    hint.Y = 120;
    // The carriage return separates the lines, which is where the two entries in Lines come from.
    hint.Text = QStringLiteral("Первая строка\rВторая");
    hints.Hints.push_back(hint);
    hints.BackgroundColor = plat::RGB(255, 255, 200);
    hints.BorderColor = plat::clNavy;
    QImage image = drawing_test::WhiteImage(200, 150);
    // Drawing also does the layout: Lines, LineSizes, Box and Offset are read back from the stored
    // hint afterwards, not from the local copy.
    hints.DrawAll(image);
    // With the variable set to a folder, the picture is saved there to be looked at. The checks do
    // not depend on it.
    const QByteArray dir = qgetenv("VELMORA_SAVE_PICTURES");
    if (!dir.isEmpty()) image.save(QString::fromLocal8Bit(dir) + QStringLiteral("/hint.png"));

    const TZevMapHintMemory& laid = hints.Hints[0];
    ASSERT_EQ(laid.Lines.size(), 2);
    EXPECT_EQ(laid.Box.left(), 45) << "15 pixels left of the anchor";
    // QRect::bottom() is the last row inside the rectangle, so one is added to get the edge, which
    // stands Offset pixels above the anchor.
    EXPECT_EQ(laid.Box.bottom() + 1, 120 - laid.Offset);
    EXPECT_GT(laid.Box.width(), laid.LineSizes[0].width());
    EXPECT_EQ(laid.Box.height(), laid.LineSizes[0].height() + laid.LineSizes[1].height() + 2 * TZevHint::kPadding);
    EXPECT_EQ(image.pixelColor(laid.Box.left() + 2, laid.Box.center().y()), QColor(255, 255, 200));
    // The text: dark pixels inside the box, inside the margin, in both lines.
    const QRect inner = laid.Box.adjusted(TZevHint::kPadding, TZevHint::kPadding, -TZevHint::kPadding,
                                          -TZevHint::kPadding);
    // Cutting off the padding keeps the navy border out, which would count as dark too. The result
    // is relative to the cut, so its bottom can be compared directly with the height of the first
    // line.
    const QRect text = drawing_test::BoundingBox(image.copy(inner), [](QRgb c) { return qGray(c) < 100; });
    ASSERT_FALSE(text.isNull()) << "the lines are drawn";
    EXPECT_GT(text.bottom(), laid.LineSizes[0].height()) << "the second line too";
    // The probe is two pixels above the anchor, and a shade near navy is enough.
    EXPECT_TRUE(drawing_test::Near(image.pixel(60, 118), QColor(0, 0, 128), 60)) << "the pointer reaches the anchor";

    hints.Clear();
    QImage empty = drawing_test::WhiteImage(200, 150);
    hints.DrawAll(empty);
    EXPECT_EQ(drawing_test::DistinctColors(empty), 1u);
}

TEST(Companions, APaintAtTheirDefaultsShowsTheMapAlone) {
    auto map = plainMap(160, 120);
    map->Options().mpGuideLines = false; // an overlay of its own
    map->SetBackgroundColor(plat::RGB(30, 120, 30));
    TZEVMapObjectMem house = painter_test::shape(*map, cPolygon, painter_test::rect(20, 20, 90, 70), Qt::black,
                                                 QColor(200, 180, 150));
    map->Objects().push_back(house);
    map->Objects().push_back(
        painter_test::shape(*map, cLine, {{0, 100}, {160, 90}}, QColor(250, 250, 250), Qt::white, 4));
    // The objects were pushed straight into the list, so the redraw is requested by hand.
    map->Dirty = true;
    map->Redraw();
    TMapEditor& editor = TMapEditor::Attach(*map);
    ASSERT_NE(editor.Graph, nullptr);
    ASSERT_NE(editor.MapHint, nullptr);

    // A copy of the back buffer, to compare with both the widget's later paints and the buffer
    // itself at the end.
    const QImage alone = map->Picture().copy(); // the map as drawn, before any overlay
    // grab() paints the widget, overlays included. Images of different formats never compare equal
    // in Qt, hence the conversion.
    EXPECT_EQ(map->grab().toImage().convertToFormat(alone.format()), alone);
    // Visible but empty: still nothing of them.
    editor.Graph->SetVisibleVertex(true);
    editor.Graph->SetVisibleEdge(true);
    editor.Graph->SetVisiblePath(true);
    EXPECT_EQ(map->grab().toImage().convertToFormat(alone.format()), alone);

    // The same paint shows them once they hold something.
    editor.Graph->AddVertex(vertex(120, 30));
    EXPECT_NE(map->grab().toImage().convertToFormat(alone.format()), alone);
    // The graph is emptied first, so that the next difference can come only from the hint.
    editor.Graph->Clear();
    editor.MapHint->Hints.push_back({40, 80, QStringLiteral("Подсказка")});
    const QImage hinted = map->grab().toImage().convertToFormat(alone.format());
    EXPECT_NE(hinted, alone);
    EXPECT_EQ(map->Picture(), alone) << "the back buffer stays clean";
}

// ---- Raster layer ----------------------------------------------------------------------------------

TEST(RasterLayer, ViewOfTheTilesAndItsCache) {
    TZevHugeBitmap layer;
    // The arguments are the target size, its background, the view's left, top, right and bottom in
    // world units, and the scale. Null means there is nothing to draw.
    EXPECT_EQ(layer.RenderView(QSize(100, 100), plat::clWhite, 0, 0, 100, 100, 100), nullptr) << "disabled";
    layer.SetEnabled(true);
    EXPECT_EQ(layer.RenderView(QSize(100, 100), plat::clWhite, 0, 0, 100, 100, 100), nullptr) << "no tiles";

    // A 10 x 10 red picture on the world square (20, 20)-(40, 40): two world units a pixel.
    QImage red(10, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    // After the world square come the pixels per world unit in x and y: 10 pixels over 20 units is
    // 0.5.
    layer.AddTile({red, 20, 20, 40, 40, 0.5, 0.5});
    // View (10, 10)-(60, 60) at Scale 200: two pixels a world unit.
    const QImage* view = layer.RenderView(QSize(100, 100), plat::clWhite, 10, 10, 60, 60, 200);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->size(), QSize(100, 100));
    // The tile begins 10 units into the view and is 20 units wide; at two pixels a unit that is 20
    // and 40.
    EXPECT_EQ(drawing_test::BoxOfColor(*view, Qt::red), QRect(20, 20, 40, 40));
    EXPECT_EQ(view->pixelColor(5, 5), QColor(Qt::white)) << "the target's background";

    // The same view again is the kept picture; another background makes a new one.
    layer.Tiles[0].Bitmap.fill(Qt::blue);
    // Still red although the tile is blue by now: changing a tile's bitmap in place does not
    // discard the kept picture.
    EXPECT_EQ(layer.RenderView(QSize(100, 100), plat::clWhite, 10, 10, 60, 60, 200)->pixelColor(30, 30),
              QColor(Qt::red));
    // The background is part of what the kept picture is matched on, so this call renders again
    // and picks up the blue. The pointer is taken anew from the call.
    view = layer.RenderView(QSize(100, 100), plat::clBlack, 10, 10, 60, 60, 200);
    EXPECT_EQ(view->pixelColor(30, 30), QColor(Qt::blue));
    EXPECT_EQ(view->pixelColor(5, 5), QColor(Qt::black));
}

TEST(RasterLayer, MapsAttachOnceAndAreReleased) {
    auto map = plainMap(100, 100);
    map->SetBackgroundColor(plat::clWhite);
    {
        // The layer lives in an inner block so that it is destroyed while the map still exists,
        // which the last check needs.
        TZevHugeBitmap layer;
        QImage red(100, 100, QImage::Format_RGB32);
        red.fill(Qt::red);
        layer.AddTile({red, 0, 0, 50, 50, 2, 2});
        map->SetScanMap(&layer);
        // SetScanMap has already registered the map with the layer, so this call must not add it a
        // second time.
        layer.AddMap(map.get());
        EXPECT_EQ(layer.Maps().size(), 1u) << "a map is attached once";
        map->Dirty = true;
        map->Redraw();
        EXPECT_EQ(map->Picture().pixelColor(10, 10), QColor(Qt::white)) << "disabled: no tiles";
        layer.SetEnabled(true); // redraws its maps
        // No Dirty or Redraw is needed here, as enabling the layer did it. The tile covers world 0
        // to 50, so (10, 10) is inside it and (60, 60) outside.
        EXPECT_EQ(map->Picture().pixelColor(10, 10), QColor(Qt::red));
        EXPECT_EQ(map->Picture().pixelColor(60, 60), QColor(Qt::white));

        bool painted = false;
        // With a handler set, the map leaves the background to it and skips the tiles even though
        // the layer is enabled. This one draws nothing, so the white stays.
        map->OnPaintBackground = [&](QPainter&, float, float, float, float) { painted = true; };
        map->Dirty = true;
        map->Redraw();
        EXPECT_TRUE(painted);
        EXPECT_EQ(map->Picture().pixelColor(10, 10), QColor(Qt::white)) << "the handler draws the background";
        // The handler refers to a local variable of this block, while the map lives on after it,
        // so it is removed here.
        map->OnPaintBackground = nullptr;

        auto other = plainMap(100, 100);
        other->SetScanMap(&layer);
        other->SetScanMap(nullptr);
        EXPECT_EQ(layer.Maps().size(), 1u) << "detached";
    }
    EXPECT_EQ(map->ScanMap(), nullptr) << "a destroyed layer lets its maps go";
}

// ---- Ownership ------------------------------------------------------------------------------------

TEST(Companions, AttachedOnceAndGoneWithTheMap) {
    auto map = plainMap();
    TMapEditor& editor = TMapEditor::Attach(*map);
    // The addresses are compared, so a second companion with equal contents would not pass.
    EXPECT_EQ(&TMapEditor::Attach(*map), &editor) << "a second attach finds the first";
    EXPECT_EQ(map->Companion(), &editor);
    // A QPointer turns null when its object is destroyed, so the dialogs can still be asked about
    // after the map has gone.
    const QPointer<QDialog> notes(&editor.ZametForm());
    const QPointer<QDialog> texts(&editor.TextForm());
    EXPECT_EQ(notes->parentWidget(), map.get());
    // Being children of the map widget, the dialogs are destroyed with it. The editor reference is
    // dead from here on, and only the two pointers are read.
    map.reset();
    EXPECT_TRUE(notes.isNull());
    EXPECT_TRUE(texts.isNull());
}
