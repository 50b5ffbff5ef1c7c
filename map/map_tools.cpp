/*
 * Turns mouse presses and moves into map actions, one tool for each group of instruments.
 * TCartorix asks For for the current tool and passes it pixel positions; the tools keep nearly all
 * their state in the map itself, such as DragOrigin, MagnifierRect and MeasurePoints. Dragging,
 * magnifying and measuring are worked out here, while picking, figures and regions are handed back
 * to the map's own methods. A press has to come before the moves that depend on it, and a drag or
 * magnifier frame is ended by TCartorix::MouseUp.
 */
#include "map/map_tools.h"

#include "map/cartorix.h"

#include <cmath>

namespace {

// Delphi's FormatFloat rounds halves away from zero; the value is first taken to
// the shown decimals so that 999.6 m shows as 1000 and not as 999.
QString fixed(double value, int decimals) {
    // The value is scaled so that the last shown decimal becomes a whole number: 12.25 with one
    // decimal becomes 122.5, rounds to 123 and shows as 12.3.
    const double f = std::pow(10.0, decimals);
    const double rounded = std::round(value * f) / f;
    // A small negative value rounds to minus zero; replacing it keeps a sign from appearing before
    // the 0.
    return QString::number(rounded == 0 ? 0.0 : rounded, 'f', decimals);
}

// The world point under a pixel of the control.
TMapPoint worldOf(const TCartorix& map, int x, int y) {
    float wx = float(x), wy = float(y);
    map.ScreenToWorld(wx, wy);
    return {wx, wy};
}

} // namespace

QString FormatMeasureLength(double metres, TMeasureFormat format) {
    if (format == TMeasureFormat::Label) return QStringLiteral("L= ") + fixed(metres, 1) + QStringLiteral(" m.");
    if (metres >= 1000) return fixed(metres / 1000, 2) + QStringLiteral(" km.");
    return fixed(metres, 0) + QStringLiteral(" m.");
}

// The tools are members of this object, so the caller must not delete the result. Instruments
// without a tool give null, which callers have to test.
TMapTool* TMapTools::For(TInstrument instrument) {
    switch (instrument) {
    case iDragMap: return &Drag;
    case iLinza: return &Linza;
    case iMeasure: return &Measure;
    case iPick: return &Pick;
    case iPolygon:
    case iRectangle:
    case iLine:
    case iBezier:
    case iBezierFill:
    case iEllipse:
    case iText:
    case iZametka:
    case iBitmap: return &Figure;
    case iRegion:
    case iRegionRect: return &Region;
    default: return nullptr;
    }
}

// ---- Map drag ------------------------------------------------------------------

void TDragMapTool::MouseDown(TCartorix& map, TMouseButton, int x, int y) {
    // Opens the scroll that DoAfterScroll closes when the drag ends. The view's centre and the
    // pressed pixel are kept together as the fixed origin of the whole drag.
    map.DoBeforeScroll();
    map.ViewCentre(map.DragOrigin.CentreX, map.DragOrigin.CentreY);
    map.DragOrigin.Pixel = QPoint(x, y);
    map.Dragging = true;
}

void TDragMapTool::MouseMove(TCartorix& map, int x, int y) {
    // moving_ keeps a move that arrives during ZoomAtPoint from starting a second one. Reset
    // clears it on each way out, including the early return below.
    if (!map.Dragging || moving_) return;
    moving_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{moving_};
    const double s = map.Scale();
    // Scale is pixels per 100 world units, so at scale 200 a move of 50 pixels is 25 units.
    // Measuring from the press rather than from the previous move keeps rounding errors from
    // adding up.
    const double dx = (x - map.DragOrigin.Pixel.x()) * 100.0 / s;
    const double dy = (y - map.DragOrigin.Pixel.y()) * 100.0 / s;
    const float cx = float(map.DragOrigin.CentreX - dx), cy = float(map.DragOrigin.CentreY - dy);
    if (map.Options().LockScrollOutMap) {
        const TMapExtents& e = map.MapExtents;
        // The whole move is dropped if either axis would leave the extents; the centre is not
        // clamped to the edge.
        if (cx < e.MinX || cx > e.MaxX || cy < e.MinY || cy > e.MaxY) return;
    }
    map.ZoomAtPoint(cx, cy, s);
}

// ---- Magnifier -----------------------------------------------------------------

void TLinzaTool::MouseDown(TCartorix& map, TMouseButton button, int x, int y) {
    if (button == mbLeft) {
        map.MagnifierRect.Active = true;
        // Both corners start at the pressed point, so a click without a move leaves an empty
        // frame, which Release treats as a single zoom step.
        map.MagnifierRect.Start = map.MagnifierRect.End = worldOf(map, x, y);
        map.Repaint();
        return;
    }
    if (button != mbRight) return;
    const tZevMapOptions& o = map.Options();
    const double scale = map.Scale();
    const double step = o.mpLinzaDouble ? scale / 2 : scale * o.StepLinza / 100;
    // The point pressed was stored in PressWorld by TCartorix::MouseDown. A step that would bring
    // the scale to zero or below is ignored.
    if (scale - step > 0) map.ZoomAtPoint(map.PressWorld.X, map.PressWorld.Y, scale - step);
}

void TLinzaTool::MouseMove(TCartorix& map, int x, int y) {
    if (!map.MagnifierRect.Active) return;
    map.MagnifierRect.End = worldOf(map, x, y);
    map.Repaint(); // Paint draws the rectangle
}

void TLinzaTool::Release(TCartorix& map) {
    TCartorix::TMagnifierRect& r = map.MagnifierRect;
    if (!r.Active) return;
    r.Active = false;
    r.Drawn = false;
    // The limit of 7 is in world units, not pixels, and both sides must reach it. A frame of 10 by
    // 5 counts as a click.
    if (std::fabs(double(r.End.X) - r.Start.X) >= 7 && std::fabs(double(r.End.Y) - r.Start.Y) >= 7) {
        map.ZoomToRect(r.Start.X, r.Start.Y, r.End.X, r.End.Y);
        return;
    }
    const tZevMapOptions& o = map.Options();
    const double scale = map.Scale();
    const double step = o.mpLinzaDouble ? scale : scale * o.StepLinza / 100;
    // The stepped scale stops at 100000: from 80000 a step of 50 percent would give 120000 and is
    // cut back.
    const double wanted = scale + step > 100000 ? 100000 : scale + step;
    map.ZoomAtPoint(map.MouseWorldX(), map.MouseWorldY(), wanted);
}

// ---- Measuring -----------------------------------------------------------------

void TMeasureTool::MouseDown(TCartorix& map, TMouseButton button, int x, int y) {
    if (button == mbRight) {
        if (map.Options().CancelAction != zevRightButton) return;
        map.MeasurePoints.clear();
        map.Repaint();
        return;
    }
    if (button != mbLeft) return;
    const TMapPoint p = worldOf(map, x, y);
    // The last point always follows the mouse. A press at A gives A, A; a move to B gives A, B; a
    // press there gives A, B, B, which fixes B and starts the next segment.
    if (map.MeasurePoints.empty()) map.MeasurePoints = {p, p};
    else map.MeasurePoints.push_back(p);
    map.Repaint();
    map.MeasureChanged();
}

void TMeasureTool::MouseMove(TCartorix& map, int x, int y) {
    // Before the first press, or after a cancel, there is no moving end to update.
    if (map.MeasurePoints.size() < 2) return;
    map.MeasurePoints.back() = worldOf(map, x, y);
    map.MeasureChanged();
    map.Repaint();
}

// ---- Editing tools ---------------------------------------------------------------

void TPickTool::MouseDown(TCartorix& map, TMouseButton button, int x, int y) {
    map.PickMouseDown(button, map.LastShift, x, y);
}
void TPickTool::MouseMove(TCartorix& map, int x, int y) { map.EditMouseMove(map.LastShift, x, y); }
void TFigureTool::MouseDown(TCartorix& map, TMouseButton button, int x, int y) { map.FigureMouseDown(button, x, y); }
void TFigureTool::MouseMove(TCartorix& map, int x, int y) { map.FigureMouseMove(x, y); }
// Asked by TCartorix::MouseMove when LastButton is the right one. The figures named here go on
// following the mouse after it; others, such as iRectangle, do not.
bool TFigureTool::MovesAfterRightPress(TInstrument instrument) const {
    return instrument == iPolygon || instrument == iLine || instrument == iBezier || instrument == iBezierFill;
}
// Of the two region instruments only iRegion goes on after a right button; iRegionRect is already
// finished in TCartorix::MouseUp.
bool TRegionTool::MovesAfterRightPress(TInstrument instrument) const { return instrument == iRegion; }
void TRegionTool::MouseDown(TCartorix& map, TMouseButton button, int x, int y) { map.RegionMouseDown(button, x, y); }
void TRegionTool::MouseMove(TCartorix& map, int x, int y) { map.RegionMouseMove(x, y); }
