// The window that shows a measured distance: the whole polyline (lSumm) and its
// last segment (lLast). The main window writes the labels; closing the window
// switches the measuring tool off through the shell.
#pragma once

#include <QDialog>

class GuideShell;
class QLabel;

class TfMeasureResult : public QDialog {
    Q_OBJECT

public:
    explicit TfMeasureResult(GuideShell& Shell, QWidget* parent = nullptr);
    ~TfMeasureResult() override;

    QLabel* lSumm = nullptr;
    QLabel* lLast = nullptr;

    // Closing (the frame's button, Escape) ends here.
    void reject() override;

private:
    GuideShell& shell_;
};
