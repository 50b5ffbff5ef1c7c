// The map's cursors (numbers 1000-1020) in a process-wide cursor table, the
// stand-in for the screen's cursor table: number 0 (or any unknown number) is the
// default arrow, and the negative numbers below are the standard sizing shapes.
// Pictures are the project's own drawings in the map resources.
#pragma once

#include <QCursor>
#include <QImage>
#include <QString>

namespace MapCursors {
constexpr int crZevLeft = 1000;
constexpr int crZevUp = 1001;
constexpr int crZevRight = 1002;
constexpr int crZevDown = 1003;
constexpr int crZevLeftUp = 1004;
constexpr int crZevRightUp = 1005;
constexpr int crZevRightDown = 1006;
constexpr int crZevLeftDown = 1007;
constexpr int crLinza = 1008;
constexpr int crRotate = 1009;
constexpr int crMovePixel = 1010;
constexpr int crZevScrLeft = 1011;
constexpr int crZevScrUp = 1012;
constexpr int crZevScrRight = 1013;
constexpr int crZevScrDown = 1014;
constexpr int crZevScrLeftUp = 1015;
constexpr int crZevScrRightUp = 1016;
constexpr int crZevScrRightDown = 1017;
constexpr int crZevScrLeftDown = 1018;
constexpr int crEyedropper = 1019;
constexpr int crZevHand = 1020;
constexpr int crSizeAll = -22;
constexpr int crSizeNWSE = -8; // diagonal down
constexpr int crSizeNESW = -6; // diagonal up
constexpr int crSizeNS = -7;   // vertical
constexpr int crSizeWE = -9;   // horizontal
} // namespace MapCursors

// Loads a cursor resource by name (letter case ignored), its hot spot from the picture.
bool LoadMapCursor(const QString& name, QCursor& cursor);
// Registers the 21 map cursors; repeated calls change nothing.
void RegisterMapCursors();
bool IsCursorRegistered(int number);
QCursor CursorByNumber(int number);
// A map picture resource by name (letter case ignored), e.g. "ScrollM"; null when absent.
QImage LoadMapPicture(const QString& name);
