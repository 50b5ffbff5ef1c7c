#include "platform/fitted_tabs.h"

#include <QProxyStyle>
#include <QResizeEvent>

#include <algorithm>
#include <vector>

namespace plat {

namespace {

// Tabs of the look without a skin keep less room beside their captions: the panel is narrow.
class CompactTabStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        const int value = QProxyStyle::pixelMetric(metric, option, widget);
        return metric == PM_TabBarTabHSpace ? value / 2 : value;
    }
};

} // namespace

FittedTabBar::FittedTabBar(QWidget* parent) : QTabBar(parent) {
    auto* style = new CompactTabStyle;
    style->setParent(this);
    setStyle(style);
    setElideMode(Qt::ElideNone);
    setUsesScrollButtons(false);
    setExpanding(false);
}

void FittedTabBar::setPreferredTabWidth(int width) {
    preferred_ = std::max(width, 0);
    refit();
}

void FittedTabBar::refit() {
    // Setting the elide mode is the tab bar's one public way to lay its tabs out again.
    setElideMode(Qt::ElideNone);
    updateGeometry();
}

int FittedTabBar::neededWidth() const {
    int needed = 0;
    for (int i = 0; i < count(); ++i)
        if (isTabVisible(i)) needed += QTabBar::tabSizeHint(i).width();
    return needed;
}

void FittedTabBar::tabLayoutChange() {
    QTabBar::tabLayoutChange();
    if (!fitting_) fitFont();
}

void FittedTabBar::fitFont() {
    const int space = room();
    if (space <= 0) return;
    fitting_ = true;
    setFont(QFont());
    QFont font = this->font();
    const bool points = font.pointSizeF() > 0;
    const double full = points ? font.pointSizeF() : font.pixelSize();
    for (double size = full; neededWidth() > space && size - 0.5 >= full * 0.8;) {
        size -= 0.5;
        if (points)
            font.setPointSizeF(size);
        else
            font.setPixelSize(static_cast<int>(size));
        setFont(font);
    }
    fitting_ = false;
}

int FittedTabBar::room() const {
    if (const auto* tabs = qobject_cast<const QTabWidget*>(parentWidget())) return tabs->width();
    return width();
}

QSize FittedTabBar::minimumTabSizeHint(int index) const {
    return tabSizeHint(index);
}

QSize FittedTabBar::tabSizeHint(int index) const {
    const QSize own = QTabBar::tabSizeHint(index);
    if (!isTabVisible(index)) return own;
    // What each visible caption needs, and what the preferred width would give it.
    std::vector<int> need, want;
    int needed = 0, wanted = 0, mine = -1;
    for (int i = 0; i < count(); ++i) {
        if (!isTabVisible(i)) continue;
        if (i == index) mine = static_cast<int>(need.size());
        need.push_back(i == index ? own.width() : QTabBar::tabSizeHint(i).width());
        want.push_back(std::max(need.back(), preferred_));
        needed += need.back();
        wanted += want.back();
    }
    if (mine < 0) return own;
    const auto m = static_cast<size_t>(mine);
    const int space = room();
    if (space <= 0 || wanted <= space) return {want[m], own.height()};
    if (needed >= space) return own;
    // Not room for all the preferred widths: the spare room goes to the tabs short of theirs, in proportion.
    const int spare = space - needed;
    return {need[m] + spare * (want[m] - need[m]) / (wanted - needed), own.height()};
}

FittedTabWidget::FittedTabWidget(QWidget* parent) : QTabWidget(parent) {
    setTabBar(new FittedTabBar(this));
}

FittedTabBar* FittedTabWidget::fittedTabBar() const {
    return static_cast<FittedTabBar*>(tabBar());
}

void FittedTabWidget::resizeEvent(QResizeEvent* event) {
    if (event->oldSize().width() != event->size().width()) fittedTabBar()->refit();
    QTabWidget::resizeEvent(event);
}

} // namespace plat
