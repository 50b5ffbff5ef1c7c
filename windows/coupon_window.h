// The discount coupon of a card.
#pragma once

#include <QDialog>

class TfDiscont : public QDialog {
    Q_OBJECT

public:
    explicit TfDiscont(QWidget* parent = nullptr) : QDialog(parent) { setObjectName(QStringLiteral("fDiscont")); }
};

inline TfDiscont* fDiscont = nullptr;
