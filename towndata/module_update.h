// The module update check and download (events, TV programme, real estate).
#pragma once

#include <QDialog>

class TfUpdate : public QDialog {
    Q_OBJECT

public:
    explicit TfUpdate(QWidget* parent = nullptr) : QDialog(parent) { setObjectName(QStringLiteral("fUpdate")); }
};

inline TfUpdate* fUpdate = nullptr;
