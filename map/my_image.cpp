#include "map/my_image.h"

#include <QPainter>

TMyImage::TMyImage(QWidget* parent) : QWidget(parent) {
    // Opaque: the back buffer covers every pixel, so Qt need not erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    resize(305, 305);
}

TMyImage::~TMyImage() = default;

void TMyImage::Paint(QPainter& painter) {
    if (!picture_.isNull()) painter.drawImage(0, 0, picture_);
}

void TMyImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Paint(painter);
}
