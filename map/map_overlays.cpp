// TCartorix: what the tools draw over the map when the control paints (the
// measure polyline with its hints or label, the magnifier frame, the guide lines
// and the auto-scroll marker), and the measured lengths.
#include "map/cartorix.h"

#include "map/map_tools.h"
#include "platform/rtl.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Starts from a default pen, so a dotted style or an XOR mode left by an earlier drawing does not
// carry over.
void setPen(plat::Canvas& c, TColor color, int width, plat::TPenMode mode = plat::pmCopy) {
    c.Pen = plat::TPen{};
    c.Pen.Color = color;
    c.Pen.Width = width;
    c.Pen.Mode = mode;
}

} // namespace

// ---- Lengths ------------------------------------------------------------------------

float TCartorix::PolylineLength(int N, const TMapPoint* Points, int High) const {
    // High is the last valid index and N the number of points wanted; the loop stops at whichever
    // comes first. Fewer than two points have no length.
    if (High < 1 || Points == nullptr) return 0;
    double sum = 0;
    for (int i = 1; i < N && i <= High; ++i)
        sum += std::hypot(double(Points[i].X) - Points[i - 1].X, double(Points[i].Y) - Points[i - 1].Y);
    // Mashtab is millimetres per world unit, so dividing by 1000 gives metres. From (0, 0) to (3,
    // 4) is 5 units, which is 5 m at a Mashtab of 1000.
    return float(sum * header_.Mashtab / 1000.0);
}

// Works out the total and the last segment, keeps the label text for DrawMeasureLabel and reports
// all three. Call it after each change of MeasurePoints that should show in the label.
void TCartorix::MeasureChanged() {
    const int n = int(MeasurePoints.size());
    const double dlina = PolylineLength(n, MeasurePoints.data(), n - 1);
    // With two points the last segment is the whole line. With fewer, a High of 0 makes the length
    // 0 and the pointer stays at the start of the data.
    const double last = n == 2 ? dlina : PolylineLength(2, MeasurePoints.data() + std::max(n - 2, 0), n < 2 ? 0 : 1);
    MeasureText = FormatMeasureLength(last, TMeasureFormat::Label);
    if (OnMeasure) OnMeasure(this, dlina, last, MeasureText);
}

// ---- Measure overlay -------------------------------------------------------------------

void TCartorix::DrawMeasure(plat::Canvas& Canvas) {
    // At least two points are required, as the code below takes the last two without testing
    // again.
    if (instrument_ != iMeasure || MeasurePoints.size() < 2) return;
    std::vector<QPoint> pts(MeasurePoints.size());
    PointsToScreen(int(pts.size()), MeasurePoints.data(), pts);
    Canvas.Brush.Style = plat::bsClear;
    // The line is drawn twice: black 5 pixels wide, then the chosen colour 3 wide, which leaves a
    // dark edge of one pixel on each side. The last segment is then covered in yellow.
    setPen(Canvas, plat::clBlack, 5);
    Canvas.Polyline(pts);
    setPen(Canvas, options_->MeasureColor, 3);
    Canvas.Polyline(pts);
    setPen(Canvas, plat::clYellow, 3);
    Canvas.Polyline(std::span<const QPoint>(pts).last(2));
    if (!options_->ShowMeasure) return;
    if (options_->MeasureType == zevMeasureHint) DrawMeasureHints(Canvas, pts);
    else DrawMeasureLabel(Canvas, pts[pts.size() - 2], pts.back());
}

void TCartorix::DrawMeasureHints(plat::Canvas& Canvas, const std::vector<QPoint>& Points) {
    // The font has to be set before the markers are drawn, because their boxes are sized from
    // TextExtent.
    Canvas.Font = plat::TFont{};
    Canvas.Font.Name = QStringLiteral("Arial");
    Canvas.Font.SetSize(10);
    Canvas.Font.Color = plat::clBlack;
    for (size_t i = 0; i < Points.size() && i < MeasurePoints.size(); ++i) {
        // Each hint shows the length from the start to its own vertex. For i = 2 the first three
        // points are summed, which is two segments; for i = 0 the result is 0.
        const double metres = PolylineLength(int(i) + 1, MeasurePoints.data(), int(i));
        const QString text = FormatMeasureLength(metres, TMeasureFormat::Hint);
        const int x = Points[i].x(), y = Points[i].y();
        // The black pass is wider and one pixel larger at the right and bottom, so it remains as
        // an outline around the second pass.
        DrawMeasureMarker(Canvas, x, y, text, plat::clBlack, 5, 1);
        DrawMeasureMarker(Canvas, x, y, text, options_->MeasureHintColor, 3, 0);
        const QSize extent = Canvas.TextExtent(text);
        // The marker leaves a solid brush behind. Clearing it keeps the text from painting a
        // background over the box.
        Canvas.Brush.Style = plat::bsClear;
        Canvas.TextOut(x - extent.width() / 2, y - extent.height() - 16, text);
    }
}

void TCartorix::DrawMeasureMarker(plat::Canvas& Canvas, int X, int Y, const QString& Text, TColor Color,
                                  int PenWidth, int Extra) {
    const QSize extent = Canvas.TextExtent(Text);
    const int w = extent.width(), h = extent.height();
    setPen(Canvas, Color, PenWidth);
    Canvas.Brush = plat::TBrush{};
    Canvas.Brush.Style = plat::bsClear;
    Canvas.Ellipse(X - 6, Y - 6, X + 6, Y + 6);
    Canvas.MoveTo(X, Y - 6);
    Canvas.LineTo(X, Y - 16);
    Canvas.Brush.Style = plat::bsSolid;
    Canvas.Brush.Color = Color;
    // The box leaves two pixels around the text. For a text of 40 by 16 at (100, 100) it runs from
    // (78, 66) to (122, 86), and DrawMeasureHints puts the text at (80, 68). A change of these
    // offsets must be made in both places.
    Canvas.RoundRect(X - w / 2 - 2, Y - h - 18, X + w / 2 + Extra + 2, Y + Extra - 14, 5, 5);
}

void TCartorix::DrawMeasureLabel(plat::Canvas& Canvas, QPoint From, QPoint To) {
    int x1 = From.x(), y1 = From.y(), x2 = To.x(), y2 = To.y();
    // The segment is cut to the control first, so the label sits in the middle of the part that
    // can be seen.
    if (!ClipScreenLine(x1, y1, x2, y2, width(), height())) return;
    QPainter* painter = Canvas.ActivePainter();
    if (painter == nullptr || MeasureText.isEmpty()) return;
    // Degrees counter-clockwise on the screen; text upside down is turned over.
    double angle = std::atan2(-double(y2 - y1), double(x2 - x1)) * 180.0 / M_PI;
    // atan2 gives -180 to 180, and this moves it to 0 to 360 for the test below. A segment going
    // down and to the left gives -135, then 225, and is turned to 45, so the text reads from left
    // to right.
    if (angle < 0) angle += 360;
    if (angle > 90 && angle < 270) angle -= 180;
    // The font size is in points and is turned into pixels here. The negative height follows the
    // GDI convention of asking for character height rather than cell height.
    const plat::FontRef font = plat::GdiFont(options_->FontSystem, -plat::MulDiv(options_->MeasureFontSize,
                                                                                   plat::kMapDpi, 72), 0);
    const double w = font->advance(MeasureText);
    QPainterPath path;
    // addText places the baseline, so the offset puts the middle of the character cell on the
    // origin. With an ascent of 15 and a height of 20 the baseline lies 5 below it.
    path.addText(QPointF(-w / 2, font->cellAscent() - font->cellHeight() / 2.0), font->font(), MeasureText);
    painter->save();
    painter->translate((x1 + x2) / 2.0, (y1 + y2) / 2.0);
    // Qt turns clockwise for positive angles while angle counts the other way, hence the minus.
    painter->rotate(-angle);
    painter->setRenderHint(QPainter::Antialiasing, true);
    // Stroked before it is filled: the white fill covers the inner half of the 4-pixel stroke and
    // leaves a black outline of about two pixels.
    painter->strokePath(path, QPen(Qt::black, 4));
    painter->fillPath(path, Qt::white);
    painter->restore();
}

// ---- Magnifier and guide lines -------------------------------------------------------------

void TCartorix::DrawMagnifierRect(plat::Canvas& Canvas) {
    if (!MagnifierRect.Active) {
        MagnifierRect.Drawn = false;
        return;
    }
    // The corners are kept in world units and converted at each paint, so the frame stays on the
    // same terrain when the view changes.
    float x0 = MagnifierRect.Start.X, y0 = MagnifierRect.Start.Y;
    float x1 = MagnifierRect.End.X, y1 = MagnifierRect.End.Y;
    WorldToScreen(x0, y0);
    WorldToScreen(x1, y1);
    // The drag may run in any direction, so the corners are sorted before the rectangle is drawn.
    const int l = int(std::nearbyint(std::min(x0, x1))), r = int(std::nearbyint(std::max(x0, x1)));
    const int t = int(std::nearbyint(std::min(y0, y1))), b = int(std::nearbyint(std::max(y0, y1)));
    // A wide dotted GDI pen draws solid: a white frame inverting what lies under it.
    setPen(Canvas, plat::clWhite, std::max(options_->WidthRectLinza, 1), plat::pmXor);
    Canvas.Brush.Style = plat::bsClear;
    Canvas.Rectangle(l, t, r, b);
    // Back to copy mode, so that drawing after this with the same pen does not invert the map.
    Canvas.Pen.Mode = plat::pmCopy;
    MagnifierRect.Screen = plat::TRect{l, t, r, b};
    MagnifierRect.Drawn = true;
}

void TCartorix::DrawGuideLines(plat::Canvas& Canvas) {
    // The auto-scroll marker comes before the option test, so it shows even with guide lines off.
    if (MiddleScrolling && !scrollMarker_.isNull()) {
        if (QPainter* p = Canvas.ActivePainter())
            p->drawImage(MiddleScrollPoint.x() - scrollMarker_.width() / 2,
                         MiddleScrollPoint.y() - scrollMarker_.height() / 2, scrollMarker_);
    }
    if (!options_->mpGuideLines) return;
    const int w = width(), h = height();
    setPen(Canvas, guideColor_, 1);
    Canvas.Pen.Style = plat::psDot;
    Canvas.Font = plat::TFont{};
    Canvas.Font.Name = options_->FontSystem;
    Canvas.Font.SetSize(7);
    Canvas.Font.Color = guideColor_;
    Canvas.Brush.Style = plat::bsClear;
    // Steps are in pixels. A step of zero would never end the loop, so it draws no lines at all.
    if (guideStepX_ > 0)
        for (int x = guideStepX_; x < w; x += guideStepX_) {
            Canvas.MoveTo(x, 0);
            Canvas.LineTo(x, h);
            // Labels need room: at 20 pixels or less between lines only the lines are drawn. Each
            // label is the world coordinate under its line, with two decimals.
            if (guideStepX_ > 20) {
                float wx = float(x), wy = 0;
                ScreenToWorld(wx, wy);
                Canvas.TextOut(x + 2, 2, plat::FloatToStrFixed(wx, 2));
            }
        }
    if (guideStepY_ > 0)
        for (int y = guideStepY_; y < h; y += guideStepY_) {
            Canvas.MoveTo(0, y);
            Canvas.LineTo(w, y);
            if (guideStepY_ > 20) {
                float wx = 0, wy = float(y);
                ScreenToWorld(wx, wy);
                Canvas.TextOut(2, y + 2, plat::FloatToStrFixed(wy, 2));
            }
        }
}
