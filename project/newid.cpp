/*
 * Builds each identifier from two 64-bit draws of a per-thread generator, then overwrites the six
 * bits that mark its kind.
 */
#include "newid.h"

#include <QtEndian>

#include <cstring>
#include <random>

namespace {

std::mt19937_64 seededGenerator()
{
    std::random_device source;
    std::seed_seq seed { source(), source(), source(), source(), source(), source(), source(), source() };
    return std::mt19937_64(seed);
}

} // namespace

QUuid newId()
{
    // Seeded on the thread's first call; as no other thread uses it, it needs no lock.
    thread_local std::mt19937_64 generator = seededGenerator();
    uchar bytes[16];
    const quint64 high = generator();
    const quint64 low = generator();
    std::memcpy(bytes, &high, 8);
    std::memcpy(bytes + 8, &low, 8);
    // Version 4 in the high nibble of byte 6, the variant 10xx in byte 8.
    bytes[6] = uchar((bytes[6] & 0x0f) | 0x40);
    bytes[8] = uchar((bytes[8] & 0x3f) | 0x80);
    return QUuid::fromRfc4122(QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), 16));
}
