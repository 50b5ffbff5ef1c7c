// TCartorix: scale and window of the view, option application and the redraw
// protocol. Drawing the objects themselves belongs to the rendering pipeline.
#include "map/cartorix.h"

#include "map/draw_object.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

void TCartorix::ViewCentre(float& x, float& y) {
    viewWidth_ = float(width() * 100.0 / header_.Scale);
    viewHeight_ = float(height() * 100.0 / header_.Scale);
    x = header_.XWind + viewWidth_ / 2;
    y = header_.YWind + viewHeight_ / 2;
}

void TCartorix::SetScale(double value) {
    double newScale = value;
    if (OnBeforeChangeScale && !destroying_) OnBeforeChangeScale(newScale);
    // A scale of zero, below zero or not a number would reach a division.
    if (!std::isfinite(newScale) || newScale <= 0) return;
    float cx = 0, cy = 0;
    ViewCentre(cx, cy);
    header_.Scale = newScale;
    if (!destroying_) DoChangeScale();
    viewWidth_ = float(width() * 100.0 / header_.Scale);
    viewHeight_ = float(height() * 100.0 / header_.Scale);
    header_.XWind = cx - viewWidth_ / 2;
    header_.YWind = cy - viewHeight_ / 2;
    scaleFactor_ = header_.Scale * 0.01;
    Dirty = true;
    Redraw();
    Repaint();
}

void TCartorix::SetXWind(float value) {
    header_.XWind = value;
    Dirty = true;
    Redraw();
    Repaint();
}

void TCartorix::SetYWind(float value) {
    header_.YWind = value;
    Dirty = true;
    Redraw();
    Repaint();
}

void TCartorix::SetMashtab(int32_t value) {
    if (value == header_.Mashtab) return;
    header_.Mashtab = value;
    printerSettings_->SetCustomMashtab(value);
}

void TCartorix::ZoomToRect(float x0, float y0, float x1, float y1) {
    const double left = std::min(x0, x1), top = std::min(y0, y1);
    double w = std::fabs(double(x1) - x0), h = std::fabs(double(y1) - y0);
    header_.XWind = float(left + w / 2 - width() * 100.0 / header_.Scale / 2);
    header_.YWind = float(top + h / 2 - height() * 100.0 / header_.Scale / 2);
    if (w == 0) w = 1;
    if (h == 0) h = 1;
    const double cw = std::max(width(), 1), ch = std::max(height(), 1);
    SetScale(std::min(100.0 / (w / cw), 100.0 / (h / ch)));
}

void TCartorix::ApplyOptions() {
    drawObject_->UseGDIPlus = options_->UseGDIPlus;
    drawObject_->Opacity = options_->AlphaBlending;
    drawObject_->SmoothingMode = int32_t(options_->AntiAliasing.get());
    Dirty = true;
    Redraw();
    Repaint();
}

void TCartorix::Redraw() {
    if (!drawingEnabled_ || redrawing_ || destroying_) return;
    const QSize size = this->size();
    if (!Dirty && Picture().size() == size) return;
    redrawing_ = true;
    if (Picture().size() != size) Picture() = QImage(size, QImage::Format_RGB32);
    Picture().fill(plat::toQColor(backgroundColor_));
    Dirty = false;
    redrawing_ = false;
}

void TCartorix::Repaint() {
    if (destroying_ || !isVisible()) return;
    repaint();
}

void TCartorix::Paint(QPainter& painter) {
    if (Picture().isNull() || !drawingEnabled_) return;
    TMyImage::Paint(painter);
}

void TCartorix::resizeEvent(QResizeEvent* event) {
    TMyImage::resizeEvent(event);
    Dirty = true;
}
