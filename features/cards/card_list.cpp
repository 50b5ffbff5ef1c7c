/*
 * Writes the document of a town's card result and makes the web and mail addresses its links open.
 * BuildCardListDocument adds an age warning when due and the header, then either the card rows
 * through CardListWriter or the messages of the given mode. The tables are nested and tagged:
 * rows, then body or comment, then links. CardRowCell climbs by those tags from an inner cell to
 * the card's row, so a change of nesting or tag in the writer has to be matched there.
 */
#include "features/cards/card_list.h"

#include "features/cards/card_markup.h"
#include "features/cards/rv_styles.h"
#include "features/cards/work_times.h"
#include "map/cartorix.h"
#include "platform/richview_view.h"
#include "platform/shell.h"
#include "towndata/data_module.h"
#include "towndata/globals.h"
#include "towndata/world.h"

#include <QAction>
#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QMenu>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTabWidget>
#include <QUrl>

using plat::RVData;
using plat::RVTable;
using plat::RVTableCell;
using namespace rvs;

// Border, spacing and padding are all zeroed, so nested tables add no gaps of their own; callers
// set what they need afterwards.
std::unique_ptr<RVTable> bareTable(int rows, int cols, int tag) {
    auto t = std::make_unique<RVTable>(rows, cols);
    t->Tag = tag;
    t->BorderWidth = 0;
    t->CellBorderWidth = 0;
    t->CellHSpacing = 0;
    t->CellVSpacing = 0;
    t->CellPadding = 0;
    return t;
}

namespace {

// The whole kind string must match. An unknown or empty kind gives -1, which phoneLine takes as no
// icon.
int phoneIcon(const QString& kind) {
    static const std::pair<const char*, int> kIcons[] = {{"т", iPhone}, {"ф", iFax},     {"м", iMobile}, {"i", iInfo},
                                                         {"s", iService}, {"@", iMail}, {"w", iWww}};
    for (const auto& [k, icon] : kIcons)
        if (kind == QString::fromUtf8(k)) return icon;
    return -1;
}

// About a screen of card rows comes with the document; the view builds the
// others as it reaches them, so a result of thousands of cards costs what is shown.
constexpr int kRowsBuiltAtOnce = 16;

// Holds what its rows need by value (the cards shared): deferred rows are built
// after BuildCardListDocument has returned, while the cards' own state (expanded,
// a week table shown) is read as it is when the row is built.
class CardListWriter {
public:
    // Options is dereferenced without a check and must be set. The style sheet and icon list are
    // kept as pointers, so they must live as long as rows can still be built.
    explicit CardListWriter(const TCardListContext& c)
        : cc_(c.Options->CC), cc2_(c.Options->CC2), cev_(c.Options->CEv), co_(c.Options->CO),
          cm_(c.Options->CM), discont_(c.Options->Discont), idTown_(c.IdTown), sheet_(c.Sheet),
          icons_(c.Icons), now_(c.Now) {}

    // Takes the writer as a shared pointer because the row callback holds a copy of it, which
    // keeps the writer alive for rows built later.
    static void writeList(RVData& root, const std::shared_ptr<CardListWriter>& w,
                          const RefArray<TMain>& mains) {
        RVTable* list = root.AddTable(std::make_unique<RVTable>(0, 1));
        list->Tag = kCardRowsTable;
        list->BorderWidth = 1;
        list->BorderColor = plat::clGray;
        list->CellBorderWidth = 0;
        list->CellHSpacing = 0;
        list->CellVSpacing = 1;
        list->CellPadding = 0;
        // Each shown card keeps its position in the full result, which picks its colour. With
        // cards 0, 1 and 2 and card 1 hidden, both remaining rows are even and get cc2_.
        for (size_t i = 0; i < mains.size(); ++i)
            if (mains[i]->Visible) w->shown_.emplace_back(i, mains[i]);
        list->DeferRows(static_cast<int>(w->shown_.size()), [w](RVTable& t, int index) { w->row(t, index); });
        list->BuildRows(kRowsBuiltAtOnce);
    }

private:
    // The row of the index-th shown card; the colours alternate over all cards of the result.
    void row(RVTable& list, int index) {
        const auto& [i, shared] = shown_[static_cast<size_t>(index)];
        const TMain& card = *shared;
        RVTableCell& cell = list.Cells(list.AddRow(), 0);
        cell.Color = i % 2 == 1 ? cc_ : cc2_;
        cell.BestHeight = 19;
        cell.BestWidth = plat::RVWidth::Percents(90);
        cell.VAlign = plat::RVCellVAlign::Middle;
        if (!card.Header.isEmpty()) cell.AddPicture(card.Logo, card.Id, pBanner, true);
        // A collapsed card shows its title line only when TitleRow is set; an expanded one always
        // has it, followed by the user's comment and the body.
        if (!card.Expanded) {
            if (card.TitleRow) titleLine(cell, card);
        } else {
            titleLine(cell, card);
            if (!card.UserComment.isEmpty()) commentTable(cell, card);
            bodyTable(cell, card);
        }
    }

    void titleLine(RVData& cell, const TMain& card) {
        // The empty item opens the heading paragraph, so that the icons and the title can follow
        // on one line with -1, however many icons there are.
        cell.AddNL(QString(), sHeading, pHeading, card.Id);
        if (!card.Memo.isEmpty()) cell.AddBullet(icons_, iMemo, card.Id, -1);
        if (!card.FileName.isEmpty()) cell.AddBullet(icons_, iArticle, card.Id, -1);
        if (card.HasUserComment) cell.AddBullet(icons_, iComment, card.Id, -1);
        cell.AddNL(ShownTitle(card.Title), sHeading, -1, card.Id);
    }

    void commentTable(RVData& cell, const TMain& card) {
        RVTable* t = cell.AddTable(bareTable(1, 1, kCardCommentTable));
        t->BestWidth = plat::RVWidth::Percents(100); // the card's whole width, whatever its text
        RVTableCell& c = t->Cells(0, 0);
        c.Color = cev_;
        c.AddNL(QStringLiteral("Комментарий: "), sComment, pJustify);
        // The first line of the comment continues after the label, and further lines start
        // justified paragraphs of their own.
        c.AddTextNL(card.UserComment, sComment, -1, pJustify);
    }

    // With a memo the body has two rows, memo first; without one it has a single row. Everything
    // else goes into the last row, which is why the links cell is found from the row count.
    void bodyTable(RVData& cell, const TMain& card) {
        const bool memo = !card.Memo.isEmpty();
        RVTable* body = cell.AddTable(bareTable(memo ? 2 : 1, 1, kCardBodyTable));
        body->BestWidth = plat::RVWidth::Percents(100);
        for (int r = 0; r < body->RowCount(); ++r)
            body->Cells(r, 0).Color = cm_;
        if (memo) {
            if (UsesTagMarkup(card.Memo))
                RenderHtmlMarkup(card.Memo, body->Cells(0, 0), *sheet_);
            else
                RenderEscapeMarkup(card.Memo, body->Cells(0, 0), *sheet_);
        }
        RVTableCell& links = body->Cells(body->RowCount() - 1, 0);
        if (!card.FileName.isEmpty()) {
            // The report label needs a card without a memo and a lower-case ".pdf" in the file
            // name; a name ending in ".PDF" gets the article label.
            const bool pdf = !memo && card.FileName.contains(QLatin1String(".pdf"));
            links.AddNL(pdf ? QStringLiteral("Показать отчет ") + PdfReportName + QStringLiteral(" (.pdf)")
                            : QStringLiteral("Показать статью"),
                        sArticle, pCenter, card.Id);
        }
        for (qsizetype i = 0; i < card.TopicNames.size(); ++i) {
            // Only the first topic starts a paragraph; the others run on after it, separated by
            // two spaces.
            links.AddNL(card.TopicNames[i], sTopics, i == 0 ? pTopics : -1);
            links.AddNL(QStringLiteral("  "), sNormal, -1);
        }
        // The link needs the option at 1 and a discount whose id is not -1. Its tag is the card
        // id, by which DiscountCoupon::cardLink finds the card again.
        if (discont_ == 1 && card.Discount && card.Discount->Id != -1)
            links.AddNL(QStringLiteral("% Купон на скидку %"), sDiscont, pCenter, card.Id);
        if (!card.Www.isEmpty() || !card.Mail.isEmpty()) {
            RVTable* t = links.AddTable(bareTable(1, 2, kCardLinksTable));
            t->BestWidth = plat::RVWidth::Percents(100);
            t->MergeCells(0, 0, 2, 1);
            RVTableCell& c = t->Cells(0, 0);
            c.Color = cm_;
            t->Cells(0, 1).Color = cm_;
            if (!card.Www.isEmpty()) {
                c.AddBullet(icons_, iWww, 0, pWww);
                c.AddNL(card.Www, sUrl, -1, card.Id);
            }
            if (!card.Mail.isEmpty()) {
                c.AddBullet(icons_, iMail, 0, pEmail);
                c.AddNL(card.Mail, sEmail, -1);
            }
        }
        if (!card.Addresses.empty()) addressTable(links, card);
        // The comparison is strict, so a town id of exactly 10000 gets no catalogue link.
        if (OnlineCatalogue && idTown_ > 10000)
            links.AddNL(QStringLiteral("On-line Каталог"), sOnlineCatalogue, pNormal, card.Id);
        links.AddNL(QString(), sSpacer, pNormal);
    }

    void addressTable(RVData& into, const TMain& card) {
        RVTable* t = into.AddTable(bareTable(0, 2, kCardLinksTable));
        t->BestWidth = plat::RVWidth::Percents(100);
        for (size_t j = 0; j < card.Addresses.size(); ++j) {
            TAdr& adr = *card.Addresses[j];
            const int row = t->AddRow();
            RVTableCell& left = t->Cells(row, 0);
            RVTableCell& right = t->Cells(row, 1);
            left.Clear();
            right.Clear();
            left.BestWidth = plat::RVWidth::Percents(2);
            right.BestWidth = plat::RVWidth::Percents(98);
            // The shading alternates by address within the card: the first row takes co_, the
            // second cev_.
            left.Color = right.Color = j % 2 == 0 ? co_ : cev_;
            left.AddBullet(icons_, iAddress, 0, pNormal);
            const QString place = adr.Number.isEmpty() ? adr.Street : adr.Street + QStringLiteral(", ") + adr.Number;
            // A MapId of -1 means there is no place to jump to, so the text gets the plain style;
            // otherwise the link carries the map id as its tag.
            if (adr.MapId == -1)
                right.AddNL(place, sAddrNoJump, pAddress, -1);
            else
                right.AddNL(place, sAddr, pAddress, adr.MapId);
            if (!adr.AdrPre.isEmpty()) right.AddNL(QStringLiteral(" (") + adr.AdrPre + QStringLiteral(") "), sAddrNoJump, -1);
            if (!adr.AdrPost.isEmpty()) right.AddNL(QStringLiteral(" - ") + adr.AdrPost, sAddrNoJump, -1);
            for (const TPhone& phone : adr.Phones)
                phoneLine(right, card, phone);
            if (adr.WorkTime) workTime(right, adr);
        }
    }

    void phoneLine(RVData& cell, const TMain& card, const TPhone& phone) {
        const bool number = !plat::Trim(phone.Number).isEmpty();
        const int icon = phoneIcon(phone.Kind);
        // para holds the paragraph style until the first item has used it and is -1 afterwards, so
        // exactly one item opens the line, be it the comment, the icon or the space.
        int para = pPhone;
        if (!phone.Comment.isEmpty()) {
            cell.AddNL(phone.Comment + u' ', sPhoneComment, para);
            para = -1;
        }
        if (number && icon >= 0) {
            cell.AddBullet(icons_, icon, 0, para);
            para = -1;
        }
        // A kind without an icon still starts its own line.
        cell.AddNL(QStringLiteral(" "), sPhone, para);
        if (phone.Kind == u"@")
            cell.AddNL(phone.Number, sEmail, -1);
        else if (phone.Kind == u"w")
            cell.AddNL(phone.Number, sUrl, -1, card.Id);
        else
            cell.AddNL(phone.Number + u' ', sPhone, -1);
    }

    // Writes either the full week table or a line with the current status and a link to show the
    // table, tagged with the address id. When WorkTimeTable returns nothing in the first case, the
    // address gets no working hours at all.
    void workTime(RVData& cell, const TAdr& adr) {
        if (adr.WorkTimeShown) {
            if (auto table = WorkTimeTable(adr, DayOfWeekMondayFirst(now_), icons_)) {
                cell.AddTable(std::move(table));
                cell.AddNL(QString(), sNormal, pNormal);
            }
            return;
        }
        QString status;
        WorkTimeNow(adr, now_, status);
        cell.AddBullet(icons_, iClock, 0, pSpaceAfter);
        cell.AddNL(QStringLiteral(" Сейчас: "), sNormal, -1);
        cell.AddNL(status, sTimeNormal, -1);
        cell.AddNL(QStringLiteral("Показать подробный график работы "), sTimeShow, pSpaceAfter, adr.Id);
    }

    plat::TColor cc_, cc2_, cev_, co_, cm_;
    int32_t discont_;
    int32_t idTown_;
    plat::RVStyle* sheet_;
    const plat::RVImageList* icons_;
    plat::TDateTime now_;
    std::vector<std::pair<size_t, std::shared_ptr<TMain>>> shown_;
};

// Percent encoding leaves only ASCII, so the Latin-1 conversion loses nothing. Characters such as
// & and = are encoded too, which keeps a value inside its own query parameter.
QString enc(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString versionText(int32_t year, int32_t month) {
    return QString::number(year) + QString::number(month) + QStringLiteral("00");
}

} // namespace

// Each string becomes a paragraph of its own, and an empty one makes a blank line. Mode 1 has no
// entry because it lists cards; it and unknown modes return an empty list.
QStringList CardListMessages(uint8_t Mode) {
    switch (Mode) {
    case 0:
        return {QStringLiteral("В этом строении нет организаций")};
    case 2:
        return {QStringLiteral("Рубрика автозагрузка пустая")};
    case 3:
        return {QStringLiteral("В данной рубрике нет карточек")};
    case 4:
        return {QStringLiteral("В этой рубрике нет ни одной карточки"),
                QStringLiteral("Вы можете создавать собственные рубрики и добавлять в них карточки предприятий!")};
    case 5:
        return {QStringLiteral("Карточка не найдена")};
    case 6:
        return {QStringLiteral("0 карточек удовлетворяет критериям поиска"), QString(),
                QStringLiteral("Уточните параметры поиска."), QString()};
    case 7:
        return {QStringLiteral("В заданном перимерте нет организаций")};
    default:
        return {};
    }
}

void BuildCardListDocument(RVData& root, const TCardListContext& c, uint8_t Mode) {
    try {
        const plat::TDateTime firstDay = plat::EncodeDate(c.Year, c.Month, 1);
        // Data for March 2024 has its limit at 1 May 2024, 00:00, and the warning appears once Now
        // is later than that.
        const QDate limit = plat::ToQDateTime(firstDay).date().addMonths(2);
        if (c.Now > plat::FromQDateTime(QDateTime(limit, QTime(0, 0)))) {
            root.AddNL(QStringLiteral("Внимание! "), sWarning, pHeading);
            root.AddNL(QStringLiteral("Информация в справочнике может быть устаревшей. Обновите ") + EditionTitle +
                           QStringLiteral(" с сайта "),
                       sWarning, -1);
            root.AddNL(c.Options->Www, sUrl, -1, 0);
        }
    } catch (const std::exception&) {
        // An error while working out the age costs only the warning; the header and the list below
        // are still written.
        if (ShowErrorMessages) ShowErrorMessage(8);
    }
    root.AddNL(c.Base->Header, sListHeader, pHeading);
    // The mode is stored in the town's base as well, so building the document also changes the
    // state of the result.
    c.Base->CardMode = Mode;
    if (Mode == 1) {
        CardListWriter::writeList(root, std::make_shared<CardListWriter>(c), c.Base->Mains);
        return;
    }
    RVTable* table = root.AddTable(std::make_unique<RVTable>(1, 1), QStringLiteral("empty"));
    for (const QString& line : CardListMessages(Mode))
        table->Cells(0, 0).AddNL(line, sComment, pHeading);
}

// Returns the outermost row cell of the card that contains data, or nullptr when data is null, is
// not a cell, or lies in a table outside the expected nesting.
RVTableCell* CardRowCell(RVData* data) {
    RVTableCell* cell = data != nullptr ? data->AsCell() : nullptr;
    if (cell == nullptr) return nullptr;
    // Goes up one level and accepts the parent cell only if its table has the wanted tag; a table
    // directly in the root document has no parent cell.
    const auto parentCell = [](RVTableCell* c, int wantTag) -> RVTableCell* {
        RVData* parent = c->Table()->ParentData();
        RVTableCell* p = parent != nullptr ? parent->AsCell() : nullptr;
        return p != nullptr && p->Table()->Tag == wantTag ? p : nullptr;
    };
    switch (cell->Table()->Tag) {
    case kCardRowsTable:
        return cell;
    case kCardBodyTable:
    case kCardCommentTable:
        return parentCell(cell, kCardRowsTable);
    case kCardLinksTable:
        // Link and address tables lie two levels below the row, so the climb passes through the
        // body table first.
        if (RVTableCell* body = parentCell(cell, kCardBodyTable)) return parentCell(body, kCardRowsTable);
        return nullptr;
    default:
        return nullptr;
    }
}

// Only a scheme followed by :// counts, so a host with a port, such as host:8080, still gets the
// http prefix.
QString WithScheme(const QString& address) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(address).hasMatch() ? address : QStringLiteral("http://") + address;
}

// A scheme alone is not enough: mailto needs an address after it, and http or https a host. Any
// other scheme is refused.
bool IsOpenableLink(const QString& url) {
    const QUrl u(url, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    if (scheme == u"mailto") return !u.path().isEmpty();
    return (scheme == u"http" || scheme == u"https") && !u.host().isEmpty();
}

// An empty result means there is nothing to open. With a blank site the target is returned
// directly; otherwise it travels as the encoded www parameter of the site's click page, together
// with the town, user, card and data version.
QString ClickUrl(const QString& site, const QString& www, const QString& townKey, const QString& userId,
                 int32_t mainId, int32_t year, int32_t month) {
    const QString target = WithScheme(plat::Trim(www));
    // A site from town data opens only on the web, never as a file or share.
    if (!IsOpenableLink(target) || target.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        return {};
    if (plat::Trim(site).isEmpty()) return target;
    return WithScheme(plat::Trim(site)) + QStringLiteral("/click/?www=") + enc(target) + QStringLiteral("&town=") +
           enc(townKey) + QStringLiteral("&userid=") + enc(userId) + QStringLiteral("&mainid=") +
           QString::number(mainId) + QStringLiteral("&ver=") + versionText(year, month);
}

// Expects a site that is not blank, as the address is built on it without a test.
QString CatalogueUrl(const QString& site, const QString& townKey, const QString& userId, int32_t mainId,
                     int32_t year, int32_t month) {
    return WithScheme(plat::Trim(site)) + QStringLiteral("/show/?town=") + enc(townKey) + QStringLiteral("&userid=") +
           enc(userId) + QStringLiteral("&mainid=") + QString::number(mainId) + QStringLiteral("&ver=") +
           versionText(year, month);
}

// Returns an empty string for an address the pattern rejects, so callers have to test the result
// before opening it.
QString MailtoUrl(const QString& address) {
    // Only a bare address: query parts would add headers or attachments.
    static const QRegularExpression plain(QStringLiteral("^[^\\s?&#%<>\"'\\\\/:;,()\\[\\]]+@[^\\s?&#%<>\"'\\\\/:;,()\\[\\]@]+$"));
    const QString a = plat::Trim(address);
    if (!plain.match(a).hasMatch()) return {};
    // The encoding turns @ into %40, which is put back here. A percent sign in the address was
    // already rejected, so no other %40 can be affected.
    return QStringLiteral("mailto:") + enc(a).replace(QLatin1String("%40"), QLatin1String("@"));
}
