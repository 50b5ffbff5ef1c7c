// Bounded little-endian reading and writing of binary file formats. A read past
// the end throws ShortRead, so a truncated or hostile file never yields garbage.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <stdexcept>

namespace plat {

class ShortRead : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class BinReader {
public:
    explicit BinReader(QByteArrayView data) : data_(data) {}

    qsizetype pos() const { return pos_; }
    qsizetype size() const { return data_.size(); }
    qsizetype remaining() const { return data_.size() - pos_; }
    bool atEnd() const { return pos_ >= data_.size(); }
    void seek(qsizetype pos);
    void skip(qsizetype count);

    uint8_t u8();
    int8_t i8() { return static_cast<int8_t>(u8()); }
    uint16_t u16();
    int16_t i16() { return static_cast<int16_t>(u16()); }
    uint32_t u32();
    int32_t i32() { return static_cast<int32_t>(u32()); }
    uint64_t u64();
    int64_t i64() { return static_cast<int64_t>(u64()); }
    float f32();
    double f64();
    QByteArray bytes(qsizetype count);
    QByteArrayView view(qsizetype count);
    // Delphi ShortString[capacity]: a length byte and capacity bytes of storage.
    // A length over the capacity is clamped to it.
    QByteArray shortString(int capacity);

private:
    void need(qsizetype count) const;

    QByteArrayView data_;
    qsizetype pos_ = 0;
};

class BinWriter {
public:
    BinWriter() = default;

    const QByteArray& data() const { return data_; }
    QByteArray take() { return std::move(data_); }
    qsizetype size() const { return data_.size(); }

    BinWriter& u8(uint8_t v);
    BinWriter& i8(int8_t v) { return u8(static_cast<uint8_t>(v)); }
    BinWriter& u16(uint16_t v);
    BinWriter& i16(int16_t v) { return u16(static_cast<uint16_t>(v)); }
    BinWriter& u32(uint32_t v);
    BinWriter& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    BinWriter& u64(uint64_t v);
    BinWriter& i64(int64_t v) { return u64(static_cast<uint64_t>(v)); }
    BinWriter& f32(float v);
    BinWriter& f64(double v);
    BinWriter& bytes(QByteArrayView v);
    BinWriter& zeros(qsizetype count);
    // Length byte, then the text padded with zeros to capacity bytes.
    BinWriter& shortString(QByteArrayView text, int capacity);
    // Overwrites 4 bytes at pos (for sizes known only later).
    void patchU32(qsizetype pos, uint32_t v);

private:
    QByteArray data_;
};

} // namespace plat
