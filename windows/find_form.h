// Street, house and locality search over the map.
#pragma once

#include <QDialog>

class TfFindForm : public QDialog {
    Q_OBJECT

public:
    explicit TfFindForm(QWidget* parent = nullptr) : QDialog(parent) { setObjectName(QStringLiteral("fFindForm")); }
};

inline TfFindForm* fFindForm = nullptr;
