// The settings dialog.
#pragma once

#include <QDialog>

class TfOptions : public QDialog {
    Q_OBJECT

public:
    explicit TfOptions(QWidget* parent = nullptr) : QDialog(parent) { setObjectName(QStringLiteral("fOptions")); }
};

inline TfOptions* fOptions = nullptr;
