// Finds the captions of a window that a person would see cut: the text of a
// visible button, check box, label, group box, tab or shown list item wider than the room its
// control gives it. Word-wrapped and rich-text labels and eliding tab bars
// shorten by design and are left out.
#pragma once

#include "platform/skin.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionTab>
#include <QStyleOptionToolButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace testsupport {

// Whether the shown item of a list is drawn cut, judged from its pixels: under
// a sheet that gives the box a border but no padding, the base style draws the
// text where its own edit field would be, which the drop-down arrow then covers.
// Widened, the box draws its whole text; that ink must end before the arrow
// starts at the box's own width.
inline bool ShownItemCut(QComboBox* combo) {
    const auto arrowLeft = [combo] {
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        opt.currentText = combo->currentText();
        return combo->style()
            ->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, combo)
            .left();
    };
    const int ownArrow = arrowLeft();
    const QSize own = combo->size();
    const QSize most = combo->maximumSize();
    combo->setMaximumWidth(QWIDGETSIZE_MAX);
    combo->resize(own.width() + combo->fontMetrics().horizontalAdvance(combo->currentText()) + 40,
                  own.height());
    const int wideArrow = arrowLeft();
    const QImage wide = combo->grab().toImage();
    combo->resize(own);
    combo->setMaximumSize(most);
    // Ink is what differs, row by row, from the empty field just left of the arrow.
    const int blank = wideArrow - 3;
    int inkRight = -1;
    for (int y = 0; y < wide.height() && blank > 0; ++y) {
        const QRgb background = wide.pixel(blank, y);
        for (int x = blank - 1; x > inkRight; --x)
            if (wide.pixel(x, y) != background) {
                inkRight = x;
                break;
            }
    }
    return inkRight >= ownArrow;
}

inline QStringList CutCaptions(QWidget* window) {
    QStringList cut;
    // Under a style sheet the box model's border and padding come out of a
    // control's room; the style's own measures say how much.
    const bool sheet = qApp != nullptr && !qApp->styleSheet().isEmpty();
    auto plain = [](QString text) { return text.remove(u'&'); };
    auto name = [](const QWidget* w) {
        return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                         : w->objectName();
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->width() <= 1) continue;
        const QFontMetrics fm = w->fontMetrics();
        // The widest line: a caption may break its lines where it means to.
        auto advance = [&](const QString& text) { return fm.size(0, plain(text)).width(); };
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (b->text().isEmpty()) continue;
            auto* tool = qobject_cast<QToolButton*>(b);
            if (tool != nullptr && tool->toolButtonStyle() == Qt::ToolButtonIconOnly &&
                !tool->icon().isNull())
                continue;
            const int need = advance(b->text());
            int room = b->contentsRect().width();
            if (qobject_cast<QCheckBox*>(b) != nullptr || qobject_cast<QRadioButton*>(b) != nullptr) {
                // The indicator takes its share of the width.
                QStyleOptionButton opt;
                opt.initFrom(b);
                opt.text = b->text();
                opt.icon = b->icon();
                opt.iconSize = b->iconSize();
                const bool radio = qobject_cast<QRadioButton*>(b) != nullptr;
                room = b->style()
                           ->subElementRect(
                               radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &opt, b)
                           .width();
                if (!b->icon().isNull()) room -= b->iconSize().width() + 4;
            } else if (qobject_cast<QPushButton*>(b) != nullptr && !b->icon().isNull()) {
                room -= b->iconSize().width() + 4;
            } else if (tool != nullptr && tool->popupMode() == QToolButton::InstantPopup &&
                       tool->menu() != nullptr) {
                room -= 6;
            }
            if (sheet && tool != nullptr) {
                // What the style adds round a tool button's contents: its box.
                QStyleOptionToolButton opt;
                opt.initFrom(tool);
                const int chrome =
                    tool->style()->sizeFromContents(QStyle::CT_ToolButton, &opt, QSize(0, 0), tool).width();
                room = std::min(room, tool->width() - chrome);
            } else if (sheet && qobject_cast<QPushButton*>(b) != nullptr) {
                QStyleOptionButton opt;
                opt.initFrom(b);
                opt.text = b->text();
                room = std::min(room,
                                b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b).width());
            }
            if (need > room) cut << name(b) + ": " + b->text();
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            if (l->text().isEmpty() || l->wordWrap() || Qt::mightBeRichText(l->text())) continue;
            if (advance(l->text()) > l->contentsRect().width()) cut << name(l) + ": " + l->text();
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // The shown item of a list that takes no typing.
            if (combo->isEditable() || combo->currentText().isEmpty()) continue;
            if (ShownItemCut(combo)) cut << name(combo) + ": " + combo->currentText();
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            if (!g->title().isEmpty() && advance(g->title()) > g->width() - 8)
                cut << name(g) + ": " + g->title();
        } else if (auto* bar = qobject_cast<QTabBar*>(w)) {
            if (bar->elideMode() != Qt::ElideNone) continue; // shortened with an ellipsis by design
            for (int i = 0; i < bar->count(); ++i) {
                if (!bar->isTabVisible(i)) continue;
                int room = bar->tabRect(i).width();
                if (sheet) {
                    QStyleOptionTab opt;
                    opt.initFrom(bar);
                    opt.rect = bar->tabRect(i);
                    opt.text = bar->tabText(i);
                    opt.shape = bar->shape();
                    room = std::min(
                        room, bar->style()->subElementRect(QStyle::SE_TabBarTabText, &opt, bar).width());
                }
                if (advance(bar->tabText(i)) > room)
                    cut << name(bar->parentWidget()) + " tab: " + bar->tabText(i);
            }
        }
    }
    return cut;
}

// Neighbouring push buttons of a window that a person would see touching: two
// visible buttons side by side with less than two pixels between their edges,
// or, under a style sheet, a caption that runs up to its button's frame.
inline QStringList TouchingButtons(QWidget* window) {
    QList<QPushButton*> buttons;
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->isVisible() && b->width() > 1) buttons << b;
    QStringList touching;
    // Under a style sheet a caption needs room of its own inside the frame, or it reads as
    // running into the next button.
    if (qApp != nullptr && !qApp->styleSheet().isEmpty())
        for (QPushButton* b : buttons) {
            QStyleOptionButton opt;
            opt.initFrom(b);
            opt.text = b->text();
            if (b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b).left() < 3)
                touching << u'[' + b->text() + u']';
        }
    for (QPushButton* a : buttons)
        for (QPushButton* b : buttons) {
            const QRect ra(a->mapTo(window, QPoint()), a->size());
            const QRect rb(b->mapTo(window, QPoint()), b->size());
            const bool sameRow = ra.top() < rb.bottom() && rb.top() < ra.bottom();
            const int gap = rb.left() - ra.right() - 1;
            if (a != b && sameRow && gap >= -ra.width() / 2 && gap < 2)
                touching << a->text() + u'|' + b->text();
        }
    return touching;
}

// The look of every skin that ships with the program: the built-in one (no
// sheet) and the packed skins of the program folder, each applied in turn.
inline QStringList ShippedSkinSheets() {
    QStringList sheets{QString()};
    const QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/Skins"));
    for (const QString& f : folder.entryList({QStringLiteral("*.asz")}, QDir::Files, QDir::Name))
        sheets << plat::SkinManager::readPackedSkin(folder.filePath(f));
    return sheets;
}

// A fresh dialog from make under each sheet at the desktop's and the smallest
// screen's size: it fits the screen and each of its pages shows its captions whole.
inline void ExpectDialogCaptionsWhole(const char* name, const std::function<std::shared_ptr<QDialog>()>& make,
                                      const QStringList& sheets) {
    const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    for (int skin = 0; skin < sheets.size(); ++skin)
        for (const QSize screen : {QSize(1366, 768), QSize(800, 600)}) {
            qApp->setStyleSheet(sheets[skin]);
            SCOPED_TRACE(QString("%1 under skin %2 at %3x%4")
                             .arg(name)
                             .arg(skin)
                             .arg(screen.width())
                             .arg(screen.height())
                             .toStdString());
            const std::shared_ptr<QDialog> d = make();
            d->show();
            // A window of a fixed size fits the screen; one that opens maximised takes the screen's size.
            if (d->minimumSize() == d->maximumSize()) {
                EXPECT_LE(d->width(), screen.width());
                EXPECT_LE(d->height(), screen.height());
            } else if (d->windowState() & Qt::WindowMaximized) {
                d->setWindowState(Qt::WindowNoState); // the test platform does not maximise
                d->resize(screen);
                QCoreApplication::processEvents();
                EXPECT_LE(d->minimumSizeHint().width(), screen.width());
            }
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            EXPECT_EQ(TouchingButtons(d.get()).join(u' ').toStdString(), "");
            const QList<QTabWidget*> pages = d->findChildren<QTabWidget*>();
            if (pages.isEmpty()) {
                EXPECT_EQ(CutCaptions(d.get()).join(u'|').toStdString(), "");
            }
            for (QTabWidget* tabs : pages)
                for (int page = 0; page < tabs->count(); ++page) {
                    tabs->setCurrentIndex(page);
                    QCoreApplication::processEvents();
                    EXPECT_EQ(CutCaptions(d.get()).join(u'|').toStdString(), "") << page;
                }
            d->hide();
        }
}

} // namespace testsupport
