// The window that shows a measured distance: the whole polyline (lSumm) and its
// last segment (lLast). The main window writes the labels; closing the window
// switches the measuring tool off through the main window's measure button.
#pragma once

#include <QDialog>

class QLabel;

class TfMeasureResult : public QDialog {
    Q_OBJECT

public:
    // Attaches its labels to the main window, when there is one.
    explicit TfMeasureResult(QWidget* parent = nullptr);
    ~TfMeasureResult() override;

    QLabel* lSumm = nullptr;
    QLabel* lLast = nullptr;

    // Closing (the frame's button, Escape) ends here.
    void reject() override;
};

inline TfMeasureResult* fMeasureResult = nullptr;
