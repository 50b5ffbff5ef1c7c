// The map field of a town's settings table: the map stream cut into blocks of
// S bytes, stored in a permuted order, each block XORed with a 10-byte key.
// Layout: 5 filler bytes, Int32 N, 5 filler bytes, Int32 S, then N entries of
// one filler byte and an Int32 block number (taken modulo 1000, counting from 1),
// then the N stored blocks. The stream is the blocks in entry order.
#pragma once

#include "platform/db.h"

#include <QByteArray>

#include <array>
#include <atomic>
#include <cstdint>

inline constexpr std::array<uint8_t, 10> kMapBlobKey = {0x5A, 0xC3, 0x17, 0x8E, 0x61,
                                                        0xF0, 0x2B, 0x94, 0x3D, 0xA6};
inline constexpr int kMapFieldHeaderSize = 18;

// An uninitialised buffer for a map stream of size bytes. A large stream is written
// once from end to end: it is given huge pages where the kernel has them, so that it
// takes one page fault for every 2 MiB instead of one for every 4 KiB, and its pages
// are made before it is returned, on several threads.
QByteArray MapStreamBuffer(qsizetype size);

// XORs byte j of the block with key byte j mod 10; the same call scrambles.
void MapBlobDescramble(uint8_t* block, int size);

// Refuses a map field whose header or block table does not describe its bytes:
// N and S positive, the blocks inside the field, each block number (mod 1000)
// naming one of the N blocks. Throws std::runtime_error.
void ValidateMapField(const QByteArray& field);

// The stream held by a map field; validates the field first (ValidateMapField),
// so nothing is allocated for a table that its bytes do not hold.
QByteArray DecodeMapField(const QByteArray& field);
// The same for a dataset's field; a deferred one is read block by block from the
// database into its place in the stream, with no copy of the whole field. A read
// given a stop flag ends with std::runtime_error once the flag is set.
QByteArray DecodeMapField(const plat::db::Field& field, const std::atomic<bool>* stop = nullptr);
