// The map's mouse tools: one small object per instrument that the map's input
// dispatch hands a press or a move to. The tools keep no view state of their own;
// what they change (the measure points, the magnifier rectangle, the drag origin)
// lives in the map, where the overlays read it. Coordinates are control pixels.
#pragma once

#include "map/map_events.h"

#include <QString>

class TCartorix;
enum TInstrument : uint8_t;

class TMapTool {
public:
    virtual ~TMapTool() = default;
    virtual void MouseDown(TCartorix& map, TMouseButton button, int x, int y) = 0;
    virtual void MouseMove(TCartorix& map, int x, int y) = 0;
    // Whether a move after a right press under instrument reaches MouseMove (a
    // left press always does).
    virtual bool MovesAfterRightPress(TInstrument) const { return false; }
};

// iDragMap: the map follows the mouse from the press to the release, with either button.
class TDragMapTool final : public TMapTool {
public:
    void MouseDown(TCartorix& map, TMouseButton button, int x, int y) override;
    void MouseMove(TCartorix& map, int x, int y) override;
    bool MovesAfterRightPress(TInstrument) const override { return true; }

private:
    bool moving_ = false; // a move is being handled (its repaint may pump the next one)
};

// iLinza: a left drag marks a rectangle (zoomed to on release), a left click zooms
// in one step, a right click zooms out one step.
class TLinzaTool final : public TMapTool {
public:
    void MouseDown(TCartorix& map, TMouseButton button, int x, int y) override;
    void MouseMove(TCartorix& map, int x, int y) override;
    // The release of a magnifier press, wherever the release happens.
    static void Release(TCartorix& map);
};

// iMeasure: left clicks fix points of a polyline whose end follows the mouse; a
// right click (with CancelAction zevRightButton) clears it.
class TMeasureTool final : public TMapTool {
public:
    void MouseDown(TCartorix& map, TMouseButton button, int x, int y) override;
    void MouseMove(TCartorix& map, int x, int y) override;
    bool MovesAfterRightPress(TInstrument) const override { return true; }
};

// iPick: selection, handles and the object's drag (TCartorix::PickMouseDown, EditMouseMove).
class TPickTool final : public TMapTool {
public:
    void MouseDown(TCartorix& map, TMouseButton button, int x, int y) override;
    void MouseMove(TCartorix& map, int x, int y) override;
};

// The drawing tools: presses add nodes, moves pull the last ones.
class TFigureTool final : public TMapTool {
public:
    void MouseDown(TCartorix& map, TMouseButton button, int x, int y) override;
    void MouseMove(TCartorix& map, int x, int y) override;
    // The figures of nodes: their rubber band follows the mouse whichever button was last.
    bool MovesAfterRightPress(TInstrument instrument) const override;
};

// iRegion and iRegionRect: the region polygon of a selection set.
class TRegionTool final : public TMapTool {
public:
    void MouseDown(TCartorix& map, TMouseButton button, int x, int y) override;
    void MouseMove(TCartorix& map, int x, int y) override;
    bool MovesAfterRightPress(TInstrument instrument) const override;
};

struct TMapTools {
    TDragMapTool Drag;
    TLinzaTool Linza;
    TMeasureTool Measure;
    TPickTool Pick;
    TFigureTool Figure;
    TRegionTool Region;
    // The tool of an instrument; nullptr for the instruments these tools do not serve.
    TMapTool* For(TInstrument instrument);
};

// The measure texts, with a point as decimal separator: the label of the last
// segment ("L= 12.3 m.") and the hint at a point ("999 m.", "1.23 km.").
enum class TMeasureFormat : uint8_t { Label, Hint };
QString FormatMeasureLength(double metres, TMeasureFormat format);
