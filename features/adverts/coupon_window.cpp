/*
 * Lays out the coupon dialog, a rich text view above a row with the print and close buttons.
 * Closing is handled here, while the print button is left for the window's creator to connect.
 */
#include "features/adverts/coupon_window.h"

#include "platform/richview_view.h"

#include <QBoxLayout>
#include <QShowEvent>
#include <QToolButton>

TfDiscont::TfDiscont(QWidget* parent) : QDialog(parent, Qt::Tool) {
    setObjectName(QStringLiteral("fDiscont"));
    setWindowTitle(QStringLiteral("Скидки Тарвин"));
    auto* v = new QVBoxLayout(this);
    RichView1 = new plat::RichView(this);
    RichView1->setObjectName(QStringLiteral("RichView1"));
    v->addWidget(RichView1, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    sSpeedButton1 = new QToolButton(this);
    sSpeedButton1->setObjectName(QStringLiteral("sSpeedButton1"));
    sSpeedButton1->setText(QStringLiteral("Распечатать"));
    sSpeedButton2 = new QToolButton(this);
    sSpeedButton2->setObjectName(QStringLiteral("sSpeedButton2"));
    sSpeedButton2->setText(QStringLiteral("Закрыть"));
    row->addWidget(sSpeedButton1);
    row->addWidget(sSpeedButton2);
    v->addLayout(row);
    connect(sSpeedButton2, &QToolButton::clicked, this, [this] { sSpeedButton2Click(); });
    resize(420, 360);
}

void TfDiscont::showEvent(QShowEvent* event) {
    // With the other window centred at (600, 400), a 420 by 360 dialog has its own centre at (209,
    // 179) and moves to (391, 221).
    if (CentreOn != nullptr) move(CentreOn->geometry().center() - rect().center());
    QDialog::showEvent(event);
}

void TfDiscont::sSpeedButton2Click() {
    // The dialog is hidden rather than destroyed, so the next coupon can reuse it.
    close();
}
