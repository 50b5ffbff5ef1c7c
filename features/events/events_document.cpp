// The events window's document: the list by type, the page of one event, the
// page of one venue, its style sheet and its links.
#include "features/events/events_window.h"

#include "platform/richview_style.h"

#include <QCalendarWidget>

#include <cmath>

using plat::RVData;
using plat::RVTable;
using plat::RVTableCell;
using plat::RVWidth;
using plat::TDateTime;

namespace {

// The values are indexes into the text styles that InitRVStAfisha pushes, so both lists must keep
// the same order: tMeasure is 1 because "Measure" is pushed second. rvAfishaJump also picks its
// action from these numbers, so a style out of place would change what a click does as well as how
// text looks.
enum TextStyle {
    tNormal,
    tMeasure,
    tPlace,
    tSeans,
    tName,
    tNext,
    tPrev,
    tUpdate,
    tShowChm,
    tHead,
    tMeasureStrike,
    tFinished,
    tSkoro,
    tNow,
};
// Indexes into the paragraph styles of InitRVStAfisha, in the order they are pushed there. Where a
// call passes -1 instead of one of these, the text continues the current line.
enum ParaStyle { pPlain, pCentre, pWidth, pRight, pNeutral, pName, pImage, pDescr, pHead, pDates };

constexpr plat::TColor kDocColor = 13759487;
constexpr plat::TColor kVenueCellColor = 15923966;
constexpr plat::TColor kPlaceColor = 26564;
constexpr plat::TColor kGrey = 5855577;
constexpr int kTableTag = 100;
constexpr int kBackgroundPicture = 124;
constexpr int kListDescription = 150; // characters of a description in the list

// The original's abbreviated month names, whatever the locale.
QString dayMonth(TDateTime t) {
    static const char* const kMonths[] = {"янв", "фев", "мар", "апр", "май", "июн",
                                          "июл", "авг", "сен", "окт", "ноя", "дек"};
    int y = 0, m = 0, d = 0;
    plat::DecodeDate(t, y, m, d);
    // DecodeDate counts months from 1, the table from 0: month 3 reads index 2, "мар".
    return QString::number(d) + QLatin1Char(' ') + QString::fromUtf8(kMonths[(m - 1) % 12]);
}

QString shortDate(TDateTime t) {
    return plat::FormatDateTime(QStringLiteral("dd.mm.yyyy"), t);
}

using DateText = QString (*)(TDateTime);

QString rangeText(const TDates& d, DateText format) {
    // Compares whole days, so a range from 100.5 to 100.9 prints as one date and not as the same
    // date twice.
    if (std::floor(d.DateStart) == std::floor(d.DateEnd)) return format(d.DateStart);
    return format(d.DateStart) + QStringLiteral(" - ") + format(d.DateEnd);
}

// The first count UTF-16 units, never ending inside a surrogate pair.
QString leftText(const QString& text, int count) {
    if (text.size() <= count) return text;
    // With count 150 and a high surrogate at index 149, its low half would fall past the cut, so
    // 149 units are kept.
    if (count > 0 && text.at(count - 1).isHighSurrogate()) --count;
    return text.left(count);
}

// The caller owns the result until it moves it into AddTable of a view or a cell. From then on the
// document holds the table, and it is filled further through the pointer AddTable returns.
std::unique_ptr<RVTable> table(int rows, int cols, int border, plat::TColor borderColor) {
    auto t = std::make_unique<RVTable>(rows, cols);
    t->Tag = kTableTag;
    t->BorderWidth = border;
    t->BorderColor = borderColor;
    t->CellBorderWidth = 0;
    t->CellHSpacing = 0;
    t->CellVSpacing = 0;
    t->CellPadding = 1;
    // The cells' widths are shares of the view's width.
    t->BestWidth = RVWidth::Percents(100);
    return t;
}

plat::RVTextStyle text(const char* name, int size, plat::TColor color, bool bold, bool underline, bool jump) {
    plat::RVTextStyle s;
    s.StyleName = QString::fromUtf8(name);
    s.Size = size;
    s.Color = color;
    s.Bold = bold;
    s.Underline = underline;
    s.Jump = jump;
    return s;
}

plat::RVParaStyle para(const char* name, plat::RVAlignment align, int left, int right, int first, int before,
                       int after) {
    plat::RVParaStyle p;
    p.StyleName = QString::fromUtf8(name);
    p.Alignment = align;
    p.LeftIndent = left;
    p.RightIndent = right;
    p.FirstIndent = first;
    p.SpaceBefore = before;
    p.SpaceAfter = after;
    return p;
}

// The width of a cell that holds a picture of that width in the paragraph style
// "Image", with the cell's padding and room for its border.
int pictureCellWidth(const plat::RVStyle& sheet, int pictureWidth, const RVTable& table) {
    // A picture shown 150 wide needs 150 + 5 (indent) + 2 * 1 (padding) + 6 = 163. The indent is
    // read from the sheet, so a changed "Image" style carries through to here.
    return pictureWidth + sheet.ParaStyle(pImage).LeftIndent + 2 * table.CellPadding + 6;
}

// Venue rows of the event and venue pages: dates in cell 1, start times in
// cell 2, with an empty line in cell 1 for every further time so that each
// range stays level with its first time.
void datesAndTimes(const TPlace& place, RVTableCell& dates, RVTableCell& times, DateText format,
                   int timePara) {
    for (const TDates& d : place.Dates) {
        dates.AddNL(rangeText(d, format), tNormal, pPlain, place.Id);
        // A range without times still takes a line in the times cell. Without it the times of the
        // next range would move up beside this one.
        if (d.Times.isEmpty()) times.AddNL(QString(), tSeans, timePara, place.Id);
        for (int i = 0; i < d.Times.size(); ++i) {
            times.AddNL(d.Times.at(i), tSeans, timePara, place.Id);
            // The range text already stands level with time 0, so three times add two empty lines
            // here.
            if (i > 0) dates.AddNL(QString(), tSeans, pPlain);
        }
    }
}

// ---- The list by type ----

// The event's picture at a half or a quarter of its size.
void addListPicture(RVTableCell& cell, const TMeasure& m, const plat::RVStyle& sheet,
                    const RVTable& section) {
    if (m.Picture.isNull()) return;
    // A picture 300 wide is shown at 150, one 400 wide at 100. Height is divided by the same
    // number to keep the proportions.
    const int divisor = m.Picture.width() < 301 ? 2 : 4;
    const int width = m.Picture.width() / divisor;
    cell.AddPicture(m.Picture, m.Id, pImage, false, width, m.Picture.height() / divisor);
    // A best width never cuts a picture: the cell grows to hold it.
    const int needed = pictureCellWidth(sheet, width, section);
    // Replaces the 50 pixels that addListRow sets before the call. With an indent of 5 and a
    // padding of 1, that happens for pictures shown more than 37 wide.
    if (needed > 50) cell.BestWidth = RVWidth::Pixels(needed);
}

// The event's name, struck out once it is over, with how soon it starts, and
// the start of its description.
void addListName(RVTableCell& cell, const TMeasure& m, TDateTime today) {
    // Whole days: a time of day in "today" or in the dates moves nothing.
    const TDateTime lastDay = std::floor(m.LatestEnd());
    // Both bounds span all venues of the event, so they describe the event as a whole and not its
    // separate ranges.
    const TDateTime firstDay = std::floor(m.EarliestStart());
    // An event whose last day is today is not over yet. With today = 100, a last day of 99 is
    // struck out, a first day of 103 gives "через 3 дня", and a first day of 100 or earlier gives
    // "сегодня". An event without date ranges has a last day of 0 and is struck out too.
    if (lastDay < today) {
        cell.AddNL(m.Name, tMeasureStrike, pName, m.Id);
        cell.AddNL(QString::fromUtf8("  закончилось"), tFinished, -1, m.Id);
    } else {
        cell.AddNL(m.Name, tMeasure, pName, m.Id);
        if (firstDay > today) {
            // Both values are whole days, so the cast loses nothing, and n is at least 1 in this
            // branch.
            const int n = static_cast<int>(firstDay - today);
            QString word;
            // Puts the form that agrees with n into word: 1 день, 3 дня, 5 дней.
            TfAfisha::RussianPluralForm(n, QString::fromUtf8(" день"), QString::fromUtf8(" дня"),
                                        QString::fromUtf8(" дней"), word);
            cell.AddNL(QString::fromUtf8("  через ") + QString::number(n) + word, tSkoro, -1, m.Id);
        } else {
            cell.AddNL(QString::fromUtf8("  сегодня"), tNow, -1, m.Id);
        }
    }
    cell.AddNL(leftText(m.Desc, kListDescription), tNormal, pDescr);
}

// Each venue with its date ranges and their start times.
void addListVenues(RVTableCell& cell, const TMeasure& m, plat::TColor borderColor) {
    // The table starts without rows and gets one per venue. The venue cell owns it; the pointer
    // serves to fill it.
    RVTable* venues = cell.AddTable(table(0, 1, 0, borderColor));
    venues->CellPadding = 0;
    for (const TPlace& p : m.Places) {
        RVTableCell& venue = venues->Cells(venues->AddRow(), 0);
        // The venue's id goes in as the item's tag, which rvAfishaJump reads back to know which
        // venue page to open.
        venue.AddNL(p.Title, tPlace, pNeutral, p.Id);
        for (const TDates& d : p.Dates) {
            venue.AddNL(rangeText(d, dayMonth), tNormal, pDates, p.Id);
            for (const QString& time : d.Times)
                venue.AddNL(time, tSeans, pRight, p.Id);
        }
    }
}

void addListRow(RVTable& section, const TMeasure& m, const TAfisha& a, const plat::RVStyle& sheet,
                TDateTime today) {
    const int row = section.AddRow();
    RVTableCell& pictureCell = section.Cells(row, 0);
    RVTableCell& nameCell = section.Cells(row, 1);
    RVTableCell& venueCell = section.Cells(row, 2);
    pictureCell.Color = a.CellColor;
    nameCell.Color = a.CellColor;
    venueCell.Color = kVenueCellColor;
    // These widths must be set before addListPicture runs, since it may widen the picture cell;
    // set afterwards, they would undo that.
    pictureCell.BestWidth = RVWidth::Pixels(50);
    venueCell.BestWidth = RVWidth::Pixels(150);
    addListPicture(pictureCell, m, sheet, section);
    addListName(nameCell, m, today);
    addListVenues(venueCell, m, a.BorderColor);
}

// A section without events offers the update instead.
void addNoEventsRow(RVTable& section, QDate day) {
    const int row = section.AddRow();
    // Joins the three columns of the row into one cell, so the message gets the full width of the
    // section.
    section.MergeCells(row, 0, 3, 1);
    RVTableCell& cell = section.Cells(row, 0);
    cell.AddNL(QString::number(day.day()) + QLatin1Char('.') + QString::number(day.month()) +
                   QString::fromUtf8(" нет событий, либо нет данных о них. Возможно следует "),
               tNormal, pName);
    // The tUpdate style makes this part a link; rvAfishaJump answers it with sBitBtn4Click.
    cell.AddNL(QString::fromUtf8("обновить афишу."), tUpdate, -1);
    cell.AddNL(QString(), tNormal, -1);
}

// A heading and a section of rows per shown type; day is the calendar's, for
// the sections without events.
void addTypeList(plat::RichView& view, const TAfisha& a, const plat::RVStyle& sheet, TDateTime today,
                 QDate day) {
    RVTable* outer = view.AddTable(table(1, 1, 0, a.BorderColor));
    outer->CellPadding = 0;
    RVTableCell& root = outer->Cells(0, 0);
    root.Color = kDocColor;
    for (const TTypeMeasure& type : a.Types) {
        // The pseudo type has no section of its own. A real type needs both flags to appear.
        if (type.Id == -1 || !type.Shown || !type.Active) continue;
        root.AddNL(type.Name, tHead, pHead);
        // Starts without rows, so after the loop below RowCount is the number of events of this
        // type.
        auto section = table(0, 3, a.BorderWidth, a.BorderColor);
        for (const auto& m : a.Measures)
            if (m->TypeId == type.Id) addListRow(*section, *m, a, sheet, today);
        if (section->RowCount() == 0) {
            // The count has to be tested before the message row is added, because that row would
            // make an empty section look like one with a single event.
            addNoEventsRow(*section, day);
        } else if (section->RowCount() == 1) {
            // A lone event gets a taller row: 200 in all three cells.
            for (int c = 0; c < 3; ++c)
                section->Cells(0, c).BestHeight = 200;
        }
        root.AddTable(std::move(section));
    }
}

// ---- The pages of one event and of one venue ----

// The selected event's name, picture and description, then its venues with dates and times.
void addEventPage(plat::RichView& view, const TAfisha& a, const plat::RVStyle& sheet) {
    const QImage background = TfAfisha::LoadPict(kBackgroundPicture);
    RVTable* outer = view.AddTable(table(1, 1, 0, a.BorderColor));
    RVTableCell& root = outer->Cells(0, 0);
    auto head = table(1, 2, a.BorderWidth, a.BorderColor);
    head->BackgroundImage = background;
    head->CellVSpacing = 1;
    // Row 0 holds the column headings; the venues follow from row 1.
    auto venues = table(1, 3, 1, a.BorderColor);
    venues->BackgroundImage = background;
    venues->Cells(0, 0).AddNL(QString::fromUtf8("Место проведения"), tNormal, pPlain);
    venues->Cells(0, 1).AddNL(QString::fromUtf8("Дата"), tNormal, pPlain);
    venues->Cells(0, 2).AddNL(QString(), tNormal, pPlain);
    // Without a selected event the page still appears, with an empty head and a venue table of
    // headings alone.
    if (const TMeasure* m = a.SelectedEvent()) {
        RVTableCell& main = head->Cells(0, 0);
        RVTableCell& side = head->Cells(0, 1);
        main.BestWidth = RVWidth::Percents(80);
        side.BestWidth = RVWidth::Percents(20);
        main.AddNL(m->Name, tName, pName, m->Id);
        if (m->PictId > 0 && !m->Picture.isNull()) {
            // A picture up to 300 wide goes into the side cell, a wider one under the name in the
            // main cell.
            const bool aside = m->Picture.width() < 301;
            (aside ? side : main).AddPicture(m->Picture, m->Id, pImage);
            const int needed = pictureCellWidth(sheet, m->Picture.width(), *head);
            // Same as needed > width / 5, without the rounding. In a view 700 wide the side cell
            // gets 140; a picture 200 wide needs 213, and 1065 > 700, so the side cell is fixed at
            // 213 pixels.
            if (aside && needed * 5 > view.viewport()->width()) {
                // Too wide for its fifth of the view: the name cell gives way.
                side.BestWidth = RVWidth::Pixels(needed);
                main.BestWidth = RVWidth();
            }
        }
        main.AddTextNL(m->Desc, tNormal, pWidth, pWidth);
        for (const TPlace& p : m->Places) {
            const int row = venues->AddRow();
            venues->Cells(row, 0).BestWidth = RVWidth::Percents(70);
            venues->Cells(row, 0).AddNL(p.Title, tPlace, pName, p.Id);
            datesAndTimes(p, venues->Cells(row, 1), venues->Cells(row, 2), dayMonth, pPlain);
        }
    }
    // The tables are moved in once filled, and the order of these two calls is their order on the
    // page. head and venues are null afterwards.
    root.AddTable(std::move(head));
    root.AddTable(std::move(venues));
}

// The selected venue's title, description and logo, then its events with dates and times.
void addVenuePage(plat::RichView& view, const TAfisha& a) {
    const QImage background = TfAfisha::LoadPict(kBackgroundPicture);
    RVTable* outer = view.AddTable(table(1, 1, 0, a.BorderColor));
    RVTableCell& root = outer->Cells(0, 0);
    auto head = table(1, 2, 1, a.BorderColor);
    head->BackgroundImage = background;
    auto events = table(1, 3, 1, a.BorderColor);
    events->BackgroundImage = background;
    events->Cells(0, 0).AddNL(QString::fromUtf8("События"), tNormal, pName);
    events->Cells(0, 1).AddNL(QString::fromUtf8("Дата"), tNormal, pNeutral);
    events->Cells(0, 2).AddNL(QString::fromUtf8("Время начала"), tNormal, pNeutral);
    // SelectedVenue gives one copy of the venue, which supplies the title, description and logo.
    // Its own Dates belong to a single event, so the rows below are gathered from all events.
    if (const TPlace* venue = a.SelectedVenue()) {
        RVTableCell& main = head->Cells(0, 0);
        RVTableCell& side = head->Cells(0, 1);
        main.BestWidth = RVWidth::Percents(70);
        side.BestWidth = RVWidth::Percents(30);
        main.AddNL(venue->Title, tName, pName, venue->Id);
        main.AddTextNL(venue->Descr, tNormal, pName, pName);
        if (venue->Logo > 0 && !venue->Picture.isNull()) side.AddPicture(venue->Picture, venue->Id, pImage);
        for (const auto& m : a.Measures)
            for (const TPlace& p : m->Places) {
                // Copies of one venue under different events share the Id, so matching on it finds
                // each event held there.
                if (p.Id != venue->Id) continue;
                const int row = events->AddRow();
                events->Cells(row, 0).BestWidth = RVWidth::Percents(70);
                events->Cells(row, 0).AddNL(m->Name, tMeasure, pName, m->Id);
                datesAndTimes(p, events->Cells(row, 1), events->Cells(row, 2), shortDate, pNeutral);
            }
    }
    root.AddTable(std::move(head));
    root.AddNL(QString(), tNormal, pPlain);
    root.AddTable(std::move(events));
}

} // namespace

// Clearing both lists first lets this run again without shifting the indexes that TextStyle and
// ParaStyle stand for.
void InitRVStAfisha(plat::RVStyle& sheet) {
    using namespace plat;
    auto& t = sheet.TextStyles;
    t.clear();
    t.push_back(text("Normal text", 0, clBlack, false, false, false));
    t.push_back(text("Measure", 0, clMaroon, true, true, true));
    t.push_back(text("Place", 0, kPlaceColor, true, true, true));
    RVTextStyle seans = text("Seans", 8, clMaroon, false, false, false);
    // text() has no parameter for italics, strikeout or vertical placement, so styles that need
    // them are adjusted before they are pushed.
    seans.Italic = true;
    t.push_back(seans);
    t.push_back(text("Name", 14, clMaroon, true, false, false));
    t.push_back(text("Next", 0, clGreen, false, false, true));
    t.push_back(text("Prev", 0, clGreen, false, false, true));
    t.push_back(text("Update", 0, clActiveCaption, false, true, true));
    t.push_back(text("ShowCHM", 0, clMaroon, true, true, false));
    RVTextStyle head = text("Head", 30, 2433209, true, false, false);
    head.VShift = 5;
    t.push_back(head);
    // A finished event remains a link: the style keeps the jump flag, and rvAfishaJump treats it
    // like tMeasure.
    RVTextStyle strike = text("Measure Strike", 0, kGrey, true, true, true);
    strike.StrikeOut = true;
    t.push_back(strike);
    // The order must stay that of tFinished, tSkoro and tNow. The first element names std::pair so
    // that the other two braces have a type to convert to.
    for (const auto& [name, color] :
         {std::pair{"Finished", kGrey}, {"Skoro", clRed}, {"Now!", kPlaceColor}}) {
        RVTextStyle s = text(name, 12, color, false, false, false);
        s.VAlign = RVVAlign::Superscript;
        t.push_back(s);
    }
    auto& p = sheet.ParaStyles;
    p.clear();
    // The numbers are left, right and first-line indent, then the space before and after.
    p.push_back(para("Paragraph Style", RVAlignment::Left, 0, 0, 0, 6, 0));
    p.push_back(para("По центру", RVAlignment::Center, 0, 0, 0, 0, 0));
    p.push_back(para("По ширине", RVAlignment::Justify, 40, 5, 50, 0, 0));
    p.push_back(para("По Правому", RVAlignment::Right, 0, 10, 0, 0, 0));
    p.push_back(para("neitral", RVAlignment::Left, 5, 5, 0, 6, 0));
    p.push_back(para("Name", RVAlignment::Left, 10, 0, 0, 6, 0));
    p.push_back(para("Image", RVAlignment::Left, 5, 0, 0, 12, 12));
    p.push_back(para("Descr", RVAlignment::Justify, 5, 5, 0, 0, 0));
    p.push_back(para("Head", RVAlignment::Left, 10, 0, 0, 5, 0));
    p.push_back(para("Dates", RVAlignment::Left, 15, 0, 0, 0, 0));
}

// Rebuilds the whole document from the current view. For the pages the selection marks must be set
// beforehand, as ShowFilmInfo and ShowPlaceInfo do. A Mode above 2 leaves the document empty.
void TfAfisha::CreateDoc(uint8_t Mode) {
    TAfisha& a = *CurrentAfisha;
    rvAfisha->Clear();
    rvAfisha->SetColor(kDocColor);
    a.DocMode = Mode;
    if (Mode == 0) {
        // How soon an event starts is counted from today's date, while the day picked in the
        // calendar appears just in the message of empty sections.
        addTypeList(*rvAfisha, a, RVStAfisha, plat::Date(), sMonthCalendar1->selectedDate());
    } else if (Mode == 1) {
        rvAfisha->ScrollToTop();
        addEventPage(*rvAfisha, a, RVStAfisha);
    } else if (Mode == 2) {
        rvAfisha->ScrollToTop();
        addVenuePage(*rvAfisha, a);
    }
    // Lays out the items added above, so it has to follow them and precede the repaint.
    rvAfisha->Format();
    rvAfisha->viewport()->update();
}

void TfAfisha::ShowFilmInfo(int32_t eventId) {
    // Clears the old mark in the same pass that sets the new one. An id that matches no event
    // leaves none selected.
    for (const auto& m : CurrentAfisha->Measures)
        m->Selected = m->Id == eventId;
    // The event objects are shared with the history snapshots, so the marks on them change for
    // those as well. The id kept in the view tells which event a snapshot had selected.
    CurrentAfisha->SelectedMeasure = eventId;
    CreateDoc(1);
}

void TfAfisha::ShowPlaceInfo(int32_t venueId) {
    // The venue is marked under each event that holds it, and the other venues lose their mark.
    for (const auto& m : CurrentAfisha->Measures)
        for (TPlace& p : m->Places)
            p.Selected = p.Id == venueId;
    CurrentAfisha->SelectedPlace = venueId;
    CreateDoc(2);
}

void TfAfisha::rvAfishaJump(plat::RichView* Sender, int id) {
    RVData* data = nullptr;
    int itemNo = -1;
    // Turns the jump id into the item that was clicked; a click that leads to no item is ignored.
    if (Sender == nullptr || !Sender->GetJumpPointLocation(id, data, itemNo)) return;
    const plat::RVItem& item = data->Item(itemNo);
    // Copied because ShowFilmInfo and ShowPlaceInfo clear the document, which removes the item
    // that the reference points to. Nothing may read item after those calls.
    const int tag = item.Tag;
    switch (item.StyleNo) {
    case tMeasure:
    case tMeasureStrike:
        ShowFilmInfo(tag);
        // Recorded after the page is built, when the view already holds the new mode and
        // selection. ShowFilmInfo itself records nothing.
        RecordView();
        break;
    case tPlace:
        ShowPlaceInfo(tag);
        RecordView();
        break;
    case tNext:
        sBitBtn2Click();
        break;
    case tPrev:
        sBitBtn3Click();
        break;
    case tUpdate:
        sBitBtn4Click();
        break;
    default:
        break;
    }
}
