// The rubric form of the user's rubric commands. The program never creates it;
// its creation handler, called on the missing form, does nothing.
#pragma once

#include <QDialog>

class TfTopic : public QDialog {
    Q_OBJECT

public:
    explicit TfTopic(QWidget* parent = nullptr) : QDialog(parent) { setObjectName(QStringLiteral("fTopic")); }

    // Called on a form that may not exist: safe with nullptr.
    static void FormCreate(TfTopic* form) { (void)form; }
};
