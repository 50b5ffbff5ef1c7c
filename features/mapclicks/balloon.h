// A balloon tool tip: a rounded box with a stem at a screen point, a title with an
// icon and text lines wrapped at MaxTipWidth. It never takes focus or activation,
// hides itself after TimeOut (counted from the first input when the user was idle
// as it appeared) and when clicked.
#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>

class QTimer;

enum TBalloonIconType { bNoIcon, bInfo, bWarning, bError };

class TzAPIBalloon : public QWidget {
public:
    // parent: the window the balloon belongs to (its transient parent).
    explicit TzAPIBalloon(QWidget* parent);

    QColor BackGroundColor;
    TBalloonIconType BalloonIcon = bInfo;
    int TimeOut = 5000; // ms; negative: never
    QString Title;
    QStringList Prompt;
    QFont Font;
    QColor FontColor; // the text colour, which the font carries with it
    int MaxTipWidth = -1; // pixels; -1: no limit
    std::function<void()> AfterShow, BeforeShow, AfterClose, OnClick;

    void SetTitle(const QString& value) { Title = value; }
    void SetFont(const QFont& value) { Font = value; }
    void SetPrompt(const QStringList& value) { Prompt = value; }
    void SetMaxTipWidth(int value) { MaxTipWidth = value; }

    // Shows the balloon with its stem at the screen point (replacing one shown). The
    // box hangs below and right of the point; near the screen's right edge it moves
    // left, near its bottom it stands above the point, the stem still at the point.
    void ShowAt(int X, int Y);
    void Hide();
    bool Shown() const { return shown_; }
    void UpdateTip();
    void TimerTick();
    QTimer* Timer() const { return timer_; }
    // The stem's point (screen) of the last ShowAt.
    QPoint TipPoint() const { return tip_; }
    // The close button at the title's right, in widget coordinates; empty without a title.
    QRect CloseButtonRect() const;
    // TzAPIBalloon.GetControlCenter: the centre of a control, in screen coordinates,
    // where a balloon tracking that control would put its stem.
    static QPoint GetControlCenter(const QWidget* Control);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void layoutBox();
    void placeAt(QPoint tip);
    void shapeBox();
    class QPainterPath outline() const;
    QTimer* timer_ = nullptr;
    bool shown_ = false;
    int64_t shownAt_ = 0;
    bool idleAtShow_ = false;
    QPoint tip_;
    QRect box_; // the box in widget coordinates (the stem above or below it)
    QSize boxSize_;
    int stemX_ = kStem;     // the stem's point in widget coordinates: x, and
    bool stemDown_ = false; // whether it is at the bottom (the box above the point)
    QStringList lines_;     // wrapped
    static constexpr int kStem = 12;
    static constexpr int kPad = 6;
};
