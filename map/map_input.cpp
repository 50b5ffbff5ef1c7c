// TCartorix: the control's mouse and key input, dispatched by the current
// instrument to its tool (map_tools.cpp), and the instrument itself.
#include "map/cartorix.h"

#include "map/map_cursors.h"
#include "map/map_tools.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

namespace {

// Only the three buttons of the map's events count; others are not the map's.
bool buttonOf(Qt::MouseButton b, TMouseButton& out) {
    // Returns true and sets out for the three mapped buttons. For any other button out stays
    // unwritten, so callers must test the result before they read it.
    switch (b) {
    case Qt::LeftButton: out = mbLeft; return true;
    case Qt::RightButton: out = mbRight; return true;
    case Qt::MiddleButton: out = mbMiddle; return true;
    default: return false;
    }
}

} // namespace

// ---- Instrument ------------------------------------------------------------------

void TCartorix::SetInstrument(TInstrument Value) {
    // A figure in progress is finished by the tool that drew it.
    if (EditState.Drawing && Value != instrument_) EndFigure();
    // Leftovers of the old tool are cleared while instrument_ still names it, so these tests have
    // to come before the assignment below. Setting iMeasure again keeps the points already
    // measured.
    if (instrument_ == iMeasure && Value != iMeasure) {
        MeasurePoints.clear();
        Repaint();
    }
    // The test is against the current instrument, so a change from iRegion to iRegionRect, or
    // back, also drops the points collected so far.
    if ((instrument_ == iRegion || instrument_ == iRegionRect) && Value != instrument_) {
        RegionPoints.clear();
        Repaint();
    }
    // Reached even when Value equals the current instrument, so the cursor is set again and
    // OnChangeInstrument fires for a repeated assignment too.
    instrument_ = Value;
    ChangeCursor(Value == iLinza ? MapCursors::crLinza : 0);
    MagnifierRect.Drawn = false;
    InstrumentChanged();
}

// Needs instrument_ to be set already, since the handler may read it. With ShowPointsObject on,
// the map picture is marked dirty and redrawn; otherwise a repaint is enough. The handler runs
// last, when the control's state is complete.
void TCartorix::InstrumentChanged() {
    if (options_->ShowPointsObject) {
        Dirty = true;
        Redraw();
    }
    Repaint();
    if (OnChangeInstrument) OnChangeInstrument(this);
}

void TCartorix::SetTypeOperand(int32_t Value) {
    typeOperand_ = Value;
    Repaint();
}

// ---- Dispatch ----------------------------------------------------------------------

bool TCartorix::InInnerArea(int X, int Y) const {
    // Both edges count as inside. With a width of 800 and BorderRight of 20, X = 780 is still
    // inner and X = 781 is not. Presses, moves and releases outside this area never reach a tool.
    return X >= options_->BorderLeft && X <= width() - options_->BorderRight && Y >= options_->BorderTop &&
           Y <= height() - options_->BorderBottom;
}

// Order matters here: the owner's handler, then the skip after a double click, then the border
// test, then scrolling, and the tool last. Tools may therefore rely on PressWorld, PressPixel,
// LastShift and LastButton describing the current press.
void TCartorix::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // A handler may delete this control. The QPointer then turns null, and each return after such
    // a call keeps the method from touching freed members.
    const QPointer<TCartorix> self(this);
    if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
    if (!self) return;
    // Tested after OnMouseDown, so the owner still hears of the press that DblClick asked to
    // swallow. The flag serves for one press.
    if (SkipNextMouseDown) {
        SkipNextMouseDown = false;
        return;
    }
    setFocus(Qt::MouseFocusReason);
    ButtonHeld = true;
    LastMousePos = QPoint(X, Y);
    if (!InInnerArea(X, Y)) {
        ChangeCursor(0);
        return;
    }
    // ScreenToWorld converts in place: the pixel position goes in and the world position comes out
    // of the same two variables.
    float wx = float(X), wy = float(Y);
    ScreenToWorld(wx, wy);
    PressWorld = {wx, wy};
    PressPixel = QPoint(X, Y);
    LastShift = Shift;
    LastButton = Button;
    // The middle button belongs to auto-scrolling whatever the instrument is, so no tool sees this
    // press.
    if (Button == mbMiddle) {
        MiddleScrolling = true;
        MiddleScrollPoint = QPoint(X, Y);
        AutoScroll();
        return;
    }
    // The release arrives inside the loop. A press whose button went up there is
    // over, even when the loop could not scroll (a locked map at its border).
    const bool scrolled = EdgeScrollLoop();
    if (!self) return;
    if (scrolled || !ButtonHeld) {
        ButtonHeld = false;
        return;
    }
    if (TMapTool* tool = tools_->For(instrument_)) tool->MouseDown(*this, Button, X, Y);
}

void TCartorix::MouseMove(TShiftState Shift, int X, int Y) {
    const QPointer<TCartorix> self(this);
    if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
    if (!self) return;
    LastMousePos = QPoint(X, Y);
    if (!InInnerArea(X, Y)) {
        ChangeCursor(0);
        return;
    }
    LastShift = Shift;
    // A move taken by the scroll zone goes no further, so handles and tools do not react to it.
    if (CheckScrollZone(X, Y)) return;
    if (SelectedObject) HitTestHandles(X, Y);
    TMapTool* tool = tools_->For(instrument_);
    if (tool == nullptr) return;
    // LastButton is the button last pressed or released, not one that is held now. That lets a
    // measure line follow the mouse between clicks. After a right button, moves go on only for
    // tools that ask for them.
    if (LastButton == mbLeft || (LastButton == mbRight && tool->MovesAfterRightPress(instrument_)))
        tool->MouseMove(*this, X, Y);
}

// Ends whatever the press began: magnifier, pick, middle scroll, rectangular region or map drag.
// Repaints wanted by the middle scroll and the region are gathered in one flag and done once near
// the end.
void TCartorix::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    const QPointer<TCartorix> self(this);
    if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
    if (!self) return;
    LastMousePos = QPoint(X, Y);
    if (!InInnerArea(X, Y)) {
        ChangeCursor(0);
        // The press ends here too: a drag left running would follow a mouse without a button.
        ButtonHeld = false;
        if (Button == mbMiddle) MiddleScrolling = false;
        // DoAfterScroll answers the DoBeforeScroll that TDragMapTool::MouseDown called when the
        // drag began.
        if (Dragging && !EdgeScrolling) {
            Dragging = false;
            DoAfterScroll();
        }
        EdgeScrolling = false;
        return;
    }
    LastShift = Shift;
    LastButton = Button;
    ButtonHeld = false;
    bool repaint = false;
    // Called for every instrument, as Release returns at once when no magnifier frame is active.
    // It may zoom the map, hence the check that the control still exists.
    TLinzaTool::Release(*this);
    if (!self) return;
    if (instrument_ == iPick) {
        PickMouseUp(Button, X, Y);
        if (!self) return;
    }
    if (Button == mbMiddle && MiddleScrolling) {
        MiddleScrolling = false;
        ChangeCursor(instrument_ == iLinza ? MapCursors::crLinza : 0);
        repaint = true;
    }
    // The rectangular region is complete on release. Its points are cleared only after DoRegion
    // and DoAfterRegion have had their turn with them.
    if (instrument_ == iRegionRect) {
        DoRegion();
        DoAfterRegion();
        RegionPoints.clear();
        repaint = true;
    }
    if (!EdgeScrolling) {
        float wx = float(X), wy = float(Y);
        ScreenToWorld(wx, wy);
        PressWorld = {wx, wy};
        PressPixel = QPoint(X, Y);
        if (Dragging) {
            // Cleared before the call, so code run by DoAfterScroll finds no drag in progress.
            Dragging = false;
            DoAfterScroll();
            if (!self) return;
        }
    }
    if (repaint) Repaint();
    EdgeScrolling = false;
}

void TCartorix::DblClick() {
    const QPointer<TCartorix> self(this);
    if (OnDblClick) OnDblClick(this);
    if (!self) return;
    if (instrument_ == iLinza || instrument_ == iPick || InScrollZone()) return;
    // When double click is not the cancel action, the press that follows it is still swallowed, so
    // a fast second click does not add a point through the tool.
    if (options_->CancelAction != zevDblClick) {
        SkipNextMouseDown = true;
        return;
    }
    if (instrument_ == iMeasure) {
        MeasurePoints.clear();
        Repaint();
        SkipNextMouseDown = true;
    } else if (instrument_ == iRegion) {
        // DoAfterRegion comes before the clear, while the region's points still exist.
        DoAfterRegion();
        RegionPoints.clear();
        SkipNextMouseDown = true;
    } else if (EditState.Drawing) {
        EndFigure();
        SkipNextMouseDown = true;
    }
}

// While measuring, a key removes the last fixed vertex and keeps the end that follows the mouse:
// A, B, C, cursor becomes A, B, cursor. At two points nothing is removed, since the line needs a
// start and an end.
void TCartorix::KeyDown(uint16_t& Key, TShiftState Shift) {
    if (instrument_ == iMeasure && MeasurePoints.size() > 2) {
        MeasurePoints.erase(MeasurePoints.end() - 2);
        Repaint();
    }
    if (OnKeyDown) OnKeyDown(this, Key, Shift);
}

// These forwarders name their tool directly, so they work whatever instrument_ is, unlike the
// dispatch through For.
void TCartorix::DragMouseDown(TMouseButton Button, int X, int Y) { tools_->Drag.MouseDown(*this, Button, X, Y); }
void TCartorix::DragMouseMove(int X, int Y) { tools_->Drag.MouseMove(*this, X, Y); }
void TCartorix::LinzaMouseDown(TMouseButton Button, int X, int Y) { tools_->Linza.MouseDown(*this, Button, X, Y); }
void TCartorix::LinzaMouseMove(int X, int Y) { tools_->Linza.MouseMove(*this, X, Y); }
void TCartorix::MeasureMouseDown(TMouseButton Button, int X, int Y) {
    tools_->Measure.MouseDown(*this, Button, X, Y);
}
void TCartorix::MeasureMouseMove(int X, int Y) { tools_->Measure.MouseMove(*this, X, Y); }

// ---- Qt events -----------------------------------------------------------------------

void TCartorix::mousePressEvent(QMouseEvent* event) {
    event->accept();
    TMouseButton b;
    if (!buttonOf(event->button(), b)) return;
    const QPoint p = event->position().toPoint();
    LastMousePos = p;
    MouseDown(b, ShiftStateOf(*event), p.x(), p.y());
}

void TCartorix::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    TMouseButton b;
    if (!buttonOf(event->button(), b)) return;
    const QPoint p = event->position().toPoint();
    MouseUp(b, ShiftStateOf(*event), p.x(), p.y());
}

void TCartorix::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    const QPoint p = event->position().toPoint();
    LastMousePos = p;
    // Qt keeps the leave notification back while a button holds the grab. A drag
    // that leaving ends still closes its scroll pair.
    if (event->buttons() != Qt::NoButton && !rect().contains(p) && (EdgeScrolling || Dragging)) {
        // The state is remembered before the flags are reset. With Dragging already false, the
        // MouseMove below cannot move the map again.
        const bool dragged = Dragging;
        EdgeScrolling = false;
        Dragging = false;
        if (dragged) {
            const QPointer<TCartorix> self(this);
            DoAfterScroll();
            if (!self) return;
        }
    }
    MouseMove(ShiftStateOf(*event), p.x(), p.y());
}

// Qt sends a double click in place of the second press: the double click first,
// then that press, as the map's events expect.
void TCartorix::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    const QPointer<TCartorix> self(this);
    DblClick();
    if (!self) return;
    TMouseButton b;
    if (!buttonOf(event->button(), b)) return;
    const QPoint p = event->position().toPoint();
    LastMousePos = p;
    // ssDouble marks this press as the second of a double click. If DblClick set
    // SkipNextMouseDown, this is the press it swallows.
    MouseDown(b, ShiftStateOf(*event) | ssDouble, p.x(), p.y());
}

void TCartorix::keyPressEvent(QKeyEvent* event) {
    uint16_t key = VirtualKeyOf(*event);
    const QPointer<TCartorix> self(this);
    KeyDown(key, ShiftStateOf(*event));
    if (!self) return;
    if (OnKeyPress && !event->text().isEmpty()) {
        // Only the first UTF-16 unit of the text is passed on. Keys that yield no text, such as
        // arrows, do not get here.
        QChar c = event->text().at(0);
        OnKeyPress(this, c);
    }
}
