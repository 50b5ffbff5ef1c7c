// The events and TV-programme browser.
#pragma once

#include <QDialog>

class TfAfisha : public QDialog {
    Q_OBJECT

public:
    explicit TfAfisha(QWidget* parent = nullptr) : QDialog(parent) { setObjectName(QStringLiteral("fAfisha")); }
};

inline TfAfisha* fAfisha = nullptr;
