// Event types of the map control, with the parameters of the original events:
// Sender first, "var" parameters as references. Mouse and key state use the VCL
// values (TMouseButton, TShiftState bits, Windows virtual-key codes).
#pragma once

#include "map/object_model.h"

#include <QPoint>

#include <cstdint>
#include <functional>
#include <vector>

// Declarations are enough because the handler signatures name these types only by pointer or
// reference; code that uses such an argument includes the full header itself. In the signatures
// below, a plain reference carries the handler's answer back to the caller, as with Handled, Key
// or Visible, while values and const references are input only. A handler that was never assigned
// is an empty std::function, and calling it throws std::bad_function_call, so it has to be tested
// first.
class QImage;
class QPainter;
class QPen;
class QBrush;
class QInputEvent;
class QKeyEvent;
class QObject;

// Names the single button an event is about. The values differ from Qt's flags, where left, right
// and middle are 1, 2 and 4, so a Qt button has to be mapped, not cast.
enum TMouseButton : uint8_t { mbLeft = 0, mbRight = 1, mbMiddle = 2 };

using TShiftState = uint32_t;
// Each state has its own bit, so states combine with | and are tested with &. Shift and Ctrl with
// the left button held give 1 + 4 + 8 = 13; comparing the whole value with ssLeft would fail
// there.
constexpr TShiftState ssShift = 1u << 0;
constexpr TShiftState ssAlt = 1u << 1;
constexpr TShiftState ssCtrl = 1u << 2;
// The three button bits follow the order of TMouseButton: ssLeft shifted left by mbMiddle (2) is
// ssMiddle.
constexpr TShiftState ssLeft = 1u << 3;
constexpr TShiftState ssRight = 1u << 4;
constexpr TShiftState ssMiddle = 1u << 5;
// Comes on top of the button bits: a double click with just the left button held gives 8 + 64 =
// 72.
constexpr TShiftState ssDouble = 1u << 6;

// Modifier keys and held buttons of a Qt input event.
TShiftState ShiftStateOf(const QInputEvent& event);
// The Windows virtual-key code of a key event (0 when it has none).
uint16_t VirtualKeyOf(const QKeyEvent& event);

// TPaintPolylineEvent passes this by reference, so its handler can choose the style for the line
// at hand.
enum tZevLine : uint8_t { zevLineStandart = 0, zevLineRailRoad = 1 };

class TCartorix;

using TNotifyEvent = std::function<void(QObject* Sender)>;
using TMouseEvent = std::function<void(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(QObject* Sender, TShiftState Shift, int X, int Y)>;
// MousePos in screen coordinates.
using TMouseWheelEvent =
    std::function<void(QObject* Sender, TShiftState Shift, int WheelDelta, QPoint MousePos, bool& Handled)>;
using TMouseWheelUpDownEvent = std::function<void(QObject* Sender, TShiftState Shift, QPoint MousePos, bool& Handled)>;
using TKeyEvent = std::function<void(QObject* Sender, uint16_t& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(QObject* Sender, QChar& Key)>;
using TProgressEvent = std::function<void(QObject* Sender, int Position)>;
using TChangeScale = std::function<void(double& NewScale)>;
using TChangeInstrumentEvent = std::function<void(QObject* Sender)>;
using TMeasureEvent = std::function<void(QObject* Sender, double Dlina, double LastSegment, QString& Text)>;
using TCursorChangeEvent = std::function<void(int& Cursor, bool& Active)>;
using TBlinkObjectEvent =
    std::function<void(const TZEVMapObjectMem& MapObject, TZEVMapPen& Pen, TZEVMapBrush& Brush)>;
using TFilteredObjectEvent = std::function<void(const TZEVMapObjectMem& MapObject, bool& Visible)>;
using TFindEvent = std::function<void(QObject* Sender, bool Value)>;
using TMapObjectEvent = std::function<void(const TZEVMapObjectMem& MapObject)>;
using TAfterCreateObject = std::function<void(TZEVMapObjectMem& MapObject)>;
using TUndoEvent = std::function<void(bool Active)>;
using TRegionEvent = std::function<void(QObject* Sender, const std::vector<int32_t>& SelectedObjects)>;
using TPaintBackground = std::function<void(QPainter& Canvas, float X, float Y, float X1, float Y1)>;
using TBeforeRisovanEvent = std::function<void(QPainter& Canvas)>;
using TAfterRisovanEvent = std::function<void(QPainter& Canvas)>;
using TBeforePaintEvent = std::function<void(QImage& Bitmap)>;
using TPaintObjectEvent = std::function<void(const TZEVMapObjectMem& GroupObject, const TZEVMapObjectMem& MapObject,
                                             uint8_t& Alpha, QPen& Pen, QBrush& Brush, bool FlagBorder)>;
using TPaintPolylineEvent =
    std::function<void(const TZEVMapObjectMem& MapObject, tZevLine& Style, std::vector<QPoint>& Points)>;
using TPaintAddress = std::function<void(const TZEVMapObjectMem& MapObject, bool& Visible, int& X, int& Y,
                                         TColor ObjectColor, TColor& FontColor, TColor& BackgroundColor,
                                         TColor& BorderColor, int& FontSize, QString& Text)>;
using THeightObject = std::function<void(const TZEVMapObjectMem& MapObject, float& Height)>;
using TPixelLineEvent = std::function<void(const TZEVMapObjectMem& MapObject, int X, int Y, int NumberPixel,
                                           double Koef, QPainter& Canvas)>;
using TDragObjectEvent = std::function<void(QObject* Sender, double Dlina)>;
using TNodeClickEvent = std::function<void(const TZEVMapObjectMem& MapObject, int PositionNode)>;
