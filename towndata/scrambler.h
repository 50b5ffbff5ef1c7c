// The additive text scrambler of info.dat and the stored user id. It is
// obfuscation for compatibility with existing town files, not protection.
#pragma once

#include <QByteArray>
#include <QString>

// The key shared by velmora and updater.
inline constexpr char kScrambleKey[] = "qomu";

// Byte i (from 1) moves by key[(i mod n) + 1], up when encoding, down when
// decoding, modulo 256. An empty key leaves s unchanged.
void ScrambleText(QByteArray& s, QByteArrayView key, bool decode);
// The same on the code page 1251 bytes of a text.
void ScrambleText(QString& s, const QString& key, bool decode);
