// The base control of the map, the overview and the thumbnail grid: a widget
// whose picture is its back buffer, painted without erasing the background.
#pragma once

#include <QImage>
#include <QWidget>

class QPainter;

class TMyImage : public QWidget {
    Q_OBJECT

public:
    explicit TMyImage(QWidget* parent = nullptr);
    ~TMyImage() override;

    // The back buffer (the control's picture), in device pixels of the control.
    QImage& Picture() { return picture_; }
    const QImage& Picture() const { return picture_; }

protected:
    // Draws the back buffer at (0, 0); descendants override it to add overlays.
    virtual void Paint(QPainter& painter);

    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};
