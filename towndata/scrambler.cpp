/*
 * Adds a repeating key to a text byte by byte, or subtracts it to decode; QString text passes
 * through code page 1251 and back.
 */
#include "towndata/scrambler.h"

#include "platform/cp1251.h"

void ScrambleText(QByteArray& s, QByteArrayView key, bool decode) {
    const qsizetype n = key.size();
    if (n == 0) return;
    const int d = decode ? -1 : 1;
    for (qsizetype i = 1; i <= s.size(); ++i) {
        // With n = 4, bytes 1 to 4 use key[1], key[2], key[3] and key[0].
        const int k = static_cast<unsigned char>(key[i % n]);
        const int b = static_cast<unsigned char>(s[i - 1]);
        s[i - 1] = static_cast<char>((b + d * k) & 0xFF);
    }
}

void ScrambleText(QString& s, const QString& key, bool decode) {
    QByteArray bytes = plat::toCp1251(s);
    ScrambleText(bytes, plat::toCp1251(key), decode);
    s = plat::fromCp1251(bytes);
}
