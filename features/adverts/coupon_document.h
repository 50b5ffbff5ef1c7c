// The discount coupon of a card: its document in a decorative frame, and its
// printing.
#pragma once

#include "features/cards/card_link_router.h"
#include "platform/richview_document.h"
#include "platform/richview_style.h"
#include "towndata/model.h"

#include <QImage>
#include <QPointer>
#include <QPrinter>

#include <memory>

class GuideShell;
class QWidget;
class TfDiscont;

// The frame pictures 2 (right edge), 3 (top), 4 (bottom) and 5 (left edge).
QImage CouponFramePicture(int number);

// Fills root (cleared first) with the coupon of card, in the shared card sheet.
void BuildCouponDocument(plat::RVData& root, plat::RVStyle& sheet, const TMain& card, const QString& edition,
                         const QString& townWww);

// Formats the coupon, then asks the print dialog for pages 1 to the page count
// and prints the choice. False when nothing was printed.
bool PrintCoupon(plat::RVData& coupon, const plat::RVStyle& sheet, QPrinter& printer, QWidget* parent);

// The coupon window of the card list's coupon link.
class DiscountCoupon : public CardLinkHandler {
public:
    explicit DiscountCoupon(GuideShell& Shell);
    // Unbinds the card list's coupon link it bound.
    ~DiscountCoupon() override;
    DiscountCoupon(const DiscountCoupon&) = delete;
    DiscountCoupon& operator=(const DiscountCoupon&) = delete;

    // The coupon of the card at CardIndex of the town's result in the coupon
    // window, which is then shown; nothing for a card without a discount, or
    // before the window is made.
    void ShowCoupon(TTown& Town, int CardIndex);
    // The coupon link (sDiscont) of the card whose id is the link's tag.
    void cardLink(const CardLink& link) override;
    // Makes the coupon window (once), binds the card list's coupon link and the
    // window's print button.
    void RegisterCouponLinks();
    // nullptr until RegisterCouponLinks.
    TfDiscont* window();

private:
    GuideShell& shell_;
    // A tool window of the main window, which keeps it above itself; it goes with
    // this object or with the main window, whichever goes first.
    QPointer<TfDiscont> window_;
    bool registered_ = false;
};
