/*
 * Converts between numbers, dates and text. Dates travel as doubles: the encoding functions build
 * a day number, the decoding ones split it, and FormatDateTime and ToQDateTime work from those
 * parts. Number parsing rests on the Try functions, which report failure through their result; the
 * throwing and fallback forms wrap them. The one piece of shared state is the replaceable clock,
 * which Now reads and Date reaches through Now.
 */
#include "platform/rtl.h"

#include <cfenv>
#include <cmath>
#include <limits>

namespace plat {

namespace {

constexpr qint64 kUnixEpochDay = 25569; // 1970-01-01 as a day number
constexpr double kMsPerDay = 86400000.0;

// A function-local static is built on first use, so the clock is ready even for a call made while
// other statics are still being initialised.
Clock& clockRef() {
    static Clock clock;
    return clock;
}

// Casting a double outside int64 is undefined, so the limits are tested first. The bound is 2^63,
// which a double holds exactly while 2^63 - 1 is not representable, hence >= in the upper test.
// NaN becomes 0.
int64_t saturate(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    if (v <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

// Counts control characters as blanks too, so tabs and line ends are cut along with spaces.
bool isTrimmed(QChar c) { return c.unicode() <= 0x20; }

} // namespace

int64_t Round(double value) {
    // nearbyint follows the current rounding mode; the map engine keeps it at nearest.
    const int old = std::fegetround();
    // The mode belongs to the thread's floating-point environment, so it is changed only when
    // needed and put back before returning.
    if (old != FE_TONEAREST) std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(value);
    if (old != FE_TONEAREST) std::fesetround(old);
    return saturate(r);
}

int64_t Trunc(double value) { return saturate(std::trunc(value)); }

// Counts whole days from 1899-12-30: 1899-12-31 gives 1 and 1970-01-01 gives 25569. Days that do
// not exist, such as 30 February, fail QDate's validity check.
TDateTime EncodeDate(int year, int month, int day) {
    const QDate d(year, month, day);
    if (!d.isValid() || year < 1 || year > 9999) throw ConvertError("invalid date");
    return static_cast<double>(QDate(1899, 12, 30).daysTo(d));
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
        msec > 999)
        throw ConvertError("invalid time");
    // The 60.0 keeps the sum in floating point. 18:00 gives 64800000 / 86400000 = 0.75.
    return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / kMsPerDay;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    const QDate d = QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(value)));
    year = d.year();
    month = d.month();
    day = d.day();
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
    // Delphi takes the time from the absolute fraction, also for days before 1899-12-30.
    double frac = std::fabs(value - std::trunc(value));
    auto ms = static_cast<int64_t>(std::llround(frac * kMsPerDay));
    // A fraction less than half a millisecond short of midnight rounds up to 86400000, which would
    // read as hour 24. It is held at 23:59:59.999 because the date is decoded separately and would
    // not move on to the next day.
    if (ms >= 86400000) ms = 86399999;
    hour = static_cast<int>(ms / 3600000);
    minute = static_cast<int>(ms / 60000 % 60);
    second = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}

TDateTime FromQDateTime(const QDateTime& value) {
    // A day number carries no time zone, so the value is brought to local time before its date and
    // time are read.
    const QDateTime local = value.toLocalTime();
    const double days = static_cast<double>(QDate(1899, 12, 30).daysTo(local.date()));
    return days + local.time().msecsSinceStartOfDay() / kMsPerDay;
}

QDateTime ToQDateTime(TDateTime value) {
    int y, m, d, h, n, s, ms;
    DecodeDate(value, y, m, d);
    DecodeTime(value, h, n, s, ms);
    return QDateTime(QDate(y, m, d), QTime(h, n, s, ms));
}

void setClock(Clock clock) { clockRef() = std::move(clock); }

TDateTime Now() {
    const Clock& c = clockRef();
    // An empty function tests false and selects the system clock. A replacement's result goes
    // through the same conversion to local time.
    return FromQDateTime(c ? c() : QDateTime::currentDateTime());
}

TDateTime Date() { return std::floor(Now()); }

// Leaves value untouched on failure. The number is gathered in 64 bits and narrowed only after the
// range check, so -2147483648 passes although its digits alone exceed int32.
bool TryStrToInt(const QString& text, int32_t& value) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    bool ok = false;
    qlonglong v = 0;
    int signPos = 0;
    bool negative = false;
    if (t[0] == u'-' || t[0] == u'+') {
        negative = t[0] == u'-';
        signPos = 1;
    }
    const QString body = t.mid(signPos);
    // The sign has already been taken off, and toLongLong would accept another one or leading
    // blanks. This refuses "--5" and "- 5".
    if (body.isEmpty() || body[0] == u'-' || body[0] == u'+' || body[0].isSpace()) return false;
    // The sign stands before the prefix, so "-$10" gives -16. Hex is not wrapped to negative
    // values: "$FFFFFFFF" is 4294967295 and fails the range check.
    if (body.startsWith(u'$'))
        v = body.mid(1).toLongLong(&ok, 16);
    else if (body.startsWith(u"0x", Qt::CaseInsensitive))
        v = body.mid(2).toLongLong(&ok, 16);
    else {
        for (QChar c : body)
            if (c < u'0' || c > u'9') return false;
        v = body.toLongLong(&ok, 10);
    }
    if (!ok) return false;
    if (negative) v = -v;
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
    value = static_cast<int32_t>(v);
    return true;
}

int32_t StrToInt(const QString& text) {
    int32_t v = 0;
    if (!TryStrToInt(text, v)) throw ConvertError("'" + text.toStdString() + "' is not a valid integer value");
    return v;
}

// The fallback serves for malformed text and for numbers outside int32 alike.
int32_t StrToIntDef(const QString& text, int32_t fallback) {
    int32_t v = 0;
    return TryStrToInt(text, v) ? v : fallback;
}

bool TryStrToFloat(const QString& text, double& value) {
    QString t = text.trimmed();
    if (t.isEmpty()) return false;
    t.replace(u',', u'.');
    for (QChar c : t)
        if (!(c.isDigit() || c == u'.' || c == u'-' || c == u'+' || c == u'e' || c == u'E')) return false;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return false;
    value = v;
    return true;
}

double StrToFloat(const QString& text) {
    double v = 0;
    if (!TryStrToFloat(text, v))
        throw ConvertError("'" + text.toStdString() + "' is not a valid floating point value");
    return v;
}

QString FloatToStr(double value) {
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Fifteen digits hide binary noise: 0.1 + 0.2 prints as "0,3". The 'g' form switches to an
    // exponent for large values, so 1e15 gives "1e+15".
    QString s = QString::number(value, 'g', 15);
    s.replace(u'.', u',');
    return s;
}

QString FloatToStrFixed(double value, int decimals) {
    QString s = QString::number(value, 'f', decimals);
    s.replace(u'.', u',');
    return s;
}

// Walks the format in runs of the same letter, ignoring case; the run's length picks the padded or
// the plain form. With 45000.5, "dd.mm.yyyy hh:nn" gives "15.03.2023 12:00".
QString FormatDateTime(const QString& format, TDateTime value) {
    int y, m, d, h, n, s, ms;
    DecodeDate(value, y, m, d);
    DecodeTime(value, h, n, s, ms);
    QString out;
    const auto two = [](int v) { return QString::number(v).rightJustified(2, u'0'); };
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i].toLower();
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run].toLower() == c) ++run;
        if (format[i] == u'"' || format[i] == u'\'') {
            const QChar quote = format[i];
            const qsizetype end = format.indexOf(quote, i + 1);
            // An unclosed quote makes the rest of the format literal text.
            if (end < 0) {
                out += format.mid(i + 1);
                break;
            }
            out += format.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        switch (c.unicode()) {
        case 'd': out += run >= 2 ? two(d) : QString::number(d); break;
        // Here m means the month wherever it stands; minutes are written with n.
        case 'm': out += run >= 2 ? two(m) : QString::number(m); break;
        // Fewer than four letters give the last two digits of the year.
        case 'y': out += run >= 4 ? QString::number(y).rightJustified(4, u'0') : two(y % 100); break;
        case 'h': out += run >= 2 ? two(h) : QString::number(h); break;
        case 'n': out += run >= 2 ? two(n) : QString::number(n); break;
        case 's': out += run >= 2 ? two(s) : QString::number(s); break;
        default: out += format.mid(i, run); break;
        }
        i += run;
    }
    return out;
}

QString Trim(const QString& text) { return TrimRight(TrimLeft(text)); }

QString TrimLeft(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && isTrimmed(text[i])) ++i;
    return text.mid(i);
}

QString TrimRight(const QString& text) {
    qsizetype n = text.size();
    while (n > 0 && isTrimmed(text[n - 1])) --n;
    return text.left(n);
}

// Letters outside a to z stay as they are, Cyrillic included; AnsiUpperCase maps those.
QString UpperCase(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
    return out;
}

QString LowerCase(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
    return out;
}

QString AnsiUpperCase(const QString& text) { return text.toUpper(); }
QString AnsiLowerCase(const QString& text) { return text.toLower(); }

int Pos(const QString& sub, const QString& text) {
    // indexOf finds an empty text at index 0, which would be reported as position 1. Otherwise its
    // -1 for "absent" becomes 0 by the addition below.
    if (sub.isEmpty()) return 0;
    return static_cast<int>(text.indexOf(sub)) + 1;
}

} // namespace plat
