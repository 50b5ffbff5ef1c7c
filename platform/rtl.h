// Run-time conversions with the semantics the town data and the map engine rely on:
// banker's rounding, Delphi-style day numbers, strict integer parsing and the
// Russian number and date conventions of the guide's users.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <stdexcept>

namespace plat {

// Raised where a text is not the number it should be (StrToInt, StrToFloat).
class ConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Round to nearest with ties to even (2.5 -> 2, 3.5 -> 4). Values outside
// int64 saturate instead of invoking undefined behaviour.
int64_t Round(double value);
int64_t Trunc(double value);

// Day numbers: days since 1899-12-30, the fraction being the time of day.
using TDateTime = double;

TDateTime EncodeDate(int year, int month, int day); // throws ConvertError on a bad date
TDateTime EncodeTime(int hour, int minute, int second, int msec = 0);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
TDateTime FromQDateTime(const QDateTime& value);
QDateTime ToQDateTime(TDateTime value);

// The clock behind Now(); tests replace it.
using Clock = std::function<QDateTime()>;
void setClock(Clock clock); // an empty function restores the system clock
TDateTime Now();
TDateTime Date();

// Decimal integer with an optional sign and surrounding blanks; "$" hex as Delphi.
int32_t StrToInt(const QString& text);
int32_t StrToIntDef(const QString& text, int32_t fallback);
bool TryStrToInt(const QString& text, int32_t& value);
// Accepts both "," and "." as decimal separator.
double StrToFloat(const QString& text);
bool TryStrToFloat(const QString& text, double& value);
// Shortest text with up to 15 significant digits, decimal comma.
QString FloatToStr(double value);
// Format with fixed decimals and decimal comma (Delphi's FloatToStrF ffFixed).
QString FloatToStrFixed(double value, int decimals);

// Subset of FormatDateTime: d dd m mm yy yyyy h hh n nn s ss; "..." literals.
QString FormatDateTime(const QString& format, TDateTime value);

// Removes characters up to and including the blank at both ends, as Delphi does:
// a no-break space (U+00A0) is kept.
QString Trim(const QString& text);
QString TrimLeft(const QString& text);
QString TrimRight(const QString& text);

// ASCII-only case mapping, and the full mapping that covers Cyrillic (ё/Ё included).
QString UpperCase(const QString& text);
QString LowerCase(const QString& text);
QString AnsiUpperCase(const QString& text);
QString AnsiLowerCase(const QString& text);

// Delphi's Pos: 1-based position of sub in text, 0 when absent.
int Pos(const QString& sub, const QString& text);

} // namespace plat
