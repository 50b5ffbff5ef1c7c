// The base control of the map, the overview and the thumbnail grid: a widget
// whose picture is its back buffer, painted without erasing the background.
// It wants every key (arrows, Tab, characters), as a map must.
#pragma once

#include "platform/canvas.h"

#include <QImage>
#include <QWidget>

#include <memory>

class QPainter;

class TMyImage : public QWidget {
    Q_OBJECT

public:
    explicit TMyImage(QWidget* parent = nullptr);
    ~TMyImage() override;

    // The back buffer (the control's picture). It holds PixelRatio() device pixels
    // per pixel of the control and carries that ratio, so a painter on it draws in
    // the control's pixels. Before assigning a new image to it, end
    // BackBufferCanvas() (or use SetPictureSize).
    QImage& Picture() { return picture_; }
    const QImage& Picture() const { return picture_; }

    // Device pixels per pixel of the control on its screen (2 on a HiDPI screen).
    qreal PixelRatio() const { return devicePixelRatioF(); }
    // The back buffer's size in the control's pixels.
    QSize PictureSize() const;
    // True when the back buffer is width x height control pixels at PixelRatio().
    bool PictureFits(int width, int height) const;

    // The canvas of the back buffer; an empty buffer is first made the control's size.
    plat::Canvas& BackBufferCanvas();
    // The canvas on the control itself: only while Paint runs, else nullptr.
    plat::Canvas* ControlCanvas() const { return controlCanvas_; }
    // New back-buffer size in the control's pixels, at PixelRatio(), keeping the
    // old picture where it fits (new pixels white).
    void SetPictureSize(int width, int height);

protected:
    // Draws the back buffer at (0, 0); descendants override it to add overlays.
    virtual void Paint(QPainter& painter);

    void paintEvent(QPaintEvent* event) override;
    // Tab and Backtab reach keyPressEvent instead of moving the focus.
    bool focusNextPrevChild(bool next) override;

private:
    QImage picture_;
    std::unique_ptr<plat::Canvas> backBufferCanvas_;
    plat::Canvas* controlCanvas_ = nullptr;
};
