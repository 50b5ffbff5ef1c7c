// A measured distance as the measure window shows it: thousands of metres, a
// blank, the metres padded to three digits, one truncated decimal, " м".
#pragma once

#include <QString>

void FormatDistance(double Metres, QString& Text);
QString FormatDistance(double Metres);
