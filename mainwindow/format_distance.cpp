/*
 * Cuts a distance to whole tenths once, then splits only integers, so no digit is rounded twice.
 */
#include "mainwindow/format_distance.h"

#include <cmath>
#include <cstdint>

void FormatDistance(double Metres, QString& Text) {
    // Whole tenths first: splitting the binary value would turn 2.3 into 2.2.
    double tenthsValue = std::floor(std::fabs(Metres) * 10 + 1e-6);
    // NaN, infinity and huge values show as zero, because converting them to int64_t would be
    // undefined.
    if (!std::isfinite(tenthsValue) || tenthsValue > 9.0e17) tenthsValue = 0;
    const auto tenths = int64_t(tenthsValue);
    // 1234.56 gives 12345 tenths, which split into 1, 234 and 5: "1 234.5 м".
    const int64_t thousands = tenths / 10000;
    const int64_t units = tenths / 10 % 1000;
    const int64_t fraction = tenths % 10;
    // -0.04 has no whole tenth, so it shows as 0.0 without a minus.
    Text = Metres < 0 && tenths != 0 ? QStringLiteral("-") : QString();
    if (thousands != 0)
        Text += QString::number(thousands) + QLatin1Char(' ') +
                QStringLiteral("%1").arg(units, 3, 10, QLatin1Char('0'));
    else
        Text += QString::number(units);
    Text += QLatin1Char('.') + QString::number(fraction) + QStringLiteral(" м");
}

QString FormatDistance(double Metres) {
    QString text;
    FormatDistance(Metres, text);
    return text;
}
