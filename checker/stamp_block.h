// A reserved block in a program file for the integrity checker: a 16-byte marker that the stamp
// tool looks for, then 8 bytes that the checker leaves out of the file's check value (region A,
// 7 bytes, then region B, 1 byte). Include this header in the program's main source file; the
// block is kept by the compiler and linker even though nothing reads it.
#pragma once

// The marker as a literal, for the block's initializer and the stamp tool alike.
#define QKCK_STAMP_BLOCK_MARKER "@QK1501-RESERVE@"

namespace checker {

inline constexpr unsigned kStampMarkerBytes = 16;
inline constexpr unsigned kStampBlockBytes = kStampMarkerBytes + 8;
static_assert(sizeof(QKCK_STAMP_BLOCK_MARKER) - 1 == kStampMarkerBytes);

// One copy per program however many files include this (an inline variable), kept in the
// file's data by "used".
[[gnu::used]] inline volatile unsigned char stampBlock[kStampBlockBytes] =
    QKCK_STAMP_BLOCK_MARKER "\0\0\0\0\0\0\0";

} // namespace checker
