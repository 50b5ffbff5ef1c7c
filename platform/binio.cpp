/*
 * Turns a byte buffer into numbers, byte runs and length-prefixed text, and back. The reader moves
 * a position through a view it does not own, so the viewed bytes must outlive it, and one bounds
 * check guards its reads. Numbers are built byte by byte and floats travel as integer bit
 * patterns, so the host's byte order does not matter. The writer appends to its own buffer; only
 * patchU32 goes back over bytes already written.
 */
#include "platform/binio.h"

#include <cstring>
#include <string>

namespace plat {

// Compares with the bytes left rather than adding count to pos_, which could overflow; this relies
// on pos_ never passing the size.
void BinReader::need(qsizetype count) const {
    if (count < 0 || count > data_.size() - pos_)
        throw ShortRead("read of " + std::to_string(count) + " bytes at " + std::to_string(pos_) + " past end " +
                        std::to_string(data_.size()));
}

// The end itself is a valid position: a later read of one byte throws there, a read of zero bytes
// does not.
void BinReader::seek(qsizetype pos) {
    if (pos < 0 || pos > data_.size()) throw ShortRead("seek past end");
    pos_ = pos;
}

void BinReader::skip(qsizetype count) {
    need(count);
    pos_ += count;
}

uint8_t BinReader::u8() {
    need(1);
    return static_cast<uint8_t>(data_[pos_++]);
}

uint16_t BinReader::u16() {
    need(2);
    const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
    pos_ += 2;
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t BinReader::u32() {
    need(4);
    const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
    pos_ += 4;
    // Each byte is widened before its shift, since a top byte of 0x80 or more would reach the sign
    // bit of an int.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint64_t BinReader::u64() {
    // Separate statements fix the order of the two reads; within one expression it would be
    // unspecified.
    const uint64_t lo = u32();
    const uint64_t hi = u32();
    return lo | (hi << 32);
}

float BinReader::f32() {
    const uint32_t bits = u32();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

double BinReader::f64() {
    const uint64_t bits = u64();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

QByteArray BinReader::bytes(qsizetype count) { return view(count).toByteArray(); }

QByteArrayView BinReader::view(qsizetype count) {
    need(count);
    QByteArrayView v = data_.sliced(pos_, count);
    pos_ += count;
    return v;
}

QByteArray BinReader::shortString(int capacity) {
    need(1 + capacity);
    int len = u8();
    if (len > capacity) len = capacity;
    QByteArray s = data_.sliced(pos_, len).toByteArray();
    // Skips the whole storage, not just the text: with capacity 10 and length 3 the position moves
    // 11 bytes in all.
    pos_ += capacity;
    return s;
}

BinWriter& BinWriter::u8(uint8_t v) {
    data_.append(static_cast<char>(v));
    return *this;
}

BinWriter& BinWriter::u16(uint16_t v) {
    u8(v & 0xFF);
    return u8(v >> 8);
}

BinWriter& BinWriter::u32(uint32_t v) {
    u16(v & 0xFFFF);
    return u16(v >> 16);
}

BinWriter& BinWriter::u64(uint64_t v) {
    u32(static_cast<uint32_t>(v));
    return u32(static_cast<uint32_t>(v >> 32));
}

BinWriter& BinWriter::f32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return u32(bits);
}

BinWriter& BinWriter::f64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return u64(bits);
}

BinWriter& BinWriter::bytes(QByteArrayView v) {
    data_.append(v);
    return *this;
}

BinWriter& BinWriter::zeros(qsizetype count) {
    data_.append(count, '\0');
    return *this;
}

BinWriter& BinWriter::shortString(QByteArrayView text, int capacity) {
    const qsizetype len = std::min<qsizetype>(text.size(), capacity);
    u8(static_cast<uint8_t>(len));
    data_.append(text.first(len));
    return zeros(capacity - len);
}

// The four bytes must already have been written; the size stays as it is.
void BinWriter::patchU32(qsizetype pos, uint32_t v) {
    for (int i = 0; i < 4; ++i) data_[pos + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

} // namespace plat
