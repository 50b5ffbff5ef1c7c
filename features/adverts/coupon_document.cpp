/*
 * Builds the discount coupon of a card, shows it in a tool window and prints it.
 * RegisterCouponLinks has to run first, because it makes the window and binds the link style;
 * until then ShowCoupon returns without doing anything. A clicked coupon link then arrives in
 * cardLink, which finds the card by id and passes its position to ShowCoupon. That fills the
 * window's view through BuildCouponDocument, and the print button later hands the document held by
 * the view to PrintCoupon, so what is printed is the coupon last shown.
 */
#include "features/adverts/coupon_document.h"

#include "features/adverts/coupon_window.h"
#include "features/core/guide_shell.h"
#include "features/cards/phone_layout.h"
#include "features/cards/card_list.h"
#include "features/cards/card_markup.h"
#include "features/cards/rv_styles.h"
#include "platform/dialogs.h"
#include "platform/richview_print.h"
#include "platform/richview_view.h"
#include "platform/rtl.h"
#include "towndata/globals.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QToolButton>

using plat::RVData;
using plat::RVTable;
using plat::RVTableCell;
using plat::RVWidth;
using namespace rvs;

// The sizes have to agree with the cells BuildCouponDocument gives these pictures: edges 19 wide,
// top 12 high, bottom 39 high. The width of 321 is the sum of the middle row, 19 + 283 + 19. Any
// number other than 2, 3 or 5 gives the bottom strip.
QImage CouponFramePicture(int number) {
    // Drawn here rather than shipped: a dashed cut line on a warm ground.
    const bool edge = number == 2 || number == 5;
    QImage image(edge ? QSize(19, 40) : QSize(321, number == 3 ? 12 : 39), QImage::Format_RGB32);
    image.fill(QColor(255, 244, 214));
    QPainter p(&image);
    QPen pen(QColor(200, 120, 40), 2, Qt::DashLine);
    p.setPen(pen);
    switch (number) {
    case 2:
    case 5:
        p.drawLine(9, 0, 9, image.height());
        break;
    case 3:
        p.drawLine(0, 6, image.width(), 6);
        break;
    default:
        p.drawLine(0, 8, image.width(), 8);
        p.setPen(QColor(200, 120, 40));
        // The text box covers rows 12 to 38, so the sign stays below the cut line at 8 and ends
        // with the 39 pixel picture.
        p.drawText(QRect(0, 12, image.width(), 27), Qt::AlignCenter, QStringLiteral("✂"));
        break;
    }
    return image;
}

namespace {

// The comment, if there is one, opens the pPhone paragraph and the icon follows on the same line
// with -1; without a comment the icon opens the paragraph itself. A blank number gets no icon, nor
// does a kind other than the two tested here.
void couponPhone(RVData& cell, const TPhone& phone) {
    const bool number = !plat::Trim(phone.Number).isEmpty();
    const int icon = phone.Kind == u"т" ? iPhone : phone.Kind == u"ф" ? iFax : -1;
    if (!phone.Comment.isEmpty()) {
        cell.AddNL(phone.Comment + u' ', sPhoneComment, pPhone);
        if (number && icon >= 0) cell.AddBullet(&DljaKartochki(), icon, 0, -1);
    } else if (number && icon >= 0) {
        cell.AddBullet(&DljaKartochki(), icon, 0, pPhone);
    }
    cell.AddNL(phone.Number + u' ', sPhone, -1);
}

// The length of the linked address line the phone placement counts.
int linkedLength(const TAdr& adr) {
    if (adr.MapId == -1) return 0;
    // The additions stand for the separators couponAddresses writes: 2 for the comma and space, 4
    // for the brackets with their spaces, 3 for the dash with its spaces. A street of 10
    // characters, a number of 2 and an AdrPre of 5 count as 10 + 2 + 2 + 5 + 4 = 23.
    int a = static_cast<int>(adr.Street.size() + adr.Number.size()) + 2;
    if (!adr.AdrPre.isEmpty()) a += static_cast<int>(adr.AdrPre.size()) + 4;
    if (!adr.AdrPost.isEmpty()) a += static_cast<int>(adr.AdrPost.size()) + 3;
    return a;
}

// Each address becomes one row of icon, address and phones. PhoneLayout decides per row whether
// the phones follow the address in a merged cell or stand in the third column, so rows of one
// table can differ.
void couponAddresses(RVData& into, const TMain& card) {
    RVTable* t = into.AddTable(bareTable(0, 3, 400));
    t->BestWidth = RVWidth::Percents(100); // the percentages of the columns are of the coupon's width
    // Keeps the address bullet off the start of the address's underline.
    t->CellPadding = 2;
    for (const auto& ref : card.Addresses) {
        const TAdr& adr = *ref;
        const int row = t->AddRow();
        RVTableCell& iconCell = t->Cells(row, 0);
        RVTableCell& place = t->Cells(row, 1);
        iconCell.AddBullet(&DljaKartochki(), iAddress, 0, pNormal);
        if (!adr.Phones.empty()) iconCell.BestWidth = RVWidth::Percents(2);
        place.VAlign = plat::RVCellVAlign::Middle;
        const QString text = adr.Number.isEmpty() ? adr.Street : adr.Street + QStringLiteral(", ") + adr.Number;
        if (adr.MapId == -1)
            place.AddNL(text, sAddrNoJump, pAddress);
        else
            place.AddNL(text, sAddr, pAddress, adr.MapId);
        if (!adr.AdrPre.isEmpty()) place.AddNL(QStringLiteral(" (") + adr.AdrPre + QStringLiteral(") "), sAddrNoJump, -1);
        if (!adr.AdrPost.isEmpty()) place.AddNL(QStringLiteral(" - ") + adr.AdrPost, sAddrNoJump, -1);
        const TPhoneLayout layout = PhoneLayout(adr.Phones, linkedLength(adr), 37, 45);
        if (layout.Merged) {
            // The address cell takes over the phone column, and its 98 percent fills the row
            // beside the 2 percent of the icon cell.
            t->MergeCells(row, 1, 2, 1);
            place.BestWidth = RVWidth::Percents(98);
            for (const TPhone& phone : adr.Phones)
                couponPhone(place, phone);
        } else {
            iconCell.VAlign = plat::RVCellVAlign::Middle;
            RVTableCell& phones = t->Cells(row, 2);
            // A percentage of 0 sets no preferred width for the phone column.
            if (layout.Column2Percent > 0) phones.BestWidth = RVWidth::Percents(layout.Column2Percent);
            for (const TPhone& phone : adr.Phones)
                couponPhone(phones, phone);
        }
    }
}

} // namespace

// The outer 3 by 3 table is the frame: its top and bottom rows are merged across, and the middle
// row holds left edge, content and right edge. The content goes into the centre cell, and the
// finished frame is moved into root at the end.
void BuildCouponDocument(RVData& root, plat::RVStyle& sheet, const TMain& card, const QString& edition,
                         const QString& townWww) {
    root.Clear();
    auto frame = std::make_unique<RVTable>(3, 3);
    frame->BorderWidth = 0;
    frame->CellHSpacing = 0;
    frame->CellVSpacing = 0;
    frame->CellPadding = 0;
    frame->MergeCells(0, 0, 3, 1);
    frame->Cells(0, 0).BackgroundImage = CouponFramePicture(3);
    frame->Cells(0, 0).BestHeight = 12;
    frame->Cells(1, 0).BestWidth = RVWidth::Pixels(19);
    frame->Cells(1, 0).BackgroundImage = CouponFramePicture(5);
    frame->Cells(1, 2).BestWidth = RVWidth::Pixels(19);
    frame->Cells(1, 2).BackgroundImage = CouponFramePicture(2);
    frame->MergeCells(2, 0, 3, 1);
    frame->Cells(2, 0).BackgroundImage = CouponFramePicture(4);
    frame->Cells(2, 0).BestHeight = 39;

    RVTableCell& middle = frame->Cells(1, 1);
    middle.BestWidth = RVWidth::Pixels(283);
    middle.VAlign = plat::RVCellVAlign::Middle;
    // A card without a discount yields empty discount lines here instead of an error; ShowCoupon
    // turns such cards away beforehand.
    const TDiscont discount = card.Discount.value_or(TDiscont{});
    middle.AddNL(QStringLiteral("Купон на скидку!"), sHeading, pNormal);
    middle.AddNL(discount.Disc, sHeading, pNormal);
    middle.AddNL(discount.Text, sHeading, pNormal);
    if (!card.Header.isEmpty()) middle.AddPicture(card.Logo, card.Id, pBanner, true);
    middle.AddNL(ShownTitle(card.Title), sHeading, pNormal);

    RVTable* body = middle.AddTable(bareTable(1, 1, 200));
    body->BestWidth =
        RVWidth::Percents(100); // else the address and phone columns share the body's least width
    RVTableCell& cell = body->Cells(0, 0);
    cell.Color = plat::clNone;
    if (!card.Memo.isEmpty()) {
        if (UsesTagMarkup(card.Memo))
            RenderHtmlMarkup(card.Memo, cell, sheet);
        else
            RenderEscapeMarkup(card.Memo, cell, sheet);
    }
    if (!card.Www.isEmpty() || !card.Mail.isEmpty()) {
        RVTable* links = cell.AddTable(bareTable(1, 2, 400));
        // Both links share one merged cell, and each bullet opens its own paragraph, so the site
        // and the mail address stand on separate lines.
        links->MergeCells(0, 0, 2, 1);
        RVTableCell& c = links->Cells(0, 0);
        if (!card.Www.isEmpty()) {
            c.AddBullet(&DljaKartochki(), iWww, 0, pWww);
            c.AddNL(card.Www, sUrl, -1, card.Id);
        }
        if (!card.Mail.isEmpty()) {
            c.AddBullet(&DljaKartochki(), iMail, 0, pEmail);
            c.AddNL(card.Mail, sEmail, -1);
        }
    }
    if (!card.Addresses.empty()) couponAddresses(cell, card);
    cell.AddNL(QString(), sSpacer, pNormal);

    middle.AddBreak(1);
    middle.AddNL(QStringLiteral("Экономь вместе с ") + edition + QStringLiteral("! ") + townWww, sHeading, pCenter);
    root.AddTable(std::move(frame));
}

// The pages are formatted twice. The first pass supplies the page count the dialog offers, the
// second lays the coupon out again for the printer as the dialog left it. An empty coupon, a page
// count below 1, a cancelled dialog or a Selection range returns false before anything is printed.
bool PrintCoupon(RVData& coupon, const plat::RVStyle& sheet, QPrinter& printer, QWidget* parent) {
    if (coupon.ItemCount() == 0) return false;
    plat::RVPrint print;
    print.LeftMarginMM = 20;
    print.RightMarginMM = 20;
    print.BottomMarginMM = 20;
    print.TopMarginMM = 25;
    print.AssignSource(coupon, sheet);
    // Formatted before the dialog, so its page range is the coupon's.
    const int pages = print.FormatPages(printer);
    if (pages < 1 || !plat::PrintDialog(printer, 1, pages, parent)) return false;
    if (printer.printRange() == QPrinter::Selection) return false;
    // For QPrinter, 0 to 0 means the whole document, so a range left over from the dialog cannot
    // restrict an all-pages print.
    if (printer.printRange() == QPrinter::AllPages) printer.setFromTo(0, 0);
    printer.setDocName(QApplication::applicationDisplayName());
    print.FormatPages(printer);
    return print.Print(printer);
}

DiscountCoupon::DiscountCoupon(GuideShell& Shell) : shell_(Shell) {}

TfDiscont* DiscountCoupon::window() {
    return window_.data();
}

// The shell must outlive this object once the links are registered, since its router is used here.
// If the main window has already destroyed the coupon window, the QPointer is null and the delete
// does nothing.
DiscountCoupon::~DiscountCoupon() {
    if (registered_) shell_.cardLinks().unregister(*this);
    delete window_.data();
}

// Searches the town's current result, so a link whose card is no longer in it does nothing.
void DiscountCoupon::cardLink(const CardLink& link) {
    if (!link.Town.Base) return;
    const RefArray<TMain>& cards = link.Town.Base->Mains;
    for (size_t i = 0; i < cards.size(); ++i)
        if (cards[i]->Id == link.Tag) {
            ShowCoupon(link.Town, static_cast<int>(i));
            return;
        }
}

void DiscountCoupon::ShowCoupon(TTown& Town, int CardIndex) {
    plat::RichView* view = window_ != nullptr ? window_->RichView1 : nullptr;
    if (view == nullptr || !Town.Base || CardIndex < 0 || CardIndex >= static_cast<int>(Town.Base->Mains.size()))
        return;
    const TMain& card = *Town.Base->Mains[static_cast<size_t>(CardIndex)];
    if (!card.Discount) return;
    window_->setWindowTitle(QStringLiteral("Скидки с ") + EditionTitle);
    // The style has to be set before the document is built, which dereferences it, and the print
    // button does nothing while it is null.
    view->Style = &shell_.cardStyles();
    view->JumpsEnabled = false; // links in the coupon do nothing
    view->Clear();
    BuildCouponDocument(view->Data(), *view->Style, card, EditionTitle,
                        Town.Options ? Town.Options->Www : QString());
    view->Format();
    window_->show();
}

// May be called again: each call takes the link style back from whichever handler holds it, while
// the window and its print connection are made only the first time.
void DiscountCoupon::RegisterCouponLinks() {
    shell_.cardLinks().registerStyle(rvs::sDiscont, *this);
    if (registered_) return;
    registered_ = true;
    window_ = new TfDiscont(shell_.window());
    window_->CentreOn = shell_.window();
    TfDiscont* window = window_.data();
    // The window is also the context object of the connection, so the lambda cannot run after the
    // window it points to is gone.
    QObject::connect(window->sSpeedButton1, &QAbstractButton::clicked, window, [window] {
        plat::RichView* view = window->RichView1;
        if (view == nullptr || view->Style == nullptr) return;
        QPrinter printer(QPrinter::HighResolution);
        PrintCoupon(view->Data(), *view->Style, printer, window);
    });
}
