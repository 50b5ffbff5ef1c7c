// The overview mini-map window of the current town: a small tool window whose
// overview follows the town map linked to it. Its opacity and its placement
// are best effort where the window system decides them (Wayland).
#pragma once

#include <QWidget>

class TSmallPreView;

class TfMinimap : public QWidget {
    Q_OBJECT

public:
    explicit TfMinimap(QWidget* parent = nullptr);
    ~TfMinimap() override;

    TSmallPreView* SmallPreView = nullptr;

    void FormCreate();

protected:
    void closeEvent(QCloseEvent* event) override;
};

inline TfMinimap* fMinimap = nullptr;
