// The window for the user's comment on a card.
#pragma once

#include <QDialog>

class TfComment : public QDialog {
    Q_OBJECT

public:
    explicit TfComment(QWidget* parent = nullptr) : QDialog(parent) { setObjectName(QStringLiteral("fComment")); }
};

inline TfComment* fComment = nullptr;
