// The window that shows a measured distance.
#pragma once

#include <QDialog>

class TfMeasureResult : public QDialog {
    Q_OBJECT

public:
    explicit TfMeasureResult(QWidget* parent = nullptr) : QDialog(parent) { setObjectName(QStringLiteral("fMeasureResult")); }
};

inline TfMeasureResult* fMeasureResult = nullptr;
