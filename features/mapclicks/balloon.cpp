/*
 * Shows a small balloon whose stem points at a screen position, and takes it away on a click or
 * after a time. ShowAt drives it: it hides an earlier showing, UpdateTip wraps the text and sets
 * the timer, and placeAt picks the side of the point. The box and the stem's side and place are
 * shared state, from which outline makes one path for both the window mask and the painting.
 * TimerTick and a left click end in Hide, which alone reports the closing.
 */
#include "features/mapclicks/balloon.h"

#include "platform/input_clock.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

TzAPIBalloon::TzAPIBalloon(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      BackGroundColor(QToolTip::palette().color(QPalette::ToolTipBase)), Font(QToolTip::font()),
      FontColor(QToolTip::palette().color(QPalette::ToolTipText)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    timer_ = new QTimer(this);
    timer_->setInterval(2000);
    connect(timer_, &QTimer::timeout, this, [this] { TimerTick(); });
    plat::InstallInputWatch();
}

void TzAPIBalloon::layoutBox() {
    const QFontMetrics fm(Font);
    QFont bold = Font;
    bold.setBold(true);
    const QFontMetrics bfm(bold);
    lines_.clear();
    // MaxTipWidth covers the whole box, so both paddings come off; zero or less leaves the lines
    // practically unlimited.
    const int limit = MaxTipWidth > 0 ? MaxTipWidth - 2 * kPad : 1 << 20;
    for (const QString& line : Prompt) {
        // Word wrap at the limit; a word longer than the limit stands alone.
        QString cur;
        for (const QString& word : line.split(u' ')) {
            const QString next = cur.isEmpty() ? word : cur + u' ' + word;
            if (!cur.isEmpty() && fm.horizontalAdvance(next) > limit) {
                lines_ << cur;
                cur = word;
            } else {
                cur = next;
            }
        }
        lines_ << cur;
    }
    int w = 0;
    for (const QString& l : lines_) w = std::max(w, fm.horizontalAdvance(l));
    int h = fm.height() * int(lines_.size());
    if (!Title.isEmpty()) {
        const int icon = BalloonIcon == bNoIcon ? 0 : bfm.height() + 4;
        // The title row ends with the close button.
        w = std::max(w, icon + bfm.horizontalAdvance(Title) + kPad + bfm.height());
        h += bfm.height() + 4;
    }
    boxSize_ = QSize(w + 2 * kPad, h + 2 * kPad);
    shapeBox();
}

void TzAPIBalloon::shapeBox() {
    // The widget keeps kStem spare rows: above the box when the stem points up, below it when it
    // points down.
    box_ = QRect(QPoint(0, stemDown_ ? 0 : kStem), boxSize_);
    resize(box_.width() + 1, box_.height() + kStem + 1);
    // Without a compositor the translucent corners would show black: clip to the shape.
    setMask(QRegion(outline().toFillPolygon().toPolygon()).united(QRegion(box_.adjusted(4, 4, -4, -4))));
}

void TzAPIBalloon::placeAt(QPoint tip) {
    const QScreen* screen = QGuiApplication::screenAt(tip);
    if (screen == nullptr)
        screen = parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(tip, QSize(1 << 20, 1 << 20));
    const QSize size(boxSize_.width() + 1, boxSize_.height() + kStem + 1);
    // Left of the point by the stem's offset, moved back inside at the right edge
    // (and at the left); the stem stays within the box's straight part, at the point
    // unless that is within a few pixels of the screen's edge.
    int left = tip.x() - kStem;
    // The right edge is corrected first, so a balloon wider than the screen still starts at its
    // left edge. On an area from 0 to 1919, a width of 300 gives a left of at most 1620; with left
    // there, a tip at 1900 puts stemX_ at 280.
    left = std::min(left, area.right() + 1 - size.width());
    left = std::max(left, area.left());
    // Below the point is preferred; the balloon goes above only when it does not fit below and
    // does fit above.
    stemDown_ = tip.y() + size.height() > area.bottom() + 1 && tip.y() - size.height() >= area.top();
    stemX_ = std::clamp(tip.x() - left, 6, std::max(6, size.width() - 7));
    // Shaped again, since layoutBox used the stem side of the previous showing.
    shapeBox();
    move(left, stemDown_ ? tip.y() - (size.height() - 1) : tip.y());
}

void TzAPIBalloon::UpdateTip() {
    if (shown_) QWidget::hide();
    layoutBox();
    // A negative TimeOut means no closing by time; other values are raised to at least 500 ms.
    if (TimeOut < 0) {
        timer_->stop();
    } else {
        timer_->setInterval(std::max(TimeOut, 500));
        timer_->start();
    }
    shownAt_ = plat::TickCount();
    // With no input for half a second before the showing, the user may be away, and TimerTick then
    // waits for a sign of them.
    idleAtShow_ = shownAt_ - plat::LastInputTick() > 500;
}

void TzAPIBalloon::ShowAt(int X, int Y) {
    Hide();
    // Called before the layout, so it can still change the text.
    if (BeforeShow) BeforeShow();
    UpdateTip();
    tip_ = QPoint(X, Y);
    placeAt(tip_);
    show();
    shown_ = true;
    if (AfterShow) AfterShow();
}

void TzAPIBalloon::Hide() {
    if (!shown_) return;
    timer_->stop();
    QWidget::hide();
    // Cleared before AfterClose, so a callback that calls Hide again returns at once.
    shown_ = false;
    if (AfterClose) AfterClose();
}

void TzAPIBalloon::TimerTick() {
    const int64_t last = plat::LastInputTick();
    if (idleAtShow_) {
        if (last < shownAt_) return; // no input since it appeared
        idleAtShow_ = false;
        const int64_t interval = timer_->interval();
        // The time counts from the last input: with an interval of 2000 and input 500 ms ago, 1500
        // remain, and the timer is set to that. The next tick hides the balloon whatever input
        // came since, as idleAtShow_ is now false.
        const int64_t rest = interval - (plat::TickCount() - last);
        if (rest >= 50) {
            if (rest < interval) timer_->setInterval(int(rest));
            return;
        }
    }
    Hide();
}

// The left button anywhere on the balloon, its close button included, clicks it
// and hides it; the other buttons do nothing.
void TzAPIBalloon::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (!shown_ || event->button() != Qt::LeftButton) return;
    if (OnClick) OnClick();
    Hide();
}

QRect TzAPIBalloon::CloseButtonRect() const {
    if (Title.isEmpty()) return {};
    QFont bold = Font;
    bold.setBold(true);
    const int side = QFontMetrics(bold).height();
    return QRect(box_.right() - kPad - side + 1, box_.top() + kPad, side, side);
}

QPoint TzAPIBalloon::GetControlCenter(const QWidget* Control) {
    if (Control == nullptr) return {};
    return Control->mapToGlobal(Control->rect().center());
}

QPainterPath TzAPIBalloon::outline() const {
    QPainterPath path;
    path.addRoundedRect(QRectF(box_).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    // The stem leans towards the box's wider side of its point.
    QPainterPath stem;
    const double tipY = stemDown_ ? box_.bottom() + 1 + kStem + 0.5 : 0.5;
    // The base lies inside the box, so the union has no line between them.
    const double baseY = stemDown_ ? box_.bottom() - 1 : kStem + 1;
    // With the box's right at 200 and stemX_ at 190, 206 is past it, so the stem leans left and
    // its base runs from 188 to 176.
    const int lean = stemX_ + 16 <= box_.right() ? 1 : -1;
    stem.moveTo(stemX_, tipY);
    stem.lineTo(stemX_ + 2 * lean, baseY);
    stem.lineTo(stemX_ + 14 * lean, baseY);
    stem.closeSubpath();
    return path.united(stem);
}

void TzAPIBalloon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = outline();
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(BackGroundColor);
    p.drawPath(path);
    p.setPen(FontColor);
    // The steps of y must match the heights layoutBox added up, or the text leaves the box.
    int y = box_.top() + kPad;
    if (!Title.isEmpty()) {
        QFont bold = Font;
        bold.setBold(true);
        const QFontMetrics bfm(bold);
        int x = box_.left() + kPad;
        if (BalloonIcon != bNoIcon) {
            const QStyle::StandardPixmap sp = BalloonIcon == bInfo      ? QStyle::SP_MessageBoxInformation
                                              : BalloonIcon == bWarning ? QStyle::SP_MessageBoxWarning
                                                                        : QStyle::SP_MessageBoxCritical;
            style()->standardIcon(sp).paint(&p, QRect(x, y, bfm.height(), bfm.height()));
            x += bfm.height() + 4;
        }
        p.setFont(bold);
        p.drawText(QPoint(x, y + bfm.ascent()), Title);
        // The close button: a cross in a small square.
        const QRect close = CloseButtonRect().adjusted(2, 2, -2, -2);
        p.save();
        p.setPen(QPen(FontColor, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(close).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        p.drawLine(QPointF(close.left() + 3, close.top() + 3), QPointF(close.right() - 2, close.bottom() - 2));
        p.drawLine(QPointF(close.right() - 2, close.top() + 3), QPointF(close.left() + 3, close.bottom() - 2));
        p.restore();
        y += bfm.height() + 4;
    }
    p.setFont(Font);
    const QFontMetrics fm(Font);
    for (const QString& l : lines_) {
        p.drawText(QPoint(box_.left() + kPad, y + fm.ascent()), l);
        y += fm.height();
    }
}
