// The input of a fuzz target: odd first bytes mutate one of the good seeds
// (byte 1 picks it, byte 2 cuts it, then (offset, value) triples), so the fuzzer
// starts deep inside the reader; even first bytes hand the input over as it is.
#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

inline QByteArray fuzzInput(const uint8_t* data, size_t size, const QByteArray* seeds, size_t seedCount) {
    if (size < 3 || (data[0] & 1) == 0 || seedCount == 0)
        return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    QByteArray bytes = seeds[data[1] % seedCount];
    for (size_t i = 3; i + 2 < size && !bytes.isEmpty(); i += 3) {
        const int at = (data[i] | (data[i + 1] << 8)) % int(bytes.size());
        bytes[at] = char(data[i + 2]);
    }
    if (data[2] != 0) bytes.truncate(bytes.size() * data[2] / 256);
    return bytes;
}
