// A tab widget for a panel of fixed width whose tabs always show their
// captions whole: each visible tab is at least as wide as its caption needs,
// and the room the captions leave brings the tabs towards a preferred width.
// Where the captions need more than the room, the bar's font gets smaller, down
// to four fifths of its size. The captions never elide; a caption that changes
// (a result count) lays the tabs out again.
#pragma once

#include <QTabBar>
#include <QTabWidget>

namespace plat {

class FittedTabBar : public QTabBar {
public:
    explicit FittedTabBar(QWidget* parent = nullptr);
    // 0: every tab as wide as its caption.
    void setPreferredTabWidth(int width);
    int preferredTabWidth() const { return preferred_; }
    // Lays the tabs out again for a new room.
    void refit();

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
    void tabLayoutChange() override;

private:
    int room() const;
    int neededWidth() const;
    void fitFont();
    int preferred_ = 0;
    bool fitting_ = false;
};

class FittedTabWidget : public QTabWidget {
public:
    explicit FittedTabWidget(QWidget* parent = nullptr);
    FittedTabBar* fittedTabBar() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace plat
