/*
 * Turns byte counts into short size texts, scaling by powers of 1024 and rounding to tenths.
 */
#include "updates/format_size.h"

#include <cmath>

QString FormatOneDecimal(double x) {
    // Rounding comes before the split, so a carry reaches the whole part: 1.96 gives 20 tenths,
    // whole 2, fraction 0, hence "2".
    const double tenths = std::floor(std::fabs(x) * 10.0 + 0.5);
    const auto whole = static_cast<long long>(tenths / 10.0);
    const int fraction = static_cast<int>(std::fmod(tenths, 10.0));
    // Testing tenths as well keeps -0.04 from becoming "-0".
    QString s = (x < 0 && tenths > 0 ? QStringLiteral("-") : QString()) + QString::number(whole);
    if (fraction != 0) s += u',' + QString::number(fraction);
    return s;
}

QString FormatSize(int64_t size) {
    constexpr int64_t kKb = 1024, kMb = kKb * 1024, kGb = kMb * 1024;
    if (size < 0) return QStringLiteral("0б");
    if (size < kKb) return QString::number(size) + QStringLiteral("б");
    if (size < kMb) return FormatOneDecimal(static_cast<double>(size) / kKb) + QStringLiteral("Кб");
    if (size < kGb) return FormatOneDecimal(static_cast<double>(size) / kMb) + QStringLiteral("Мб");
    return FormatOneDecimal(static_cast<double>(size) / kGb) + QStringLiteral("Гб");
}
