/*
 * Translates Qt input events into the values the map's handlers take: a set of state bits and a
 * Windows key code. Both functions only read the event and keep no state.
 */
#include "map/map_events.h"

#include <QInputEvent>
#include <QKeyEvent>

TShiftState ShiftStateOf(const QInputEvent& event) {
    TShiftState s = 0;
    const Qt::KeyboardModifiers m = event.modifiers();
    if (m & Qt::ShiftModifier) s |= ssShift;
    if (m & Qt::AltModifier) s |= ssAlt;
    if (m & Qt::ControlModifier) s |= ssCtrl;
    // Only mouse events add button bits; a key or wheel event gives modifiers alone. buttons() is
    // the state after the event, so a release no longer includes the button let go.
    if (const auto* mouse = dynamic_cast<const QMouseEvent*>(&event)) {
        const Qt::MouseButtons b = mouse->buttons();
        if (b & Qt::LeftButton) s |= ssLeft;
        if (b & Qt::RightButton) s |= ssRight;
        if (b & Qt::MiddleButton) s |= ssMiddle;
        if (mouse->type() == QEvent::MouseButtonDblClick) s |= ssDouble;
    }
    return s;
}

uint16_t VirtualKeyOf(const QKeyEvent& event) {
    const int k = event.key();
    // Qt numbers these keys by their ASCII codes, as Windows does, so the value passes unchanged.
    if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9)) return uint16_t(k);
    // Both ranges run without gaps: F5 gives 0x70 + 4 = 0x74.
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return uint16_t(0x70 + (k - Qt::Key_F1));
    switch (k) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab: return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Equal: // the unshifted "+" key
    case Qt::Key_Plus: return 0xBB;
    case Qt::Key_Minus: return 0xBD;
    // A key without a case here gives 0, so callers must take 0 as no code.
    default: return 0;
    }
}
