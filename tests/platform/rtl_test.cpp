/*
 * Checks the rounding, text-to-number, date, clock and string helpers of plat against fixed
 * expected values. Conversions that throw ConvertError are tried with unusable input beside usable
 * input. Two tests change state that outlives them, the floating-point rounding mode and the
 * injected clock, and both put it back before they end so that later tests start from the normal
 * setting.
 */
#include "platform/rtl.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

using namespace plat;

TEST(Rtl, RoundTiesToEven) {
    // Exact ties go to the even neighbour: 2.5 gives 2 but 3.5 gives 4, while 2.5001 is no tie and
    // gives 3. Values outside the range of int64_t saturate, and NaN becomes 0.
    struct Row {
        double in;
        int64_t out;
    } rows[] = {{0.5, 0},  {1.5, 2},   {2.5, 2},  {3.5, 4},    {-0.5, 0},  {-1.5, -2},
                {-2.5, -2}, {2.4999, 2}, {2.5001, 3}, {1e300, INT64_MAX}, {NAN, 0}};
    for (const Row& r : rows) EXPECT_EQ(Round(r.in), r.out) << r.in;
}

TEST(Rtl, RoundIgnoresAForeignRoundingMode) {
    // Rounding that followed the current mode would turn 2.5 into 3 here.
    std::fesetround(FE_UPWARD);
    EXPECT_EQ(Round(2.5), 2);
    EXPECT_EQ(std::fegetround(), FE_UPWARD);
    // The mode belongs to the thread, so leaving it upward would leak into the tests that follow.
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(Trunc(-2.7), -2);
}

TEST(Rtl, StrToIntTable) {
    // Blanks around the number and a single sign are accepted, and $ marks hexadecimal: $1F is 1 *
    // 16 + 15 = 31. The range is that of int32_t, so 2147483648 is refused while -2147483648 still
    // fits.
    struct Row {
        const char* text;
        bool ok;
        int32_t value;
    } rows[] = {{"2009", true, 2009}, {" 7 ", true, 7},     {"-12", true, -12},   {"+5", true, 5},
                {"$1F", true, 31},    {"", false, 0},       {"7a", false, 0},     {"1.5", false, 0},
                {"--1", false, 0},    {"2147483648", false, 0}, {"-2147483648", true, INT32_MIN}};
    for (const Row& r : rows) {
        int32_t v = 0;
        EXPECT_EQ(TryStrToInt(QString::fromUtf8(r.text), v), r.ok) << r.text;
        if (r.ok) {
            EXPECT_EQ(v, r.value) << r.text;
        }
    }
    EXPECT_THROW(StrToInt(QStringLiteral("x")), ConvertError);
    EXPECT_EQ(StrToIntDef(QStringLiteral("x"), -1), -1);
}

TEST(Rtl, FloatsUseTheDecimalCommaAndReadBothSeparators) {
    EXPECT_DOUBLE_EQ(StrToFloat(QStringLiteral("1,5")), 1.5);
    EXPECT_DOUBLE_EQ(StrToFloat(QStringLiteral("1.5")), 1.5);
    EXPECT_THROW(StrToFloat(QStringLiteral("1,5x")), ConvertError);
    EXPECT_THROW(StrToFloat(QStringLiteral("nan")), ConvertError);
    EXPECT_EQ(FloatToStr(1.5), QStringLiteral("1,5"));
    // A whole number is written without a separator or trailing zeros.
    EXPECT_EQ(FloatToStr(100), QStringLiteral("100"));
    EXPECT_EQ(FloatToStrFixed(2.345, 1), QStringLiteral("2,3"));
}

TEST(Rtl, DayNumbers) {
    // Day 0 is 30 December 1899; dates count whole days from there and the time is the fraction of
    // a day.
    EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_DOUBLE_EQ(EncodeDate(2009, 7, 1), 39995);
    EXPECT_THROW(EncodeDate(2009, 2, 30), ConvertError);
    // 8:05:09 is 29109 of 86400 seconds, a fraction a double cannot hold exactly, so decoding has
    // to round to get 9 seconds and 0 milliseconds instead of 8 and 999.
    const TDateTime t = EncodeDate(2026, 12, 15) + EncodeTime(8, 5, 9);
    int y, m, d, h, n, s, ms;
    DecodeDate(t, y, m, d);
    DecodeTime(t, h, n, s, ms);
    EXPECT_EQ((std::array{y, m, d, h, n, s, ms}), (std::array{2026, 12, 15, 8, 5, 9, 0}));
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd.mm.yyyy h:nn:ss"), t), QStringLiteral("15.12.2026 8:05:09"));
    EXPECT_DOUBLE_EQ(FromQDateTime(ToQDateTime(t)), t);
}

TEST(Rtl, InjectedClock) {
    setClock([] { return QDateTime(QDate(2010, 1, 2), QTime(12, 0)); });
    EXPECT_DOUBLE_EQ(Now(), EncodeDate(2010, 1, 2) + 0.5);
    EXPECT_DOUBLE_EQ(Date(), EncodeDate(2010, 1, 2));
    // An empty function brings back the real clock, which the check below tells from the injected
    // 2010.
    setClock({});
    EXPECT_GT(Now(), EncodeDate(2020, 1, 1));
}

TEST(Rtl, TrimKeepsNoBreakSpaceAndCaseCoversCyrillic) {
    EXPECT_EQ(Trim(QString::fromUtf8("\t a b \r\n")), QStringLiteral("a b"));
    EXPECT_EQ(Trim(QString::fromUtf8("\u00A0\u00A0")), QString::fromUtf8("\u00A0\u00A0"));
    EXPECT_EQ(AnsiUpperCase(QString::fromUtf8("пекарня ёлка")), QString::fromUtf8("ПЕКАРНЯ ЁЛКА"));
    EXPECT_EQ(AnsiLowerCase(QString::fromUtf8("НОВГОРОДСКАЯ ОБЛАСТЬ")), QString::fromUtf8("новгородская область"));
    // UpperCase changes ASCII letters only, unlike AnsiUpperCase above.
    EXPECT_EQ(UpperCase(QString::fromUtf8("abc где")), QString::fromUtf8("ABC где"));
    // Positions count from 1, which leaves 0 free to mean not found.
    EXPECT_EQ(Pos(QStringLiteral("*"), QStringLiteral("ab*c")), 3);
    EXPECT_EQ(Pos(QStringLiteral("*"), QStringLiteral("abc")), 0);
}
