/*
 * Asks the user for a comment and keeps its length within CommentMaxLength. Every change of the
 * text runs sMemo1Change, which cuts the excess from the end and then refreshes the count of
 * characters left. FormShow takes the count afresh each time the window appears. The buttons only
 * accept or reject the dialog; the text stays in sMemo1 either way.
 */
#include "features/userdata/comment_window.h"

#include "platform/dialogs.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include <algorithm>

TfComment::TfComment(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fComment"));
    setWindowTitle(QStringLiteral("Комментарий"));
    setWindowFlags(plat::kCloseOnlyDialog);
    auto* v = new QVBoxLayout(this);
    sMemo1 = new QPlainTextEdit(this);
    sMemo1->setObjectName(QStringLiteral("sMemo1"));
    // A comment is plain prose: Tab moves on to the buttons.
    sMemo1->setTabChangesFocus(true);
    v->addWidget(sMemo1, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Осталось символов:"), this));
    MemoCount = new QLabel(QString::number(CommentMaxLength), this);
    MemoCount->setObjectName(QStringLiteral("MemoCount"));
    row->addWidget(MemoCount);
    row->addStretch(1);
    sBitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    sBitBtn1->setObjectName(QStringLiteral("sBitBtn1"));
    sBitBtn2 = new QPushButton(QStringLiteral("Отмена"), this);
    sBitBtn2->setObjectName(QStringLiteral("sBitBtn2"));
    row->addWidget(sBitBtn1);
    row->addWidget(sBitBtn2);
    v->addLayout(row);
    connect(sBitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(sBitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(sMemo1, &QPlainTextEdit::textChanged, this, [this] { sMemo1Change(); });
    resize(360, 220);
}

void TfComment::sMemo1Change() {
    // Removing the excess below emits textChanged again. The flag stops that nested call, so the
    // count is written once, by the outer call, from the text already cut.
    if (cutting_) return;
    const QString text = sMemo1->toPlainText();
    if (text.size() > CommentMaxLength) {
        // Never half of a surrogate pair at the boundary.
        int keep = CommentMaxLength;
        // With a limit of 400, a high surrogate at index 399 makes keep 399, and the label then
        // shows 1.
        if (text.at(keep - 1).isHighSurrogate()) --keep;
        cutting_ = true;
        QTextCursor cursor = sMemo1->textCursor();
        // The caret is held within what remains: 450 becomes 400, while a caret at 10 stays at 10.
        const int caret = std::min(cursor.position(), keep);
        cursor.setPosition(keep);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        cursor.setPosition(caret);
        sMemo1->setTextCursor(cursor);
        cutting_ = false;
    }
    MemoCount->setText(QString::number(CommentMaxLength - sMemo1->toPlainText().size()));
}

void TfComment::FormShow() {
    MemoCount->setText(QString::number(CommentMaxLength - sMemo1->toPlainText().size()));
}

void TfComment::showEvent(QShowEvent* event) {
    FormShow();
    // Centred over the window that asked.
    if (QWidget* owner = parentWidget(); owner != nullptr) move(owner->window()->geometry().center() - rect().center());
    QDialog::showEvent(event);
}
