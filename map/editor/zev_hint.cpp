/*
 * Draws the hints as rounded text boxes, each with a pointer down to its world position. The
 * layout is worked out anew on each call, as the anchor moves with the view, and Lines, LineSizes
 * and Box are left in the hint as last drawn.
 */
#include "map/editor/zev_hint.h"

#include "map/cartorix.h"

#include <algorithm>
#include <array>
#include <cmath>

void TZevHint::DrawAll(QImage& Bitmap) {
    if (Hints.empty() || Bitmap.isNull()) return;
    plat::Canvas canvas(&Bitmap);
    canvas.Font = Font;
    for (TZevMapHintMemory& hint : Hints) {
        // Layout: the lines measured in Font, the box above the anchor.
        hint.Lines = hint.Text.split(QLatin1Char('\r'));
        for (QString& line : hint.Lines)
            if (line.startsWith(QLatin1Char('\n'))) line.remove(0, 1);
        hint.LineSizes.clear();
        int textWidth = 0, textHeight = 0;
        for (const QString& line : hint.Lines) {
            // An empty line is measured as a space to get its height, but adds no width.
            QSize size = canvas.TextExtent(line.isEmpty() ? QStringLiteral(" ") : line);
            if (line.isEmpty()) size.setWidth(0);
            hint.LineSizes.push_back(size);
            textWidth = std::max(textWidth, size.width());
            textHeight += size.height();
        }
        float x = hint.X, y = hint.Y;
        map_->WorldToScreen(x, y);
        const int ax = int(std::lround(x)), ay = int(std::lround(y));
        // For an anchor at (100, 200) and an Offset of 20, the box starts at x = 85 and ends at y
        // = 180, and the pointer runs from 95 to 105 down to the anchor.
        const int left = ax - 15, bottom = ay - hint.Offset;
        const int w = textWidth + 2 * kPadding, h = textHeight + 2 * kPadding;
        hint.Box = QRect(left, bottom - h, w, h);

        canvas.Pen = plat::TPen{BorderColor};
        canvas.Brush = plat::TBrush{BackgroundColor, plat::bsSolid, {}};
        canvas.RoundRect(left, bottom - h, left + w, bottom, 10, 10);
        const std::array<QPoint, 3> pointer = {QPoint(ax - 5, bottom - 1), QPoint(ax + 5, bottom - 1), QPoint(ax, ay)};
        canvas.Polygon(pointer);
        // The base of the pointer joins the box without its outline.
        canvas.Pen = plat::TPen{BackgroundColor};
        canvas.MoveTo(ax - 4, bottom - 1);
        canvas.LineTo(ax + 5, bottom - 1);

        canvas.Brush.Style = plat::bsClear;
        int ty = bottom - h + kPadding;
        for (size_t i = 0; i < hint.LineSizes.size(); ++i) {
            canvas.TextOut(left + kPadding, ty, hint.Lines[int(i)]);
            ty += hint.LineSizes[i].height();
        }
    }
    canvas.End();
}
