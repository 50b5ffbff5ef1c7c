/*
 * Connects the map's editing tools to the graph, the hints and the two dialogs. The map calls in
 * through the TMapCompanion overrides: the drawing ones pass straight on to the graph and the
 * hints, the menu one changes the graph's current item, and the tool presses either load an object
 * under the pixel or make a new one, then open its dialog. The tools work on the map's current
 * object and its undo flag, so the order of loading, arming undo and showing the dialog matters.
 */
#include "map/editor/map_editor.h"

#include "map/cartorix.h"
#include "map/editor/editor_dialogs.h"
#include "map/editor/zev_graph.h"
#include "map/editor/zev_hint.h"
#include "map/icon_library.h"

#include <QPointer>

namespace {

// The last object of that kind under the pixel, from the top; -1 when none.
int topObjectOfKind(TCartorix& map, int X, int Y, uint8_t kind) {
    // ObjectsAtPoint leaves its hits in FoundList; reading that list backwards gives the last
    // match first.
    float wx = float(X), wy = float(Y);
    map.ScreenToWorld(wx, wy);
    if (!map.ObjectsAtPoint(wx, wy)) return -1;
    for (auto it = map.FoundList.rbegin(); it != map.FoundList.rend(); ++it)
        if (map.Objects()[size_t(*it)].Kind == kind) return *it;
    return -1;
}

} // namespace

TMapEditor& TMapEditor::Attach(TCartorix& Map) {
    // With no companion, or one of another type, the cast gives null and a new editor is handed
    // over. The plain pointer stays good after the handover, since only ownership moves.
    if (auto* attached = dynamic_cast<TMapEditor*>(Map.Companion())) return *attached;
    auto* editor = new TMapEditor(Map);
    Map.SetCompanion(std::unique_ptr<TMapCompanion>(editor));
    return *editor;
}

// Members are set up in declaration order, so map_ comes last; the graph and hint therefore take
// the parameter's address, not that of map_.
TMapEditor::TMapEditor(TCartorix& Map)
    : graph_(std::make_unique<TZevGraph>(&Map)), mapHint_(std::make_unique<TZevHint>(&Map)), Graph(graph_.get()),
      MapHint(mapHint_.get()), map_(Map) {}

TMapEditor::~TMapEditor() {
    delete zametForm_;
    delete textForm_;
}

TZevZametForm& TMapEditor::ZametForm() {
    if (zametForm_ == nullptr) zametForm_ = new TZevZametForm(&map_);
    return *zametForm_;
}

TZevTextForm& TMapEditor::TextForm() {
    if (textForm_ == nullptr) textForm_ = new TZevTextForm(&map_);
    return *textForm_;
}

void TMapEditor::DrawUnderMeasure(QImage& Overlay) { Graph->DrawGraph(Overlay); }

void TMapEditor::DrawOnTop(QImage& Overlay) { MapHint->DrawAll(Overlay); }

void TMapEditor::GraphItemClick(const QString& Name) {
    TZevGraph& g = *Graph;
    if (Name == QLatin1String("DeleteVertex")) {
        // The current index is a public field that can be stale or -1, so it is checked before
        // use.
        if (g.CurrentVertex < 0 || g.CurrentVertex >= g.Vertices.Count()) return;
        g.DeleteVertex(g.CurrentVertex);
    } else if (Name == QLatin1String("DeleteEdge")) {
        if (g.CurrentEdge < 0 || g.CurrentEdge >= g.Edges.Count()) return;
        g.DeleteEdge(g.CurrentEdge);
    } else if (Name == QLatin1String("DeleteEdgePoint")) {
        if (g.CurrentEdge < 0 || g.CurrentEdge >= g.Edges.Count()) return;
        TZevEdge& edge = g.Edges[g.CurrentEdge];
        if (g.CurrentPoint < 0 || size_t(g.CurrentPoint) >= edge.Points.size()) return;
        edge.Points.erase(edge.Points.begin() + g.CurrentPoint);
        // Later points have moved down by one, so the old index would mean another point. The box
        // and length are then redone, as hit tests and drawing go by the box.
        g.CurrentPoint = -1;
        TZevGraph::UpdateEdgeGeometry(edge);
    } else {
        return;
    }
    map_.Repaint();
}

void TMapEditor::TextToolPress(int X, int Y) {
    TCartorix& map = map_;
    if (!map.Options().mpEdit) return;
    const int hit = topObjectOfKind(map, X, Y, cText);
    if (hit >= 0) {
        map.LoadObject(hit);
    } else {
        float wx = float(X), wy = float(Y);
        map.ScreenToWorld(wx, wy);
        map.NewObject();
        map.CurrentObject.Kind = cText;
        // A new text takes over the last style but starts at the pressed position with no words.
        TZEVMapText text = map.LastStyle.Text;
        text.X = wx;
        text.Y = wy;
        text.Text.clear();
        map.SetText(text);
        map.CurrentText = text;
    }
    // A change of an existing text records it once as it was; a new one is recorded when first stored.
    map.UndoArmed = true;
    TextForm().ShowTextEditor(&map);
}

void TMapEditor::NoteToolPress(int X, int Y) {
    TCartorix& map = map_;
    if (!map.Options().mpEdit) return;
    const int hit = topObjectOfKind(map, X, Y, cZametka);
    if (hit >= 0) {
        map.LoadObject(hit);
        ZametForm().ShowNoteEditor(&map);
        return;
    }
    float wx = float(X), wy = float(Y);
    map.ScreenToWorld(wx, wy);
    TZevIcon& icons = NoteIcons(map);
    QString library = ZametForm().LastLibrary;
    // The library used last is kept only while it still exists; otherwise the first one is taken,
    // and its first icon with it.
    if (library.isEmpty() || icons.IndexOfLibrary(library) < 0) library = icons.GetLibraryName(0);
    const QString picture = icons.GetIconName(library, 0);
    map.NewObject();
    map.CurrentObject.Kind = cZametka;
    map.SetZametka({wx, wy, library.left(kNoteNameCapacity), picture.left(kNoteNameCapacity), QString()});
    // Stored first, so that the dialog edits a note of the map; dropped on Cancel.
    map.UndoArmed = false;
    map.PostObject();
    // Kept from before the dialog, so that Cancel deletes this note even if CurrentIndex has
    // changed by then.
    const int index = map.CurrentIndex;
    // The map can be destroyed while the dialog is open, and this editor goes with it; after that
    // neither the map nor any member may be touched.
    const QPointer<TCartorix> self(&map);
    const int result = ZametForm().ShowNoteEditor(&map);
    if (!self) return;
    if (result == QDialog::Accepted) {
        map.UndoArmed = true;
        // Undo is recorded only here, once the new note is accepted, because it was stored with
        // undo off.
        map.RecordUndo(map.CurrentIndex, 2);
    } else {
        map.DeleteObjectAt(index, true);
    }
    map.Dirty = true;
    map.Redraw();
    map.Repaint();
}
