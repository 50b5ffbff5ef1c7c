// The print preview of the directory.
#pragma once

#include <QDialog>

class TfPrintSpravPreview : public QDialog {
    Q_OBJECT

public:
    explicit TfPrintSpravPreview(QWidget* parent = nullptr) : QDialog(parent) { setObjectName(QStringLiteral("fPrintSpravPreview")); }
};

inline TfPrintSpravPreview* fPrintSpravPreview = nullptr;
