/*
 * Renders short memo texts and sample working hours and compares the results with literal
 * expectations. A memo goes through one of two renderers into an RVData, whose items are paired
 * with their styles from the sheet and flattened into one string, so a single comparison covers
 * text, paragraph breaks, bold and colours. The working-hours tests build day records by hand and
 * pass the moment or the weekday in as an argument, so the real clock plays no part.
 */
#include "features/cards/card_markup.h"
#include "features/cards/rv_styles.h"
#include "features/cards/work_times.h"

#include <gtest/gtest.h>

using plat::RVData;

namespace {

struct Run {
    QString text;
    bool bold = false;
    plat::TColor color = plat::clBlack;
    plat::TColor back = plat::clNone;
    bool newPara = false;
};

// An item holds a style number, so its look is read from the sheet the text was rendered with;
// another sheet could give the same number another look.
std::vector<Run> runs(const RVData& data, const plat::RVStyle& sheet) {
    std::vector<Run> out;
    for (const auto& item : data.Items()) {
        const plat::RVTextStyle& s = sheet.TextStyle(item.StyleNo);
        out.push_back({item.Text, s.Bold, s.Color, s.BackColor, item.StartsParagraph()});
    }
    return out;
}

// The bar is added before the stars, so a bold item that opens a paragraph reads "*|x*", not
// "|*x*". Colours follow the stars in decimal, and black text or an unset background adds nothing.
QString describe(const std::vector<Run>& rs) {
    QStringList parts;
    for (const Run& r : rs) {
        QString p = (r.newPara ? "|" : "") + r.text;
        if (r.bold) p = "*" + p + "*";
        if (r.color != plat::clBlack) p += QString("{c%1}").arg(r.color);
        if (r.back != plat::clNone) p += QString("{k%1}").arg(r.back);
        parts << p;
    }
    return parts.join(" / ");
}

plat::TDateTime at(int h, int m) {
    return plat::EncodeDate(2009, 8, 12) + plat::EncodeTime(h, m, 0);
}

// The lunch hours are filled in as 13:00 to 14:00 even when lunch is false, so a day without lunch
// also checks that the flag counts and not the hours.
TWorkDay day(int sh, int sm, int eh, int em, bool lunch = false) {
    TWorkDay d;
    d.Work = {true, plat::EncodeTime(sh, sm, 0), plat::EncodeTime(eh, em, 0)};
    d.Lunch = {lunch, plat::EncodeTime(13, 0, 0), plat::EncodeTime(14, 0, 0)};
    return d;
}

} // namespace

TEST(CardMarkup, EscapesAndTags) {
    struct Case {
        bool tags;
        const char* text;
        const char* expected;
    };
    // Colour digits come as red, green, blue, but the value keeps red in its lowest byte: FF0000
    // becomes 255, and FFFF00 becomes 255 + 255 * 256 = 65535. A code with too few digits, as in
    // "\c12x", stays in the text as typed.
    const Case cases[] = {
        {false, "a\\bb\\bc", "|a / *b* / c"},
        {false, "\\cFF0000red", "|red{c255}"},
        {false, "\\c12x", "|\\c12x"},
        {false, "a\\\\b", "|a\\b"},
        {false, "one\r\ntwo", "|one / |two"},
        {false, "\\kFFFF00x", "|x{k65535}"},
        // A lone backslash stays literal and does not arm a later letter.
        {false, "C:\\Program files", "|C:\\Program files"},
        {false, "end\\", "|end\\"},
        {false, "\\x", "|\\x"},
        {false, "\\\r\nb", "|\\ / |b"},
        {false, "\\ b\\bB", "|\\ b / *B*"},
        {true, "<B>x</b>", "*|x*"},
        {true, "a<br>b", "|a<br>b"},
        {true, "<b><i>x</i></b> y\r\nz", "*|x* /  y / |z"},
        {true, "</u>plain", "|plain"},
    };
    for (const Case& c : cases) {
        // Rendering adds styles to the sheet, so each case gets a new one and can't lean on a
        // style left by the case before.
        plat::RVStyle sheet;
        rvs::InitRVStyle1(sheet);
        RVData data;
        if (c.tags)
            RenderHtmlMarkup(QString::fromUtf8(c.text), data, sheet);
        else
            RenderEscapeMarkup(QString::fromUtf8(c.text), data, sheet);
        EXPECT_EQ(describe(runs(data, sheet)), QString::fromUtf8(c.expected)) << c.text;
        for (const auto& item : data.Items())
            if (item.StartsParagraph()) {
                EXPECT_EQ(item.ParaNo, rvs::pJustify) << c.text;
            }
    }
    // The tag test of a memo is case-sensitive.
    EXPECT_TRUE(UsesTagMarkup("x <b>y"));
    EXPECT_FALSE(UsesTagMarkup("x <B>y</B>"));
}

TEST(CardMarkup, StylesAreReusedAndNeverLinks) {
    plat::RVStyle sheet;
    rvs::InitRVStyle1(sheet);
    RVData data;
    RenderEscapeMarkup("\\bbold\\b \\c0000FFblue", data, sheet);
    const int grown = sheet.TextStyleCount();
    EXPECT_GT(grown, rvs::kTextStyleCount);
    RenderEscapeMarkup("\\bbold\\b \\c0000FFblue", data, sheet);
    EXPECT_EQ(sheet.TextStyleCount(), grown);
    // Maroon, bold, underlined: the look of the map address link, but no link.
    const int lookalike = EscapeStyleNo(sheet, u'u', 0, EscapeStyleNo(sheet, u'b', 0, EscapeStyleNo(sheet, u'c', plat::clMaroon, 0)));
    // The calls nest from the inside out: colour, then bold, then underline, each starting from
    // the style number the one before returned. Reuse of styles must tell a link from a plain
    // style of the same look.
    EXPECT_NE(lookalike, rvs::sAddr);
    EXPECT_FALSE(sheet.TextStyle(lookalike).Jump);
    EXPECT_FALSE(sheet.TextStyle(lookalike).Standard);
    EXPECT_EQ(HexToColor("FF0000"), 255);
    EXPECT_EQ(HexToColor("00ff00"), 65280);
    EXPECT_EQ(HexToColor("0000FF"), 16711680);
    EXPECT_EQ(HexToColor("aBcDeF"), 0xEFCDAB);
}

TEST(WorkTimes, StatusOfTheDay) {
    struct Case {
        TWorkDay day;
        int h, m;
        const char* expected;
    };
    TWorkDay off;
    // The opening minute counts as open and the closing minute as closed, while 13:00, the first
    // minute of lunch, still counts as open. Hours that end before they start run over midnight:
    // with 20:00 to 4:00, 2:00 is open, and from 4:00 the day is closed until 20:00.
    const Case cases[] = {
        {day(9, 0, 18, 0, true), 8, 0, "закрыто (начало работы в 9:00)"},
        {day(9, 0, 18, 0, true), 9, 0, "открыто"},
        {day(9, 0, 18, 0, true), 18, 0, "закрыто (закончили работу в 18:00)"},
        {day(9, 0, 18, 0, true), 13, 0, "открыто"},
        {day(9, 0, 18, 0, true), 13, 30, "закрыто (обед)"},
        {day(9, 0, 18, 0, true), 18, 30, "закрыто (закончили работу в 18:00)"},
        {day(9, 5, 18, 0), 13, 30, "открыто"},
        {day(20, 0, 4, 0), 2, 0, "открыто"},
        {day(20, 0, 4, 0), 10, 0, "закрыто (начало работы в 20:00)"},
        {day(20, 0, 4, 0), 21, 0, "открыто"},
        {day(20, 0, 4, 0), 20, 0, "открыто"},
        {day(20, 0, 4, 0), 4, 0, "закрыто (начало работы в 20:00)"},
        {off, 12, 0, "закрыто (выходной)"},
        // Start equal to end: open round the clock on that day, lunch aside.
        {day(9, 0, 9, 0), 9, 0, "открыто"},
        {day(9, 0, 9, 0), 8, 59, "открыто"},
        {day(9, 0, 9, 0), 3, 0, "открыто"},
        {day(9, 0, 9, 0), 20, 0, "открыто"},
        {day(0, 0, 0, 0), 0, 0, "открыто"},
        {day(0, 0, 0, 0), 23, 59, "открыто"},
        {day(9, 0, 9, 0, true), 13, 30, "закрыто (обед)"},
    };
    for (const Case& c : cases) {
        QString text = "x";
        DayStatus(c.day, at(c.h, c.m), text);
        EXPECT_EQ(text, QString::fromUtf8(c.expected)) << c.h << ":" << c.m;
    }
    QString t;
    FormatDayTime(plat::EncodeTime(9, 5, 0), t);
    EXPECT_EQ(t, "9:05");
    // Here Monday is 1, so Wednesday is 3; the Days array counts from 0 and keeps the same day at
    // index 2.
    EXPECT_EQ(DayOfWeekMondayFirst(at(0, 0)), 3);
}

TEST(WorkTimes, StatusOfAnAddressToday) {
    // at() is a Wednesday: day record 2.
    auto wt = std::make_shared<TWorkTime>();
    wt->Days[2] = day(9, 0, 18, 0, true);
    TAdr adr;
    QString text = "x";
    WorkTimeNow(adr, at(12, 0), text);
    EXPECT_EQ(text, "") << "no work time";
    adr.WorkTime = wt;
    WorkTimeNow(adr, at(13, 30), text);
    EXPECT_EQ(text, QString::fromUtf8("закрыто (обед)"));
    WorkTimeNow(adr, at(12, 0) + 1, text); // Thursday has no record
    EXPECT_EQ(text, QString::fromUtf8("закрыто (выходной)"));
    // Round the clock is open even where the day records say otherwise.
    wt->AllTime = true;
    for (int h : {0, 3, 13, 23}) {
        WorkTimeNow(adr, at(h, 30) + 1, text);
        EXPECT_EQ(text, QString::fromUtf8("открыто")) << h;
    }
}

TEST(WorkTimes, WeekTable) {
    TAdr adr;
    EXPECT_EQ(WorkTimeTable(adr, 3, nullptr), nullptr);
    auto wt = std::make_shared<TWorkTime>();
    for (int d = 0; d < 5; ++d)
        wt->Days[static_cast<size_t>(d)] = day(9, 0, 18, 30);
    adr.WorkTime = wt;
    const auto& icons = rvs::DljaKartochki();

    auto table = WorkTimeTable(adr, 3, &icons);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Tag, 1002);
    ASSERT_EQ(table->RowCount(), 4); // days, opening, closing, "Без обеда"
    // Columns 1 to 7 are Monday to Sunday, so the argument 3 marks column 3 as today.
    EXPECT_EQ(table->Cells(0, 3).Color, 15759360);
    EXPECT_EQ(table->Cells(0, 3).Hint, QString::fromUtf8("Сегодня"));
    EXPECT_EQ(table->Cells(0, 6).Color, 204);
    EXPECT_EQ(table->Cells(0, 1).Item(0).Text, QString::fromUtf8("ПН"));
    EXPECT_EQ(table->Cells(2, 1).Item(0).Text, "18");
    EXPECT_EQ(table->Cells(2, 1).Item(1).Text, "30");
    EXPECT_EQ(table->Cells(2, 1).Item(1).StyleNo, rvs::sTimeSuper);
    EXPECT_EQ(table->Cells(1, 3).Color, 5505023);
    EXPECT_EQ(table->Cells(1, 6).ItemCount(), 0);
    EXPECT_EQ(table->Cells(3, 1).Item(0).Text, QString::fromUtf8("Без обеда"));
    EXPECT_EQ(table->Cells(3, 1).ColSpan(), 7);

    // Saturday keeps its own colour; lunches make two rows.
    wt->Days[0].Lunch.Active = true;
    table = WorkTimeTable(adr, 6, &icons);
    EXPECT_EQ(table->Cells(0, 6).Color, 204);
    // One day with lunch is enough to replace the single merged row by two, lunch start and lunch
    // end; a day without lunch leaves its cell empty there.
    ASSERT_EQ(table->RowCount(), 5);
    EXPECT_EQ(table->Cells(3, 1).Item(0).Text, "13");
    EXPECT_EQ(table->Cells(3, 2).ItemCount(), 0);

    wt->AllTime = true;
    table = WorkTimeTable(adr, 6, &icons);
    ASSERT_EQ(table->RowCount(), 2);
    // Round the clock, the colour of today wins over Saturday's own colour, unlike in the table
    // above for the same day 6.
    EXPECT_EQ(table->Cells(0, 6).Color, 15759360);
    EXPECT_EQ(table->Cells(1, 1).Item(0).Text, QString::fromUtf8("Круглосуточно"));
}
