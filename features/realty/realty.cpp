// The pure parts of real estate: the search statement, sorting, marker ids and
// the document of the results view.
#include "features/realty/realty.h"

#include "features/cards/card_list.h"
#include "features/cards/rv_styles.h"
#include "platform/cp1251.h"
#include "platform/rtl.h"
#include "towndata/data_module.h"

#include <QStringBuilder>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

using plat::RVData;
using plat::RVTable;
using plat::RVTableCell;
using namespace rvs;

// Checks stop at the first fault, so Error names one problem at a time. SQL is assigned only in
// the last step: a result with an Error carries no statement and no parameters, and a caller must
// test Error first.
TNedvCondition NedvCondition(const TNedvFilter& f) {
    TNedvCondition c;
    if (!f.TypePosition) {
        c.Error = TNedvCondition::NoType;
        return c;
    }
    if (f.Areas.empty()) {
        c.Error = TNedvCondition::NoArea;
        return c;
    }
    // One condition per room box, by the same index as TNedvFilter.Rooms and the captions in
    // buildRoomGroup; reordering one list alone would search for the wrong rooms. The first covers
    // the kinds -1 to -4 that NedvRoomKind names, the last the 0 of a house.
    static const char* const kRooms[] = {
        "komnat IN (-1, -2, -3, -4)", "komnat = 1", "komnat = 2", "komnat = 3", "komnat >= 4", "komnat = 0"};
    QStringList rooms;
    for (size_t i = 0; i < f.Rooms.size(); ++i)
        if (f.Rooms[i]) rooms << QLatin1String(kRooms[i]);
    if (rooms.isEmpty()) {
        c.Error = TNedvCondition::NoRooms;
        return c;
    }
    QStringList areas;
    for (int32_t a : f.Areas)
        areas << QString::number(a);
    // The room conditions need their parentheses, since AND binds tighter than OR. Type position
    // 2, districts 3 and 5, the boxes for one and two rooms and a lower price give "SELECT * FROM
    // nedv WHERE types = 2 AND area IN (3, 5) AND (komnat = 1 OR komnat = 2) AND price >= :pb".
    QString sql = QStringLiteral("SELECT * FROM nedv WHERE types = %1 AND area IN (%2) AND (%3)")
                      .arg(*f.TypePosition)
                      .arg(areas.join(QLatin1String(", ")), rooms.join(QLatin1String(" OR ")));
    // Adds one price bound. A blank text means no bound and counts as success; a text that is not
    // a number sets the fault. The value goes into Params under the name used in the statement.
    const auto bound = [&](const QString& text, const char* op, const char* name, TNedvCondition::Fault bad) {
        if (plat::Trim(text).isEmpty()) return true;
        double v = 0;
        if (!plat::TryStrToFloat(text, v)) {
            c.Error = bad;
            return false;
        }
        sql += QStringLiteral(" AND price %1 :%2").arg(QLatin1String(op), QLatin1String(name));
        c.Params.emplace_back(QString::fromLatin1(name), v);
        return true;
    };
    if (!bound(f.PriceBeg, ">=", "pb", TNedvCondition::BadPriceBeg) ||
        !bound(f.PriceEnd, "<=", "pe", TNedvCondition::BadPriceEnd)) {
        // The lower bound may already be stored when the upper one fails.
        c.Params.clear();
        return c;
    }
    c.SQL = sql;
    return c;
}

// Price faults fall to the default and give an empty text, which sbNedvFindClick takes as the sign
// to select the price field instead of showing a message.
QString NedvConditionMessage(TNedvCondition::Fault fault) {
    switch (fault) {
    case TNedvCondition::NoType:
        return QStringLiteral("Небходимо выбрать тип!");
    case TNedvCondition::NoArea:
        return QStringLiteral("Небходимо выбрать хотя бы один район!");
    case TNedvCondition::NoRooms:
        return QStringLiteral("Небходимо выбрать кол-во комнат!");
    default:
        return {};
    }
}

void SortNedv(RefArray<TNedv>& list, int Kind) {
    // Ascending and stable: equal keys keep their order, as exchange passes that
    // swap only a strictly greater first neighbour would leave them.
    switch (Kind) {
    case 0:
        std::stable_sort(list.begin(), list.end(),
                         [](const auto& a, const auto& b) { return b->Komnat > a->Komnat; });
        break;
    case 1: {
        // The addresses are encoded once into one buffer; the sort moves small
        // records of offset, length and position.
        struct Key {
            uint32_t Offset, Length, Index;
        };
        std::vector<Key> keys;
        keys.reserve(list.size());
        size_t total = 0;
        for (const auto& n : list)
            total += static_cast<size_t>(n->Adress.size());
        // The code page takes one byte per character, so a QString's size is also its byte count:
        // addresses of 5 and 3 characters fill 8 bytes, at offsets 0 and 5.
        std::string bytes(total, '\0');
        uint32_t offset = 0;
        for (uint32_t i = 0; i < list.size(); ++i) {
            const QString& a = list[i]->Adress;
            for (qsizetype k = 0; k < a.size(); ++k) {
                // A character outside the code page becomes '?', which keeps the match of one byte
                // to one character that the offsets rely on.
                const int b = plat::toCp1251Byte(a[k].unicode());
                bytes[offset + static_cast<size_t>(k)] = static_cast<char>(b < 0 ? '?' : b);
            }
            keys.push_back({offset, static_cast<uint32_t>(a.size()), i});
            offset += static_cast<uint32_t>(a.size());
        }
        // memcmp compares the common length as unsigned bytes; if that is equal, the longer
        // address is the greater, so "Мира 1" comes before "Мира 12". The sort passes the
        // arguments in reverse to get the less-than it needs, and equal addresses give false both
        // ways.
        const auto greater = [&](const Key& a, const Key& b) {
            const int c =
                std::memcmp(bytes.data() + a.Offset, bytes.data() + b.Offset, std::min(a.Length, b.Length));
            return c != 0 ? c > 0 : a.Length > b.Length;
        };
        std::stable_sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) { return greater(b, a); });
        RefArray<TNedv> sorted;
        sorted.reserve(list.size());
        for (const Key& k : keys)
            sorted.push_back(std::move(list[k.Index]));
        list = std::move(sorted);
        break;
    }
    case 2:
        std::stable_sort(list.begin(), list.end(),
                         [](const auto& a, const auto& b) { return b->Price > a->Price; });
        break;
    default:
        break;
    }
}

std::vector<int32_t> NedvIdsOf(const QString& text) {
    std::vector<int32_t> ids = ParseIdTerms(text);
    // A text that names no listing thus gives an empty result, and ShowNedvByIds then leaves the
    // listings' visibility as it was.
    std::erase(ids, 0);
    return ids;
}

// The empty text tells summary and details to write the number itself.
QString NedvRoomKind(int32_t komnat) {
    switch (komnat) {
    case 0:
        return QStringLiteral("Дом");
    case -1:
        return QStringLiteral("КСС");
    case -2:
        return QStringLiteral("СРТ");
    case -3:
        return QStringLiteral("КГТ");
    case -4:
        return QStringLiteral("СОТ");
    default:
        return {};
    }
}

QString NedvPriceText(double price) {
    // The negated comparison also catches NaN and negative prices.
    if (!(price > 0)) return QStringLiteral("дог.");
    // Whole numbers below 1e15 print as their digits in the general notation:
    // the integer formatter gives the same text without the double's costly one.
    if (price < 1e15 && price == std::floor(price))
        return QString::number(static_cast<qint64>(price)) % QStringLiteral(" т.р.");
    return plat::FloatToStr(price) % QStringLiteral(" т.р.");
}

namespace {

// Finds a listing's agency by name. The name is trimmed because LoadNedvAgents stores trimmed
// names. Agencies without a picture are passed over, so of two with the same name the one with a
// picture is found. The pointer belongs to the list; null when nothing matches.
const TNedvAgent* agentWithPicture(const RefArray<TNedvAgent>& agents, const QString& name) {
    const QString key = plat::Trim(name);
    for (const auto& a : agents)
        if (!a->Image.isNull() && plat::db::CompareRu(a->Name, key) == 0) return a.get();
    return nullptr;
}

// About a screen of rows comes with the document; the view builds the others
// as it reaches them.
constexpr int kRowsBuiltAtOnce = 16;

// Holds what its rows need (listings, types, agencies, colours) by value:
// deferred rows are built after BuildRealtyDocument has returned.
class RealtyWriter {
public:
    // Base and Options must not be null. The colours are copied because ShowRealty may pass
    // options that live only during its own call.
    explicit RealtyWriter(const TRealtyContext& c)
        : types_(c.Base->NedvTypes), agents_(c.Base->NedvAgents), cc_(c.Options->CC), ce_(c.Options->CE),
          button_(c.ButtonPicture) {}

    // Static, with the owner passed in, because the row callback must hold a shared_ptr to the
    // writer: a bare this would dangle once BuildRealtyDocument returns.
    static void listings(RVTable& outer, const std::shared_ptr<RealtyWriter>& w, const RefArray<TNedv>& all) {
        outer.Tag = kListingsTable;
        outer.HRuleWidth = 1;
        outer.HRuleColor = plat::clGray;
        outer.BorderWidth = 1;
        outer.CellBorderWidth = 0;
        outer.CellHSpacing = 2;
        outer.CellVSpacing = 1;
        outer.CellPadding = 0;
        // Hidden listings are left out here, so the row numbers and alternating colours run
        // without gaps. The entries are shared with base.Nedv: a deferred row shows the Expanded
        // state of the moment it is built, and outlives a clearing of base.Nedv.
        for (const auto& n : all)
            if (n->Visible) w->shown_.push_back(n);
        outer.DeferRows(static_cast<int>(w->shown_.size()), [w](RVTable& t, int index) { w->row(t, index); });
        outer.BuildRows(kRowsBuiltAtOnce);
    }

    void nothingFound(RVTableCell& cell) {
        cell.AddNL(QStringLiteral("Не найдено ни одного объявления"), sComment, pNormal);
    }

    void hint(RVTableCell& cell) {
        cell.AddNL(
            QStringLiteral("Для поиска недвижимости нажмите соответсвующую кнопку на панели инструментов ("),
            sComment, pNormal);
        // A paragraph number of -1 continues the current line, while pNormal starts a new one; the
        // picture and the bracket after it stay in the sentence.
        if (!button_.isNull()) cell.AddPicture(button_, 0, -1, true);
        cell.AddNL(QStringLiteral(")"), sComment, -1);
        cell.AddNL(QString(), sNormal, pNormal);
        if (!agents_.empty()) {
            cell.AddNL(QStringLiteral("Агентства недвижимости:"), sBoldGreen, pNormal);
            for (const auto& a : agents_) {
                const bool picture = !a->Image.isNull();
                if (picture) cell.AddPicture(a->Image, a->Id, pNormal, true);
                // The text includes the count and cannot serve as a name, so the agency's Id goes
                // along as the tag by which NedvLink finds it.
                cell.AddNL(a->Name + QStringLiteral(" (") + QString::number(a->Count) + u')', sAgentLoad,
                           picture ? -1 : pNormal, a->Id);
                cell.AddNL(QString(), sNormal, pNormal);
            }
        }
        cell.AddNL(QString(), sNormal, pNormal);
        cell.AddNL(QStringLiteral("Показать все объявления"), sAllListings, pNormal);
    }

private:
    // AddRow appends, so rows must be asked for in ascending index order to match shown_.
    void row(RVTable& outer, int index) {
        const TNedv& n = *shown_[static_cast<size_t>(index)];
        RVTableCell& cell = outer.Cells(outer.AddRow(), 0);
        cell.Color = index % 2 == 0 ? cc_ : ce_;
        summary(cell, n);
        if (n.Expanded) details(cell, n);
    }

    void summary(RVTableCell& cell, const TNedv& n) {
        RVTable* t = cell.AddTable(bareTable(1, 2, kListingSummaryTable));
        RVTableCell& left = t->Cells(0, 0);
        RVTableCell& right = t->Cells(0, 1);
        left.Color = right.Color = cell.Color;
        // The first text of each cell carries the listing's Id as its tag, the same id that
        // NedvCellClick looks up.
        left.AddNL(typeCaption(n.Types), sHeading, pNormal, n.Id);
        const QString kind = NedvRoomKind(n.Komnat);
        if (!kind.isEmpty())
            left.AddNL(kind, sGreen, -1);
        else
            left.AddNL(roomsCaption(n.Komnat), sNormal, -1);
        left.AddNL(QStringLiteral(" (") % n.S % u')', sNormal, -1);
        left.AddNL(n.Adress, sHeading, pNormal);
        if (!n.Expanded) left.AddNL(QStringLiteral("Подробнее.. "), sGreen, pNormal);
        right.BestWidth = plat::RVWidth::Percents(30);
        right.AddNL(QStringLiteral("Цена: "), sNormal, pNormal, n.Id);
        right.AddNL(NedvPriceText(n.Price), sHeading, pNormal);
    }

    void details(RVTableCell& cell, const TNedv& n) {
        auto owned = std::make_unique<RVTable>(1, 1);
        owned->Tag = kListingDetailsTable;
        owned->BorderWidth = 1;
        owned->CellBorderWidth = 0;
        owned->CellHSpacing = 2;
        owned->CellVSpacing = 1;
        RVTableCell& d = cell.AddTable(std::move(owned))->Cells(0, 0);
        const auto line = [&](const QString& caption, const QString& value, int valueStyle = sGreen) {
            d.AddNL(caption, sBoldGreen, pStops);
            d.AddNL(value, valueStyle, -1);
        };
        const auto section = [&](const QString& caption) { d.AddNL(caption, sBoldBlueHeader, pNormal); };
        if (!n.Comment.isEmpty()) d.AddNL(n.Comment, sGreen, pNormal);
        section(QStringLiteral("Здание: "));
        if (!n.Pl.isEmpty()) line(QStringLiteral("Тип: "), n.Pl);
        if (!n.Etazh.isEmpty()) line(QStringLiteral("Этаж: "), n.Etazh);
        d.AddNL(QStringLiteral("Адрес: "), sBoldGreen, pStops);
        // -1 means the id is not set, and IdMap2 wins over IdMap. With IdMap2 = -1 and IdMap = 57
        // the address becomes an sAddr text with tag 57; the different styles keep the two kinds
        // of id apart.
        if (n.IdMap2 != -1)
            d.AddNL(n.Adress, sAddrIdMap, -1, n.IdMap2);
        else if (n.IdMap != -1)
            d.AddNL(n.Adress, sAddr, -1, n.IdMap);
        else
            d.AddNL(n.Adress, sAddrNoJump, -1);
        section(QStringLiteral("Помещение: "));
        const QString kind = NedvRoomKind(n.Komnat);
        line(QStringLiteral("Комнат: "), kind.isEmpty() ? QString::number(n.Komnat) : kind);
        line(QStringLiteral("Площадь: "), n.S);
        if (!n.Su.isEmpty()) line(QStringLiteral("Санузел: "), n.Su);
        if (!n.Bl.isEmpty()) line(QStringLiteral("Балкон: "), n.Bl);
        if (!n.T.isEmpty()) line(QStringLiteral("Телефон: "), n.T);
        // The agency name is written alone and unchanged, since NedvLink passes the text of an
        // sAgentShow link to ShowAgentNedv as the name. The telephone is therefore a separate
        // text.
        if (!n.IdAgent.isEmpty()) {
            section(QStringLiteral("Агентство: "));
            d.AddNL(n.IdAgent, sAgentShow, -1);
            d.AddNL(QStringLiteral(", телефон: ") + n.Tel, sGreen, -1);
            if (const TNedvAgent* a = agentWithPicture(agents_, n.IdAgent))
                d.AddPicture(a->Image, a->Id, pNormal, true);
        } else if (!n.Tel.isEmpty()) {
            d.AddNL(QStringLiteral("Контактный телефон: "), sGreen, pStops);
            d.AddNL(n.Tel, sGreen, -1);
        }
        if (!n.Source.isEmpty()) {
            section(QStringLiteral("Источник: "));
            d.AddNL(n.Source, sGreen, -1);
        }
        if (n.DateAdd > 0) {
            section(QStringLiteral("Дата добавления: "));
            d.AddNL(plat::FormatDateTime(QStringLiteral("dd.mm.yyyy"), n.DateAdd), sGreen, -1);
        }
    }

    // "<deal type>: " or " " when the type has no entry; one text per type, shared by its listings.
    // TNedv.Types is a position in the deal types, which are listed in valueA order.
    const QString& typeCaption(int32_t position) {
        auto it = typeCaptions_.find(position);
        if (it == typeCaptions_.end()) {
            const TNedvType* type =
                position >= 0 && size_t(position) < types_.size() ? types_[size_t(position)].get() : nullptr;
            QString caption = type != nullptr ? QString(type->Name % QStringLiteral(": ")) : QStringLiteral(" ");
            it = typeCaptions_.emplace(position, std::move(caption)).first;
        }
        return it->second;
    }

    // "<n>к " for a number of rooms.
    const QString& roomsCaption(int32_t komnat) {
        auto it = roomCaptions_.find(komnat);
        if (it == roomCaptions_.end())
            it = roomCaptions_.emplace(komnat, QString(QString::number(komnat) % QStringLiteral("к "))).first;
        return it->second;
    }

    RefArray<TNedvType> types_;
    RefArray<TNedvAgent> agents_;
    plat::TColor cc_, ce_;
    QImage button_;
    RefArray<TNedv> shown_;
    std::unordered_map<int32_t, QString> typeCaptions_;
    std::unordered_map<int32_t, QString> roomCaptions_;
};

} // namespace

// Besides filling root, this records the mode that NedvCellClick and stsNedvShow read to show the
// same view again. Only the listings mode leaves rows for later; in the others the writer is gone
// on return. Any value except 0 and 1 counts as 2.
void BuildRealtyDocument(RVData& root, const TRealtyContext& c, uint8_t Mode) {
    TBase& base = *c.Base;
    if (!base.NedvHeader.isEmpty()) root.AddTextNL(base.NedvHeader, sListHeader, pHeading, pNormal);
    const auto w = std::make_shared<RealtyWriter>(c);
    auto outer = std::make_unique<RVTable>(0, 1);
    switch (Mode) {
    case 0:
        root.AddNL(QStringLiteral("Показать агентства недвижимости"), sAllAgents, pHeading);
        base.NedvMode = 0;
        RealtyWriter::listings(*outer, w, base.Nedv);
        break;
    case 1:
        base.NedvMode = 1;
        w->nothingFound(outer->Cells(outer->AddRow(), 0));
        break;
    default:
        base.NedvMode = 2;
        w->hint(outer->Cells(outer->AddRow(), 0));
        break;
    }
    root.AddTable(std::move(outer));
}
