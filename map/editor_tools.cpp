// TCartorix: the editing tools. iPick selects objects and moves, resizes and
// rotates them and moves their nodes by the handles; the drawing tools make new
// polygons, lines, Bezier chains, rectangles, ellipses and bitmaps; the region
// tools collect a selection set. Coordinates are control pixels.
#include "map/cartorix.h"

#include "map/geometry.h"
#include "platform/dialogs.h"

#include <QAction>
#include <QFile>
#include <QMenu>

#include <algorithm>
#include <cmath>

namespace {

TMapPoint worldOf(const TCartorix& map, int x, int y) {
    float wx = float(x), wy = float(y);
    map.ScreenToWorld(wx, wy);
    return {wx, wy};
}

bool isBezierKind(int kind) { return kind == cBezier || kind == cBezierFill; }

// The four corners of the rectangle from a to b, in the order of a Bounds quad
// when a is the top-left corner.
std::array<TMapPoint, 4> stretched(TMapPoint a, TMapPoint b) { return {a, {b.X, a.Y}, b, {a.X, b.Y}}; }

// A picture the user picks, as a bitmap object's block with all four corners at w; false
// when none was picked or the file is no picture.
bool bitmapFromFile(TBitmapBlock& block, TMapPoint w) {
    QString file;
    if (!plat::OpenFileDialog(QStringLiteral("Загрузить растр из файла"),
                              QStringLiteral("Bitmaps (*.bmp)|*.bmp|JPEG (*.jpg)|*.jpg"), file) ||
        file.isEmpty())
        return false;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    block.Image = f.readAll();
    // The content decides: a name says nothing of what a file holds.
    const int format = BitmapBlockFormatOf(block.Image);
    if (format < 0) return false;
    block.Format = uint8_t(format);
    block.TransparentColor = 0xFFFFFF;
    block.Corners = {w, w, w, w};
    return true;
}

} // namespace

void TCartorix::DoDragObject(double Dlina) {
    if (OnDragObject) OnDragObject(this, Dlina);
}

void TCartorix::DoEndDragObject() {
    if (OnEndDragObject) OnEndDragObject(this);
}

void TCartorix::DoNodeClick(int PositionNode) {
    if (OnNodeClick) OnNodeClick(CurrentObject, PositionNode);
}

void TCartorix::postEdited(const plat::TRect& before) {
    PostObject();
    plat::TRect after;
    ObjectScreenRect(CurrentObject, after);
    RedrawRects({before, after});
    RepaintRects({before, after});
}

// ---- iPick -----------------------------------------------------------------------------------

void TCartorix::PickMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TEditState& e = EditState;
    e.Handle = -1;
    e.CornerHeld = e.CentreHeld = e.NodeHeld = e.Moving = e.Dragged = false;
    if (Button == mbMiddle) return;
    const TMapPoint w = worldOf(*this, X, Y);
    const bool handles =
        options_->mpEdit && SelectedObject && CurrentObjectLoaded && !editRefused(CurrentObject);
    if (handles && pressHandle(Button, X, Y, w)) return;

    const int previous = SelectedObject && CurrentObjectLoaded ? CurrentIndex : -1;
    if (Button == mbLeft && previous >= 0) {
        const uint8_t kind = CurrentObject.Kind;
        if (kind == cZametka) typeOperand_ = 1;
        else if (kind == cBitmap || kind == cEllipse || kind == cGroup) typeOperand_ = typeOperand_ == 0 ? 2 : 0;
        else typeOperand_ = (typeOperand_ + 1) % 3;
    }
    const int hit = SelectObjectAt(w.X, w.Y);
    if (hit < 0) {
        SelectedObject = false;
        typeOperand_ = 0;
        RegionSelection.clear();
        UndoArmed = false;
        Repaint();
        return;
    }
    UndoArmed = true;
    if ((Shift & ssShift) != 0) ToggleSelection(hit);
    else RegionSelection = {hit};
    if (hit != previous) typeOperand_ = 0;
    SelectedObject = true;
    e.Moving = Button == mbLeft;
    e.DragStart = e.DragLast = w;
    Repaint();
    if (Button == mbRight) popupPickMenu(X, Y);
}

// The handles of the selected object under the press, by the operation in use: the local
// centre and the corners (rotation), the nodes, the resize handles. True when one took it.
bool TCartorix::pressHandle(TMouseButton Button, int X, int Y, TMapPoint w) {
    TEditState& e = EditState;
    if (typeOperand_ == 2 && OnLocalCentre(X, Y)) {
        if (Button == mbRight)
            popupAt(PopupMenu(3), X, Y);
        else
            e.CentreHeld = true;
        return true;
    }
    if (typeOperand_ == 2 && Button == mbLeft && CornerAt(X, Y) >= 0) {
        e.CornerHeld = true;
        e.Angle = DirectionAngle(CurrentObject.LocalCentre.X, CurrentObject.LocalCentre.Y, w.X, w.Y);
        return true;
    }
    if (typeOperand_ == 1) {
        const int node = NodeAt(X, Y);
        if (node >= 0) {
            e.Node = node;
            if (Button == mbRight) {
                // A Bezier chain's nodes are edited by their anchors.
                if (!isBezierKind(CurrentObject.Kind) || node % 3 == 0) popupAt(PopupMenu(4), X, Y);
            } else {
                e.NodeHeld = true;
                DoNodeClick(node);
            }
            return true;
        }
    }
    if (typeOperand_ == 0 && Button == mbLeft) {
        const int h = ResizeHandleAt(X, Y);
        if (h >= 0) {
            e.Handle = h;
            return true;
        }
    }
    return false;
}

void TCartorix::popupPickMenu(int X, int Y) {
    // The editing entries belong to a map that edits; one that does not offers the
    // control's own items alone, and nothing when it has none.
    if (!options_->mpEdit && (!userPopupMenu_ || userPopupMenu_->actions().isEmpty())) return;
    EnableMenuItem(QStringLiteral("Group"), RegionSelection.size() >= 2);
    EnableMenuItem(QStringLiteral("UnGroup"), CurrentObject.Kind == cGroup && CurrentObject.Locked != 1);
    BuildSystemMenu();
    BuildPopupMenu();
    QMenu* menu = SystemMenu();
    for (QAction* a : menu->actions())
        if (a->objectName() == QLatin1String("zevMapMenuLock")) {
            a->setCheckable(true);
            a->setChecked(CurrentObject.Locked == 1);
        }
    if (!menu->actions().isEmpty()) popupAt(menu, X, Y);
}

void TCartorix::EditMouseMove(TShiftState Shift, int X, int Y) {
    TEditState& e = EditState;
    if (!options_->mpEdit || !ButtonHeld || !SelectedObject || !CurrentObjectLoaded || editRefused(CurrentObject))
        return;
    if (CurrentIndex < 0 || size_t(CurrentIndex) >= Objects().size()) return;
    if (options_->MoveCell) {
        X = X / 3 * 3;
        Y = Y / 3 * 3;
    }
    TMapPoint w = worldOf(*this, X, Y);
    plat::TRect before;
    ObjectScreenRect(CurrentObject, before);
    TZEVMapObjectMem& obj = CurrentObject;
    if (e.CentreHeld) {
        RecordUndo(CurrentIndex, 0);
        obj.LocalCentre = w;
    } else if (e.CornerHeld) {
        const double angle = DirectionAngle(obj.LocalCentre.X, obj.LocalCentre.Y, w.X, w.Y);
        double turn = angle - e.Angle;
        if (turn > 180) turn -= 360;
        if (turn < -180) turn += 360;
        // Smaller steps are kept for later: a text turns by at least a tenth of a degree.
        if (std::fabs(turn) < 0.1) return;
        RecordUndo(CurrentIndex, 0);
        RotateObject(obj, float(turn), obj.LocalCentre.X, obj.LocalCentre.Y);
        e.Angle = angle;
    } else if (e.Handle >= 0) {
        RecordUndo(CurrentIndex, 0);
        ResizeObject(obj, e.Handle, w.X, w.Y, (Shift & ssShift) != 0);
    } else if (e.NodeHeld && e.Node >= 0) {
        RecordUndo(CurrentIndex, 0);
        SnapToVertex(w.X, w.Y);
        SetNode(e.Node, w.X, w.Y);
    } else if (e.Moving) {
        RecordUndo(CurrentIndex, 0);
        MoveObject(obj, w.X - e.DragLast.X, w.Y - e.DragLast.Y);
        e.DragLast = w;
        DoDragObject(std::hypot(double(w.X) - e.DragStart.X, double(w.Y) - e.DragStart.Y));
    } else {
        return;
    }
    e.Dragged = true;
    postEdited(before);
}

void TCartorix::PickMouseUp(TMouseButton, int, int) {
    TEditState& e = EditState;
    const bool changed = e.Dragged;
    e.Handle = -1;
    e.CornerHeld = e.CentreHeld = e.NodeHeld = e.Moving = e.Dragged = false;
    if (changed) DoEndDragObject();
}

bool TCartorix::SnapToVertex(float& X, float& Y) {
    if (!options_->ShowPointsObject || Scale() <= 0) return false;
    const float reach = float((options_->SizeRect + 3) * 100.0 / Scale());
    const TZevMapList& list = Objects();
    std::vector<int32_t> all;
    std::vector<int32_t> near = candidatesIn(X - reach, Y - reach, X + reach, Y + reach, all);
    // Top first: the higher layer, then the later object.
    std::sort(near.begin(), near.end(), [&list](int32_t a, int32_t b) {
        const int32_t la = list[size_t(a)].Layer, lb = list[size_t(b)].Layer;
        return la != lb ? la > lb : a > b;
    });
    for (int32_t i : near) {
        if (i == CurrentIndex || i < 0 || size_t(i) >= list.size()) continue;
        const TZEVMapObjectMem& obj = list[size_t(i)];
        if ((obj.Kind != cPolygon && obj.Kind != cLine) || !IsClassVisible(obj.Class)) continue;
        if (filter_ && OnFilteredObject) {
            bool visible = true;
            OnFilteredObject(obj, visible);
            if (!visible) continue;
        }
        TMapPoint p;
        for (int k = 0; PointAt(obj, k, p); ++k)
            if (std::fabs(p.X - X) <= reach && std::fabs(p.Y - Y) <= reach) {
                X = p.X;
                Y = p.Y;
                return true;
            }
    }
    return false;
}

// ---- Drawing tools -------------------------------------------------------------------------------

namespace {

bool stretchesRectangle(TInstrument tool) { return tool == iRectangle || tool == iEllipse || tool == iBitmap; }

} // namespace

bool TCartorix::figureInBuffer() {
    TEditState& e = EditState;
    if (!e.Drawing) return false;
    // A map cleared or loaded since holds other objects at that index.
    if (e.Serial != LoadSerial() || e.Object < 0 || size_t(e.Object) >= Objects().size()) {
        e.Drawing = false;
        return false;
    }
    if (CurrentIndex != e.Object || !CurrentObjectLoaded) LoadObject(e.Object);
    return true;
}

// A press on a figure being drawn: a stretched one ends there, a polyline or Bezier chain
// gets its next node (a Bezier segment its three).
void TCartorix::extendFigure(int X, int Y, TMapPoint w) {
    if (stretchesRectangle(instrument_)) {
        FigureMouseMove(X, Y);
        EndFigure();
        return;
    }
    plat::TRect before;
    ObjectScreenRect(CurrentObject, before);
    const int n = PointCount(CurrentObject);
    if (isBezierKind(CurrentObject.Kind)) {
        SetNode(n - 2, w.X, w.Y);
        SetNode(n - 1, w.X, w.Y);
        for (int k = 0; k < 3; ++k)
            InsertNode(n + k, w.X, w.Y);
    } else {
        SetNode(n - 1, w.X, w.Y);
        InsertNode(n, w.X, w.Y);
    }
    EditState.Node = PointCount(CurrentObject) - 1;
    postEdited(before);
}

void TCartorix::FigureMouseDown(TMouseButton Button, int X, int Y) {
    if (!options_->mpEdit) return;
    TEditState& e = EditState;
    if (Button == mbRight) {
        if (e.Drawing && options_->CancelAction == zevRightButton) EndFigure();
        return;
    }
    if (Button != mbLeft) return;
    if (instrument_ == iText) {
        TextToolPress(X, Y);
        return;
    }
    if (instrument_ == iZametka) {
        NoteToolPress(X, Y);
        return;
    }
    const TMapPoint w = worldOf(*this, X, Y);
    if (figureInBuffer()) {
        extendFigure(X, Y, w);
        return;
    }

    // A new figure: posted at once (undo kind 2), then grown by the presses and moves.
    int nodes = 0;
    switch (instrument_) {
    case iPolygon:
    case iLine: nodes = 2; break;
    case iBezier:
    case iBezierFill:
    case iRectangle:
    case iEllipse: nodes = 4; break;
    case iBitmap: break;
    default: return;
    }
    TBitmapBlock block;
    if (instrument_ == iBitmap && !bitmapFromFile(block, w)) return;
    UndoArmed = true;
    NewObject();
    if (instrument_ == iBitmap) SetBitmapBlock(block);
    else
        for (int i = 0; i < nodes; ++i) InsertNode(i, w.X, w.Y);
    PostObject();
    e.Drawing = true;
    e.Object = CurrentIndex;
    e.Serial = LoadSerial();
    e.Node = nodes - 1;
    e.Start = w;
    if (instrument_ == iRectangle || instrument_ == iEllipse) typeOperand_ = 1;
    RedrawObject(CurrentIndex);
}

void TCartorix::FigureMouseMove(int X, int Y) {
    TEditState& e = EditState;
    if (!options_->mpEdit || !figureInBuffer()) return;
    const TMapPoint w = worldOf(*this, X, Y);
    plat::TRect before;
    ObjectScreenRect(CurrentObject, before);
    const int n = PointCount(CurrentObject);
    if (CurrentObject.Kind == cBitmap) {
        TBitmapBlock block;
        GetBitmapBlock(block);
        block.Corners = stretched(e.Start, w);
        SetBitmapBlock(block);
    } else if (stretchesRectangle(instrument_)) {
        const std::array<TMapPoint, 4> corners = stretched(e.Start, w);
        for (int i = 0; i < 4 && i < n; ++i) SetNode(i, corners[size_t(i)].X, corners[size_t(i)].Y);
    } else if (isBezierKind(CurrentObject.Kind)) {
        SetNode(n - 2, w.X, w.Y);
        SetNode(n - 1, w.X, w.Y);
    } else if (n > 0) {
        SetNode(n - 1, w.X, w.Y);
    }
    postEdited(before);
}

void TCartorix::EndFigure() {
    TEditState& e = EditState;
    if (!figureInBuffer()) return;
    e.Drawing = false;
    TZEVMapObjectMem& obj = CurrentObject;
    if (obj.Kind == cPolygon || obj.Kind == cLine) {
        // A double click leaves its first click's node twice at the end.
        TMapPoint a, b;
        const int n = PointCount(obj);
        if (n > 2 && PointAt(obj, n - 1, a) && PointAt(obj, n - 2, b) && a == b) DeleteNode(n - 1);
        if (obj.Kind == cPolygon && instrument_ == iPolygon && PointCount(obj) == 2) obj.Kind = cLine;
    }
    PostObject();
    DoAfterCreateObject();
    Dirty = true;
    Redraw();
    Repaint();
}

// ---- Region tools ----------------------------------------------------------------------------------

void TCartorix::RegionMouseDown(TMouseButton Button, int X, int Y) {
    const TMapPoint w = worldOf(*this, X, Y);
    if (instrument_ == iRegionRect) {
        if (Button == mbLeft) RegionPoints = {w, w, w, w};
        Repaint();
        return;
    }
    if (Button == mbRight) {
        if (options_->CancelAction != zevRightButton) return;
        DoAfterRegion();
        RegionPoints.clear();
        Repaint();
        return;
    }
    if (Button != mbLeft) return;
    if (RegionPoints.empty()) {
        RegionPoints = {w, w, w};
    } else {
        RegionPoints.back() = w;
        RegionPoints.push_back(w);
    }
    DoRegion();
    Repaint();
}

void TCartorix::RegionMouseMove(int X, int Y) {
    const TMapPoint w = worldOf(*this, X, Y);
    if (instrument_ == iRegionRect) {
        if (RegionPoints.size() != 4) return;
        const std::array<TMapPoint, 4> corners = stretched(RegionPoints[0], w);
        RegionPoints.assign(corners.begin(), corners.end());
        Repaint();
        return;
    }
    if (RegionPoints.size() < 2) return;
    RegionPoints.back() = w;
    DoRegion();
    Repaint();
}
