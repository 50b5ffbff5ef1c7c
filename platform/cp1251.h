// Code page 1251 both ways. Town files store Russian text in this code page and
// Qt 6 carries no codec for it. Every byte maps to one character and back, so
// scrambled texts survive a round trip (0x98, unassigned, maps to U+0098).
#pragma once

#include <QByteArray>
#include <QString>

namespace plat {

QString fromCp1251(QByteArrayView bytes);
// The same into out, reusing its storage when out is not shared.
void fromCp1251(QByteArrayView bytes, QString& out);
// Characters the code page lacks become '?'.
QByteArray toCp1251(QStringView text);
// The byte of one character, -1 when the code page lacks it.
int toCp1251Byte(char16_t u);
// True when every character of text has a cp1251 byte.
bool representableInCp1251(QStringView text);

} // namespace plat
