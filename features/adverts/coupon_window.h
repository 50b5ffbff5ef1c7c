// The discount coupon of a card. The coupon's content and its printing come
// with the printing of cards.
#pragma once

#include <QDialog>
#include <QPointer>

class QToolButton;
namespace plat {
class RichView;
}

class TfDiscont : public QDialog {
    Q_OBJECT

public:
    explicit TfDiscont(QWidget* parent = nullptr);

    plat::RichView* RichView1 = nullptr;
    QToolButton* sSpeedButton1 = nullptr; // "Распечатать"
    QToolButton* sSpeedButton2 = nullptr; // "Закрыть"

    void sSpeedButton2Click();

    // The window a shown coupon is centred over; none: where the window manager puts it.
    QPointer<QWidget> CentreOn;

protected:
    void showEvent(QShowEvent* event) override;
};
