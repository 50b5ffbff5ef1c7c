// The window for the user's comment on a card: at most CommentMaxLength characters.
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TfComment : public QDialog {
    Q_OBJECT

public:
    static constexpr int CommentMaxLength = 400;

    explicit TfComment(QWidget* parent = nullptr);

    QPlainTextEdit* sMemo1 = nullptr;
    QLabel* MemoCount = nullptr;
    QPushButton* sBitBtn1 = nullptr;
    QPushButton* sBitBtn2 = nullptr;

    void sMemo1Change();
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool cutting_ = false;
};
