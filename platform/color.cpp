/*
 * Turns stored Windows colour values into Qt colours and back. A value whose high byte is 0x80 has
 * its low byte looked up in the application's palette; other values keep just their low 24 bits.
 */
#include "platform/color.h"

#include <QGuiApplication>
#include <QPalette>

namespace plat {

namespace {

QColor systemColor(int index) {
    const QPalette p = QGuiApplication::palette();
    switch (index) {
    case 0: return p.color(QPalette::Button);
    case 1: return p.color(QPalette::Window);
    case 2: return p.color(QPalette::Highlight);
    case 5: return p.color(QPalette::Base);
    case 8: return p.color(QPalette::Text);
    case 13: return p.color(QPalette::Highlight);
    case 14: return p.color(QPalette::HighlightedText);
    case 15: return p.color(QPalette::Button);
    case 16: return p.color(QPalette::Dark);
    case 17: return p.color(QPalette::Disabled, QPalette::Text);
    case 18: return p.color(QPalette::ButtonText);
    case 23: return p.color(QPalette::ToolTipText);
    case 24: return p.color(QPalette::ToolTipBase);
    default: return p.color(QPalette::Window);
    }
}

} // namespace

TColor ColorToRGB(TColor color) {
    // The unsigned cast is needed because a system colour is a negative int32_t. 0x8000000F gives
    // index 15, the palette's Button colour; 0x020000FF fails the test and becomes 0x0000FF.
    if ((static_cast<uint32_t>(color) & 0xFF000000u) == 0x80000000u) return fromQColor(systemColor(color & 0xFF));
    return color & 0xFFFFFF;
}

QColor toQColor(TColor color) {
    const TColor c = ColorToRGB(color);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

TColor fromQColor(const QColor& color) { return RGB(color.red(), color.green(), color.blue()); }

} // namespace plat
