// The three check values of the block protocols, computed over the data bytes of a frame: the
// one-byte checksum, CRC-16 (polynomial 1021h from 0, the XMODEM form) and the 32-bit value
// (EDB88320h shifted right, four zero bytes fed after the data, no final inversion) from 0 or
// from FFFFFFFFh. Table-driven; the tables give the same values as the bit-serial registers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace transfer {

uint8_t checksum8(const uint8_t *data, size_t n);
uint16_t crc16(const uint8_t *data, size_t n, uint16_t crc = 0);

// The 32-bit register as the protocol defines it: start 0, or FFFFFFFFh when the two sides
// agreed on it.
uint32_t crc32Value(const uint8_t *data, size_t n, bool fromOnes);

// The bit-serial definitions, kept to prove the tables right.
uint16_t crc16Serial(const uint8_t *data, size_t n);
uint32_t crc32Serial(const uint8_t *data, size_t n, uint32_t start);

} // namespace transfer
