// TLineMashtab: the vertical zoom slider drawn over a town's map ("+", a track
// with a draggable thumb, "-"). Its parts are plain child widgets of the map, so
// a synchronous repaint of the map during a flight paints the thumb too. The
// slider's scale axis is TScaleAxis.
#pragma once

#include "features/mapcoupling/map_coupling.h"

#include <QPixmap>
#include <QWidget>

#include <array>
#include <functional>

class QTimer;
class TCartorix;

// One picture of the slider: auto-sized to its picture, transparent where the
// picture is, forwarding its mouse to the slider.
class TSliderPart : public QWidget {
    Q_OBJECT

public:
    explicit TSliderPart(QWidget* parent);

    void SetPicture(const QPixmap& picture);
    const QPixmap& Picture() const { return picture_; }
    int Tag = 0; // parts 14..16: bit 1 hover, bit 2 pressed

    std::function<void(int X, int Y)> OnMouseDown, OnMouseUp, OnMouseMove;
    std::function<void()> OnClick, OnMouseEnter, OnMouseLeave;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap picture_;
    bool pressed_ = false;
};

class TLineMashtab : public QObject {
    Q_OBJECT

public:
    static constexpr int kPartCount = 17;
    enum : int { kTrack = 0, kMinus = 14, kPlus = 15, kThumb = 16 };

    // The map owns the slider; the placement comes from the main window.
    explicit TLineMashtab(TCartorix* Owner);
    ~TLineMashtab() override;

    std::array<TSliderPart*, kPartCount> Parts{};
    int LastTrackY = 0;
    QTimer* Timer = nullptr;
    int TimerTag = 0; // +1 "-", -1 "+"
    int ThumbMinTop = 0;
    int ThumbMaxTop = 0;
    TScaleAxis Axis;
    TCartorix* Map = nullptr;
    float InitialScale = 0;
    float MaxScale = 0;
    float MinScale = 0;
    int PosLeft = 0;
    int PosTop = 0;
    bool Dragging = false;
    std::function<void(float Scale)> OnChange;

    void BuildScaleStops(const TOptions& Options);
    // Resource folder of pictures 6..15 (tests point it elsewhere).
    void LoadParts(const QString& Folder = QStringLiteral(":/slider"));
    void LayoutParts();
    void InitPlacement();
    // PosLeft and PosTop in the map for the directory panel on the left (0) or the right (1):
    // 80 pixels in from the map's right edge or 40 from its left; the top twice the original
    // tool bar's top (34) below the window's top, at least 5 pixels into the map.
    void PlaceForSide(int Side);

    void SetThumbByScale(float Scale);
    float GetScale() const;
    double PercentToScale(int Percent) const { return Axis.PercentToScale(Percent); }
    int ScaleToPosition(float Scale) const { return Axis.ScaleToPosition(Scale); }
    void MoveThumb(int Delta);
    int ThumbTop() const;

    void TrackClick();
    void TrackMouseMove(int Y);
    void PlusMouseDown();
    void PlusMouseUp();
    void MinusMouseDown();
    void MinusMouseUp();
    void ThumbMouseDown();
    void ThumbMouseUp();
    void ThumbMouseMove(int Y);
    void RepeatTimer();
    void SetPartState(int Part, int Which, bool On);
    void SetHover(int Part, bool On) { SetPartState(Part, 1, On); }
    void SetPressed(int Part, bool On) { SetPartState(Part, 2, On); }
    void PlacePart(int Index, int Left, int Top, bool Visible);

private:
    void bindEvents();
    bool bound_ = false;
};
