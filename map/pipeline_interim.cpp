// Interim definitions of the rendering pipeline's helpers the painter uses.
#include "map/cartorix.h"

// Zero means inside, edges included. In a window of 0..10 both ways, (12, -1) gives 4 | 2 = 6.
int TCartorix::WindowOutcode(float x, float y) const {
    int code = 0;
    if (x < ClipWindow.X0) code = 1;
    else if (x > ClipWindow.X1) code = 4;
    if (y < ClipWindow.Y0) code |= 2;
    else if (y > ClipWindow.Y1) code |= 8;
    return code;
}

// A bit shared by both corners of a pair puts them beyond the same side. Either pair sharing none
// is enough, so codes 1 and 2 pass even if the line between them misses the window.
bool TCartorix::IsObjectInWindow(const TZevMapList& list, int index) const {
    if (index < 0 || size_t(index) >= list.size()) return false;
    const auto& b = list[size_t(index)].Bounds;
    if ((WindowOutcode(b[0].X, b[0].Y) & WindowOutcode(b[2].X, b[2].Y)) == 0) return true;
    return (WindowOutcode(b[1].X, b[1].Y) & WindowOutcode(b[3].X, b[3].Y)) == 0;
}

void TCartorix::SetClipWindow(float x0, float y0, float x1, float y1) { ClipWindow = {x0, y0, x1, y1}; }

void TCartorix::MakeBlinkCopy(TZEVMapObjectMem& copy) {
    // Set before the early return so that the off phase clears it too.
    Blinking = BlinkPhase;
    if (!BlinkPhase) return;
    auto invert = [](TColor c) {
        const TColor rgb = plat::ColorToRGB(c);
        return plat::RGB(255 - plat::GetRValue(rgb), 255 - plat::GetGValue(rgb), 255 - plat::GetBValue(rgb));
    };
    copy.PenColor = invert(copy.PenColor);
    copy.BrushColor = invert(copy.BrushColor);
    // The handler runs after the inversion, and its pen and brush are written back to the copy.
    if (OnBlinkObject) {
        TZEVMapPen pen = copy.Pen();
        TZEVMapBrush brush = copy.Brush();
        OnBlinkObject(copy, pen, brush);
        copy.SetPen(pen);
        copy.SetBrush(brush);
    }
}

// Without a handler the height stays as the caller set it.
void TCartorix::DoHeightObject(const TZEVMapObjectMem& obj, float& height) {
    if (OnHeightObject) OnHeightObject(obj, height);
}
