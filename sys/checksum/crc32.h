// CRC-32 as zip and the file-echo tickets state it: the reflected IEEE
// polynomial 0x04C11DB7, started with all ones and finished by inverting all
// bits ("123456789" gives CBF43926). A value here is always a finished CRC,
// 0 being that of no bytes, so pieces are fed in order:
//
//   std::uint32_t crc = 0;
//   crc = crc32_update(crc, first, first_size);
//   crc = crc32_update(crc, second, second_size);
#pragma once

#include <cstddef>
#include <cstdint>

namespace jorlu {

// The CRC after `size` more bytes at `data`, by the fastest way this CPU has.
std::uint32_t crc32_update(std::uint32_t crc, const void* data, std::size_t size);

// The CRC after `count` more zero bytes, in time logarithmic in `count`: a
// hole of a sparse file counts without being read.
std::uint32_t crc32_zeros(std::uint32_t crc, std::uint64_t count);

// The ways of computing it, for the tests and the benchmark to hold side by
// side: sixteen bytes a step through tables (any CPU), and folding by
// carry-less multiplication, 128 bytes a step in 128-bit registers (x86 with
// PCLMULQDQ) or 256 bytes a step in 512-bit ones (AVX-512 with VPCLMULQDQ).
enum class Crc32Way { kTables, kCarryless, kWideCarryless };
// Whether this CPU can compute it that way.
bool crc32_way_available(Crc32Way way);
// As crc32_update, that way; the way must be available.
std::uint32_t crc32_update_by(Crc32Way way, std::uint32_t crc, const void* data, std::size_t size);

}  // namespace jorlu
