/*
 * Builds the printed document as rich text, without any window of its own. BuildPrintHeader writes
 * the title line with the sheet from InitPrintHeaderStyle, and BuildPrintBody appends the scaled
 * map picture and one table with a row per expanded card. PrintCardWriter fills those rows, asking
 * SiteMailLayout and PhoneLayout how texts of a given length share the columns. The small
 * functions at the top turn check boxes, view sizes and options into the values this needs.
 * Expansion state is read from the cards and not changed here.
 */
#include "features/printing/print_document.h"

#include "features/cards/card_list.h"
#include "features/cards/card_markup.h"
#include "features/cards/phone_layout.h"
#include "features/cards/rv_styles.h"
#include "platform/rtl.h"

#include <algorithm>
#include <cmath>

using plat::RVData;
using plat::RVTable;
using plat::RVTableCell;
using plat::RVWidth;
using namespace rvs;

// The pair is tested first because either single test would also match it. printsMap and
// printsDirectory undo the mapping, so the boxes survive a round trip: both ticked gives
// MapAndDirectory, for which both return true.
PrintKind PrintKindOf(bool map, bool directory) {
    if (map && directory) return PrintKind::MapAndDirectory;
    if (directory) return PrintKind::Directory;
    if (map) return PrintKind::MapFragment;
    return PrintKind::Nothing;
}

// The narrower the view, the larger the zoom: 653 units wide gives 200, 1306 gives 653 / 1306 *
// 100 * 2 = 100.
int PrintMapZoom(double viewWidth) {
    // Written as a negated comparison so that NaN is caught together with zero and negative
    // widths.
    if (!(viewWidth > 0) || !std::isfinite(viewWidth)) return 1;
    // Evaluated in this order on purpose: 653 / 653 * 200 is exactly 200.
    const double zoom = std::trunc(653.0 / viewWidth * 100.0 * 2.0);
    // A very small width gives a quotient beyond the range of int, so it is capped before the
    // cast. Very wide views truncate to 0 and are raised to 1.
    return zoom < 1 ? 1 : static_cast<int>(std::min(zoom, 1.0e6));
}

// With yWind 10 and a view 100 wide and 60 high, the bottom is 70 for the view and 10 + 141 = 151
// for a whole sheet.
double PrintMapBottom(double yWind, double viewWidth, double viewHeight, bool wholeSheet) {
    return wholeSheet ? yWind + viewWidth * 1.41 : yWind + viewHeight;
}

// Gives two cells only when both texts exist and hold at most 41 characters together; otherwise
// the default merged layout is returned. The longer text's share grows by half a percent per
// character of difference, from 52. Lengths 20 and 10 give 10 / 100 * 50 + 52 = 57 percent to the
// site. Equal lengths leave SiteWider false, so the mail cell gets the 52.
TSiteMailLayout SiteMailLayout(const QString& site, const QString& mail) {
    TSiteMailLayout layout;
    if (site.isEmpty() || mail.isEmpty() || site.size() + mail.size() > 41) return layout;
    layout.Merged = false;
    layout.SiteWider = site.size() > mail.size();
    const double difference = std::abs(static_cast<double>(site.size() - mail.size()));
    // Ties go to the even number, as the original rounding did.
    layout.BestPercent = static_cast<int>(std::nearbyint(difference / 100.0 * 50.0 + 52.0));
    return layout;
}

QString PrintTitle(const QString& edition, const TOptions& options) {
    QString title = QStringLiteral("Электронный справочник организаций и карта города ") + edition + u' ' +
                    options.Name;
    // A code of nothing but blanks counts as missing. The trimming serves this test alone; the
    // title takes the code as stored.
    if (!plat::Trim(options.PhoneKode).isEmpty())
        title += QStringLiteral(" [телефонный код: ") + options.PhoneKode + u']';
    return title + QStringLiteral(" за ") + options.Period;
}

// Both lists are emptied first, so a second call gives the same sheet. The order of the names is a
// contract: callers address styles by index. BuildPrintHeader uses text style 1 and paragraph
// style 1, and the page footer uses text style 0.
void InitPrintHeaderStyle(plat::RVStyle& sheet) {
    sheet.TextStyles.clear();
    sheet.ParaStyles.clear();
    for (const char* name : {"Normal text", "Heading", "Subheading", "Keywords", "Jump 1", "Jump 2"}) {
        plat::RVTextStyle style;
        style.StyleName = QString::fromLatin1(name);
        style.FontName = QStringLiteral("Arial");
        sheet.TextStyles.push_back(style);
    }
    sheet.TextStyles[1].Bold = true;
    sheet.TextStyles[1].Color = plat::clBlack;
    sheet.TextStyles[2].Italic = true;
    sheet.TextStyles[3].Color = plat::clMaroon;
    sheet.TextStyles[4].Color = plat::clGreen;
    sheet.TextStyles[4].Underline = true;
    sheet.TextStyles[5].Color = plat::clGreen;
    sheet.TextStyles[5].Underline = true;
    plat::RVParaStyle normal;
    normal.StyleName = QStringLiteral("Paragraph Style");
    plat::RVParaStyle centred;
    centred.StyleName = QStringLiteral("Centered");
    centred.Alignment = plat::RVAlignment::Center;
    centred.LeftIndent = centred.RightIndent = 5;
    sheet.ParaStyles = {normal, centred};
}

// Clearing first lets the same header be filled again for each new document. The two ones select
// "Heading" and "Centered" from InitPrintHeaderStyle.
void BuildPrintHeader(RVData& header, const QString& title) {
    header.Clear();
    header.AddNL(title, 1, 1);
    header.AddBreak(2);
}

// Uses the same Expanded test as the loop in BuildPrintBody, so the total given to progress
// matches the rows written. Entries are dereferenced unchecked and must not be null.
int CountExpanded(const RefArray<TMain>& mains) {
    return static_cast<int>(std::count_if(mains.begin(), mains.end(), [](const auto& m) { return m->Expanded; }));
}

namespace {

// Room between the card's frame and its site and e-mail, as its heading keeps.
constexpr int kSiteInset = 3;

// Turns one card into one row of the list table: logo and title, then the user's comment, then a
// nested body table with memo, topics, links and addresses. A paragraph number of -1 in its calls
// continues the current line, while a style number starts a new paragraph.
class PrintCardWriter {
public:
    PrintCardWriter(plat::RVStyle& sheet, bool cardFrame) : sheet_(sheet), frame_(cardFrame) {}

    void card(RVTable& list, const TMain& card) {
        RVTableCell& cell = list.Cells(list.AddRow(), 0);
        cell.Clear();
        cell.Color = plat::clNone;
        cell.BestHeight = 19;
        // The logo needs both a header text and a picture; either one alone prints nothing here.
        if (!card.Header.isEmpty() && !card.Logo.isNull()) cell.AddPicture(card.Logo, card.Id, pBanner, true);
        cell.AddNL(ShownTitle(card.Title), sHeading, pHeading, card.Id);

        const bool memo = !card.Memo.isEmpty();
        // The body is built detached and handed to the cell at the very end. The comment table is
        // added to the cell meanwhile, so it prints above the body.
        auto body = bareTable(memo ? 2 : 1, 1, kCardBodyTable);
        if (memo) {
            if (UsesTagMarkup(card.Memo))
                RenderHtmlMarkup(card.Memo, body->Cells(0, 0), sheet_);
            else
                RenderEscapeMarkup(card.Memo, body->Cells(0, 0), sheet_);
        }
        // With a memo this is row 1, below the memo in row 0; without one it is row 0. The
        // reference points into the body, so it must not be used after the body is moved into the
        // cell.
        RVTableCell& last = body->Cells(body->RowCount() - 1, 0);
        for (qsizetype i = 0; i < card.TopicNames.size(); ++i) {
            // The first topic opens the paragraph and the others follow on the same line, parted
            // by two spaces.
            last.AddNL(card.TopicNames[i], sTopics, i == 0 ? pTopics : -1);
            last.AddNL(QStringLiteral("  "), sTopics, -1);
        }
        if (!card.Www.isEmpty() || !card.Mail.isEmpty()) siteMail(last, card);
        if (!card.Addresses.empty()) addresses(last, card);
        if (!card.UserComment.isEmpty()) {
            RVTable* t = cell.AddTable(bareTable(1, 1, kCardCommentTable));
            RVTableCell& c = t->Cells(0, 0);
            c.AddNL(QStringLiteral("Коментарий: "), sComment, pJustify);
            c.AddTextNL(card.UserComment, sComment, -1, pJustify);
        }
        // The borders and width have to be set before the move below, which leaves this pointer
        // empty.
        body->BorderWidth = frame_ ? 1 : 0;
        body->BestWidth = RVWidth::Percents(100);
        body->CellBorderWidth = 0;
        cell.AddTable(std::move(body));
    }

private:
    static void siteMail(RVData& into, const TMain& card) {
        RVTable* t = into.AddTable(bareTable(1, 2, kCardLinksTable));
        t->BestWidth = RVWidth::Percents(100);
        // Printed without the icon that leads it on screen, the site would start on the card's frame.
        t->CellPadding = kSiteInset;
        const TSiteMailLayout layout = SiteMailLayout(card.Www, card.Mail);
        // The default layout also covers a missing site or mail, hence the two tests inside. Past
        // this branch both texts are known to be present.
        if (layout.Merged) {
            t->MergeCells(0, 0, 2, 1);
            RVTableCell& c = t->Cells(0, 0);
            if (!card.Www.isEmpty()) c.AddNL(card.Www, sUrl, pWww, card.Id);
            if (!card.Mail.isEmpty()) c.AddNL(card.Mail, sEmail, pEmail);
            return;
        }
        t->Cells(0, 0).AddNL(card.Www, sUrl, pWww, card.Id);
        t->Cells(0, 1).AddNL(card.Mail, sEmail, pEmail);
        // The longer text's cell alone gets a width; the other is left to the table's layout.
        t->Cells(0, layout.SiteWider ? 0 : 1).BestWidth = RVWidth::Percents(layout.BestPercent);
    }

    // One row per address in three columns: a 2 percent indent, the address, the phones. The
    // address is written first, because its length in characters decides whether the phones get
    // their own column.
    static void addresses(RVData& into, const TMain& card) {
        // Full width, so the column percentages mean the card's width.
        RVTable* t = into.AddTable(bareTable(0, 3, kCardLinksTable));
        t->BestWidth = RVWidth::Percents(100);
        for (const auto& adrRef : card.Addresses) {
            const TAdr& adr = *adrRef;
            const int row = t->AddRow();
            for (int col = 0; col < 3; ++col) {
                t->Cells(row, col).Clear();
                t->Cells(row, col).Color = plat::clNone;
            }
            t->Cells(row, 0).BestWidth = RVWidth::Percents(2);
            RVTableCell& place = t->Cells(row, 1);
            int length = 0;
            // The label is empty by default, and without the first test an address with an empty
            // street would match it.
            if (!PrintTownLabel.isEmpty() && adr.Street == PrintTownLabel) {
                place.AddNL(adr.Street, sAddrNoJump, pAddress, adr.MapId);
                length = static_cast<int>(adr.Street.size());
            } else {
                const QString text = adr.Street + QStringLiteral(", ") + adr.Number;
                if (adr.MapId == -1)
                    place.AddNL(text, sAddrNoJump, pAddress, -1);
                else
                    place.AddNL(text, sAddr, pAddress, adr.MapId);
                length = static_cast<int>(text.size());
                // Additions before and after the number print only for addresses whose MapId is
                // not -1, and they count towards the length. "Mira" and "5" make "Mira, 5", 7
                // characters; an AdrPre of "2" adds " (2) ", 5 more, so PhoneLayout gets 12.
                if (adr.MapId != -1) {
                    if (!adr.AdrPre.isEmpty()) {
                        const QString pre = QStringLiteral(" (") + adr.AdrPre + QStringLiteral(") ");
                        place.AddNL(pre, sAddrNoJump, -1);
                        length += static_cast<int>(pre.size());
                    }
                    if (!adr.AdrPost.isEmpty()) {
                        const QString post = QStringLiteral(" - ") + adr.AdrPost;
                        place.AddNL(post, sAddrNoJump, -1);
                        length += static_cast<int>(post.size());
                    }
                }
            }
            const TPhoneLayout layout = PhoneLayout(adr.Phones, length);
            if (layout.Merged) {
                // Columns 1 and 2 become one, and 98 is what the 2 percent indent leaves. The
                // phones then go into the same cell below the address.
                t->MergeCells(row, 1, 2, 1);
                place.BestWidth = RVWidth::Percents(98);
                for (const TPhone& phone : adr.Phones)
                    phoneLine(place, phone);
            } else {
                RVTableCell& phones = t->Cells(row, 2);
                if (layout.Column2Percent > 0) phones.BestWidth = RVWidth::Percents(layout.Column2Percent);
                for (const TPhone& phone : adr.Phones)
                    phoneLine(phones, phone);
            }
        }
    }

    // The first part written opens the paragraph, and para then turns to -1 so the rest stays on
    // that line. A phone with neither comment nor known kind opens it with the number itself.
    static void phoneLine(RVData& cell, const TPhone& phone) {
        int para = pPhone;
        if (!phone.Comment.isEmpty()) {
            cell.AddNL(phone.Comment + u' ', sPhoneComment, para);
            para = -1;
        }
        if (phone.Kind == u"т" || phone.Kind == u"ф") {
            cell.AddNL(phone.Kind == u"т" ? QStringLiteral("т. ") : QStringLiteral("ф. "), sPhoneComment, para);
            para = -1;
        }
        cell.AddNL(phone.Number + u' ', sPhone, para);
    }

    plat::RVStyle& sheet_;
    bool frame_;
};

} // namespace

bool BuildPrintBody(RVData& body, plat::RVStyle& sheet, const RefArray<TMain>& mains, PrintKind kind,
                    const QImage& map, bool cardFrame,
                    const std::function<bool(int done, int total)>& progress) {
    // The size tests also keep the division below from having a zero width.
    if (printsMap(kind) && !map.isNull() && map.width() > 0 && map.height() > 0) {
        // The picture is fitted to 650 across with its proportions kept: 1300 x 900 becomes 650 x
        // 450. A very flat picture could round to 0, so the height is held at 1 or more.
        const int height = static_cast<int>(std::lround(static_cast<double>(map.height()) * 650.0 / map.width()));
        body.AddPicture(map, 0, pHeading, false, 650, std::max(height, 1));
        body.AddNL(QString(), sNormal, pNormal);
    }
    const int total = CountExpanded(mains);
    // No cards to print is a success, not a stop, so the map alone still gives true.
    if (!printsDirectory(kind) || total == 0) return true;
    auto list = std::make_unique<RVTable>(0, 1);
    list->Tag = kCardRowsTable;
    list->HRuleWidth = 1;
    list->HRuleColor = plat::clGray;
    list->BorderWidth = 1;
    list->BorderColor = plat::clGray;
    list->CellBorderWidth = 0;
    list->CellHSpacing = 0;
    list->CellVSpacing = 1;
    list->CellPadding = 0;
    // The whole print area: at 280 pixels the address and phone columns wrap into slivers.
    list->BestWidth = RVWidth::Percents(100);
    PrintCardWriter writer(sheet, cardFrame);
    // Often enough for a progress window to move, seldom enough to cost nothing beside the cards.
    constexpr int kCardsPerStep = 25;
    int done = 0;
    for (const auto& card : mains) {
        if (!card->Expanded) continue;
        // Asked before cards 0, 25, 50 and so on. Returning here drops the unfinished table with
        // its unique_ptr, while a map picture already added stays in the body.
        if (progress && done % kCardsPerStep == 0 && !progress(done, total)) return false;
        writer.card(*list, *card);
        ++done;
    }
    if (list->RowCount() > 0) body.AddTable(std::move(list));
    // The closing report has done equal to total. A false answer here is passed on too, though the
    // table is already in the body.
    return !progress || progress(done, total);
}
