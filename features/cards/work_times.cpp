/*
 * Turns the stored work times of an address into a status text and a nine-column week table.
 * WorkTimeNow picks today's record by the weekday of the given moment and leaves the wording to
 * DayStatus, which compares milliseconds of the day. WorkTimeTable lays the same records out with
 * one column per weekday between two edge columns. Both test AllTime before they read a day
 * record, and no state is kept between calls.
 */
#include "features/cards/work_times.h"

#include "features/cards/rv_styles.h"

#include <cmath>

namespace {

constexpr plat::TColor kDayActive = 16750899;
constexpr plat::TColor kDayInactive = 204;
constexpr plat::TColor kToday = 15759360;
constexpr plat::TColor kTodayCell = 5505023;
constexpr plat::TColor kLunchRow = 15461355;

// Milliseconds of a time of day, so that equal clock times compare equal.
int64_t ms(plat::TDateTime t) {
    return plat::Round(t * 86400000.0);
}

int64_t timeOfDayMs(plat::TDateTime t) {
    return ms(t - std::floor(t));
}

QString dayTime(plat::TDateTime t) {
    QString s;
    FormatDayTime(t, s);
    return s;
}

void addTime(plat::RVTableCell& cell, plat::TDateTime t) {
    // The hour and its raised minutes are one time: a shrinking column must not split them.
    cell.NoWrap = true;
    // Rounding to whole minutes comes before the split: 0.375 gives 540, so 9 and 00. A time of
    // 23:59:40 rounds up to 1440, which % 24 turns into hour 0.
    const int64_t minutes = plat::Round((t - std::floor(t)) * 1440.0);
    cell.AddNL(QString::number(minutes / 60 % 24), rvs::sTimeNormal, rvs::pCenter);
    // Paragraph -1 continues the line the hour began instead of starting a new one.
    cell.AddNL(QStringLiteral("%1").arg(minutes % 60, 2, 10, QLatin1Char('0')), rvs::sTimeSuper, -1);
}

} // namespace

void FormatDayTime(plat::TDateTime Time, QString& Text) {
    const int64_t minutes = plat::Round((Time - std::floor(Time)) * 1440.0);
    Text = QString::number(minutes / 60 % 24) + u':' + QStringLiteral("%1").arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

void DayStatus(const TWorkDay& Day, plat::TDateTime now, QString& Text) {
    Text.clear();
    if (!Day.Work.Active) {
        Text = QStringLiteral("закрыто (выходной)");
        return;
    }
    constexpr int64_t kDay = 86400000;
    const int64_t start = timeOfDayMs(Day.Work.Start);
    int64_t end = timeOfDayMs(Day.Work.End);
    int64_t at = timeOfDayMs(now);
    bool overnight = false;
    // An end not later than the start lies on the next day. For 20:00 to 04:00 the end becomes
    // 28:00 and a now of 02:00 becomes 26:00, which is open; 10:00 becomes 34:00, which is closed.
    // Equal times make a full 24 hours.
    if (start >= end) {
        end += kDay;
        if (at < start) at += kDay;
        overnight = true;
    }
    // The opening minute counts as open and the closing minute as closed.
    if (at < start) {
        Text = QStringLiteral("закрыто (начало работы в ") + dayTime(Day.Work.Start) + u')';
    } else if (at >= end) {
        // After an overnight shift has ended, the next opening is still ahead on the same day, so
        // the text names the start instead of the end.
        Text = overnight ? QStringLiteral("закрыто (начало работы в ") + dayTime(Day.Work.Start) + u')'
                         : QStringLiteral("закрыто (закончили работу в ") + dayTime(Day.Work.End) + u')';
    } else {
        // Lunch excludes both its ends: with 13:00 to 14:00, 13:00 sharp and 14:00 sharp still
        // read as open.
        const bool lunch = Day.Lunch.Active && at > timeOfDayMs(Day.Lunch.Start) && at < timeOfDayMs(Day.Lunch.End);
        Text = lunch ? QStringLiteral("закрыто (обед)") : QStringLiteral("открыто");
    }
}

int DayOfWeekMondayFirst(plat::TDateTime date) {
    // Day 0 (1899-12-30) was a Saturday.
    const int64_t days = static_cast<int64_t>(std::floor(date));
    // Day 0 gives 5 + 1 = 6, Saturday, and day 2 gives 1, Monday. The remainder of a negative
    // number is negative in C++, so 7 is added before the second % 7: day -6 gives -1, then 6,
    // then 7, Sunday.
    return static_cast<int>(((days + 5) % 7 + 7) % 7) + 1;
}

void WorkTimeNow(const TAdr& Adr, plat::TDateTime now, QString& Text) {
    Text.clear();
    if (!Adr.WorkTime) return;
    // The week table says "Круглосуточно" whatever the day records hold.
    if (Adr.WorkTime->AllTime) {
        Text = QStringLiteral("открыто");
        return;
    }
    const int today = DayOfWeekMondayFirst(now);
    DayStatus(Adr.WorkTime->Days[static_cast<size_t>(today - 1)], now, Text);
}

std::unique_ptr<plat::RVTable> WorkTimeTable(const TAdr& Adr, int today, const plat::RVImageList* icons) {
    if (!Adr.WorkTime) return nullptr;
    const TWorkTime& wt = *Adr.WorkTime;
    // The table starts with the heading row alone. Column 0 is for icons, 1 to 7 are the days and
    // 8 is the right edge. One row is added for round the clock, three for a week without lunch,
    // four with lunch.
    auto table = std::make_unique<plat::RVTable>(1, 9);
    table->Tag = kWorkTimeTable;
    table->BorderWidth = 0;
    table->CellBorderWidth = 0;
    table->CellVSpacing = 0;
    table->CellPadding = 0;
    table->CellHSpacing = 3;
    static const char* const kDayNames[] = {"ПН", "ВТ", "СР", "ЧТ", "ПТ", "СБ", "ВС"};
    const bool weekday = today >= 1 && today <= 5;
    for (int c = 0; c < 9; ++c) {
        plat::RVTableCell& cell = table->Cells(0, c);
        // A share of the cell rather than 25 fixed pixels: the card view has no horizontal
        // scroll bar, so on a narrow panel the columns must shrink to their text.
        cell.BestWidth = plat::RVWidth::Percents(11);
        if (wt.AllTime) {
            cell.Color = c == 0 || c == 8 ? plat::clWhite : c == today ? kToday : kDayActive;
        } else if (c >= 1 && c <= 7) {
            cell.Color = wt.Days[static_cast<size_t>(c - 1)].Work.Active ? kDayActive : kDayInactive;
            // On Saturday and Sunday today's heading keeps its active or inactive colour; the hint
            // below marks it all the same.
            if (c == today && weekday) cell.Color = kToday;
        }
        if (c == today) cell.Hint = QStringLiteral("Сегодня");
        if (c >= 1 && c <= 7) cell.AddNL(QString::fromUtf8(kDayNames[c - 1]), rvs::sTimeWhite, rvs::pCenter);
    }
    table->Cells(0, 0).AddBullet(icons, rvs::iClock, 0, rvs::pCenter);

    // The edge test comes before the test for today. Passing the same colour twice leaves today
    // unmarked, as the merged rows do.
    const auto colourRow = [&](int row, plat::TColor colour, plat::TColor todayColour, bool whiteEdges) {
        for (int c = 0; c < 9; ++c) {
            plat::TColor cc = colour;
            if (c == 0 || (whiteEdges && c == 8)) cc = plat::clWhite;
            else if (c == today) cc = todayColour;
            table->Cells(row, c).Color = cc;
        }
    };
    if (wt.AllTime) {
        const int row = table->AddRow();
        colourRow(row, kLunchRow, kLunchRow, false);
        table->Cells(row, 1).AddNL(QStringLiteral("Круглосуточно"), rvs::sTimeNormal, rvs::pCenter);
        table->MergeCells(row, 1, 7, 1);
        return table;
    }
    for (int which = 0; which < 2; ++which) {
        const int row = table->AddRow();
        colourRow(row, plat::clWhite, kTodayCell, true);
        for (int d = 0; d < 7; ++d) {
            const TWorkDay& day = wt.Days[static_cast<size_t>(d)];
            // The first pass writes the openings, the second the closings. A day off keeps its
            // empty cell, so the columns stay aligned.
            if (day.Work.Active) addTime(table->Cells(row, d + 1), which == 0 ? day.Work.Start : day.Work.End);
        }
    }
    // One day with a lunch is enough for the two lunch rows; the other days stay blank in them.
    bool anyLunch = false;
    for (const TWorkDay& day : wt.Days)
        anyLunch = anyLunch || day.Lunch.Active;
    if (!anyLunch) {
        const int row = table->AddRow();
        colourRow(row, kLunchRow, kLunchRow, false);
        table->Cells(row, 0).AddBullet(icons, rvs::iLunch, 0, rvs::pCenter);
        table->Cells(row, 1).AddNL(QStringLiteral("Без обеда"), rvs::sTimeNormal, rvs::pCenter);
        table->MergeCells(row, 1, 7, 1);
        return table;
    }
    for (int which = 0; which < 2; ++which) {
        const int row = table->AddRow();
        colourRow(row, kLunchRow, kTodayCell, true);
        for (int d = 0; d < 7; ++d) {
            const TWorkDay& day = wt.Days[static_cast<size_t>(d)];
            if (day.Lunch.Active) addTime(table->Cells(row, d + 1), which == 0 ? day.Lunch.Start : day.Lunch.End);
        }
        if (which == 0) table->Cells(row, 0).AddBullet(icons, rvs::iLunch, 0, rvs::pCenter);
    }
    return table;
}
