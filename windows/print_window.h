// Card and map printing.
#pragma once

#include <QDialog>

class TfPrint : public QDialog {
    Q_OBJECT

public:
    explicit TfPrint(QWidget* parent = nullptr) : QDialog(parent) { setObjectName(QStringLiteral("fPrint")); }
};

// Stays null until assigned; constructing a TfPrint does not set it.
inline TfPrint* fPrint = nullptr;
