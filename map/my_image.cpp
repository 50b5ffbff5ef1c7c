/*
 * Keeps a widget's picture in an off-screen image and copies it to the screen on each paint event.
 * Drawing goes through a canvas made on first use and bound to the image's address, so resizing
 * replaces the image's contents under the same canvas, after ending it.
 */
#include "map/my_image.h"

#include <QPainter>

TMyImage::TMyImage(QWidget* parent) : QWidget(parent) {
    // Opaque: the back buffer covers every pixel, so Qt need not erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    resize(305, 305);
}

TMyImage::~TMyImage() {
    if (backBufferCanvas_) backBufferCanvas_->End();
}

plat::Canvas& TMyImage::BackBufferCanvas() {
    if (picture_.isNull()) SetPictureSize(width(), height());
    if (!backBufferCanvas_) backBufferCanvas_ = std::make_unique<plat::Canvas>(&picture_);
    return *backBufferCanvas_;
}

QSize TMyImage::PictureSize() const {
    return plat::LogicalSize(picture_);
}

bool TMyImage::PictureFits(int width, int height) const {
    // The ratio counts too: a 305 x 305 picture made at ratio 1 stops fitting once the widget's
    // ratio is 2.
    return !picture_.isNull() && picture_.devicePixelRatio() == PixelRatio() &&
           PictureSize() == QSize(width, height);
}

void TMyImage::SetPictureSize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (PictureFits(width, height)) return;
    if (backBufferCanvas_) backBufferCanvas_->End();
    QImage sized = plat::MakeImage(width, height, PixelRatio(), QImage::Format_RGB32);
    sized.fill(Qt::white);
    // The block ends the painter before sized is moved from.
    if (!picture_.isNull()) {
        QPainter copy(&sized);
        copy.setCompositionMode(QPainter::CompositionMode_Source);
        copy.drawImage(0, 0, picture_);
    }
    picture_ = std::move(sized);
}

void TMyImage::Paint(QPainter& painter) {
    if (!picture_.isNull()) painter.drawImage(0, 0, picture_);
}

void TMyImage::paintEvent(QPaintEvent*) {
    // The back buffer must not be mid-paint while it is copied.
    if (backBufferCanvas_) backBufferCanvas_->End();
    QPainter painter(this);
    plat::Canvas canvas(painter);
    // Points at a local, so it must be cleared before this method returns.
    controlCanvas_ = &canvas;
    Paint(painter);
    controlCanvas_ = nullptr;
}

bool TMyImage::focusNextPrevChild(bool) {
    return false;
}
