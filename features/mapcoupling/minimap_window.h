// The overview mini-map window of the current town: a small tool window whose
// overview follows the town map linked to it. Its opacity and its placement
// are best effort where the window system decides them (Wayland).
#pragma once

#include <QWidget>

class GuideShell;
class TSmallPreView;

class TfMinimap : public QWidget {
    Q_OBJECT

public:
    // Placed by the shell's window; closing it tells the shell.
    explicit TfMinimap(GuideShell& Shell, QWidget* parent = nullptr);
    ~TfMinimap() override;

    TSmallPreView* SmallPreView = nullptr;

    void FormCreate();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    GuideShell& shell_;
};
