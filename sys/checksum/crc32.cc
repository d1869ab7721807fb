// CRC-32 three ways: through tables, sixteen bytes a step, on any CPU; and on
// x86 by folding the data with carry-less multiplication, 128 bytes a step in
// 128-bit registers, or 256 bytes a step in 512-bit ones, where the CPU has
// the instructions (asked once). All give the same value; the narrower ways
// finish what the wider leave.
//
// The arithmetic is that of polynomials over GF(2) modulo P, the CRC's
// polynomial. Values are kept reflected, as the CRC keeps its register: bit
// 31 - i of a 32-bit value stands for x^i, and in the data the first bit of a
// byte (its lowest) is the highest power. The register after a message M
// started from register R is (R * x^|M| + M * x^32) mod P, |M| in bits.
#include "sys/checksum/crc32.h"

#include <array>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define JORLU_CRC32_CARRYLESS 1
#endif

namespace jorlu {

namespace {

// P without its x^32 term, reflected.
constexpr std::uint32_t kPolynomial = 0xEDB88320u;
constexpr std::uint32_t kOne = 0x80000000u;  // x^0

// v * x mod P.
constexpr std::uint32_t times_x(std::uint32_t v) {
  return (v >> 1) ^ ((v & 1) ? kPolynomial : 0);
}

// a * b mod P.
constexpr std::uint32_t multiply(std::uint32_t a, std::uint32_t b) {
  std::uint32_t product = 0;
  for (std::uint32_t bit = kOne; bit != 0; bit >>= 1) {  // x^0, x^1, ... of a
    if (a & bit) product ^= b;
    b = times_x(b);
  }
  return product;
}

// x^n mod P.
constexpr std::uint32_t x_to_the(std::uint64_t n) {
  std::uint32_t result = kOne;
  for (std::uint32_t square = times_x(kOne); n != 0; n >>= 1, square = multiply(square, square))
    if (n & 1) result = multiply(result, square);
  return result;
}

// Entry k: x^(8 * 2^k) mod P, what 2^k zero bytes multiply the register by.
constexpr std::array<std::uint32_t, 64> kZeroBytePowers = [] {
  std::array<std::uint32_t, 64> powers{};
  powers[0] = x_to_the(8);
  for (std::size_t k = 1; k < powers.size(); ++k)
    powers[k] = multiply(powers[k - 1], powers[k - 1]);
  return powers;
}();

// Table k, entry b: the register b after b's own byte and k zero bytes more,
// from a register that was b (in its low byte) and zero elsewhere.
constexpr std::array<std::array<std::uint32_t, 256>, 16> kTables = [] {
  std::array<std::array<std::uint32_t, 256>, 16> tables{};
  for (std::uint32_t b = 0; b < 256; ++b) {
    std::uint32_t r = b;
    for (int bit = 0; bit < 8; ++bit) r = times_x(r);
    tables[0][b] = r;
  }
  for (std::size_t k = 1; k < tables.size(); ++k)
    for (std::uint32_t b = 0; b < 256; ++b)
      tables[k][b] = (tables[k - 1][b] >> 8) ^ tables[0][tables[k - 1][b] & 0xFF];
  return tables;
}();

std::uint32_t little_endian_32(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

// The register after the bytes, through the tables.
std::uint32_t register_by_tables(std::uint32_t r, const unsigned char* p, std::size_t size) {
  const auto& t = kTables;
  for (; size >= 16; p += 16, size -= 16) {
    std::uint32_t w = r ^ little_endian_32(p);
    r = t[15][w & 0xFF] ^ t[14][(w >> 8) & 0xFF] ^ t[13][(w >> 16) & 0xFF] ^ t[12][w >> 24] ^
        t[11][p[4]] ^ t[10][p[5]] ^ t[9][p[6]] ^ t[8][p[7]] ^ t[7][p[8]] ^ t[6][p[9]] ^
        t[5][p[10]] ^ t[4][p[11]] ^ t[3][p[12]] ^ t[2][p[13]] ^ t[1][p[14]] ^ t[0][p[15]];
  }
  for (; size > 0; ++p, --size) r = (r >> 8) ^ t[0][(r ^ *p) & 0xFF];
  return r;
}

std::uint32_t by_tables(std::uint32_t crc, const void* data, std::size_t size) {
  return ~register_by_tables(~crc, static_cast<const unsigned char*>(data), size);
}

#ifdef JORLU_CRC32_CARRYLESS

// Folding. The data is taken 16 bytes at a time into 128-bit lanes, loaded
// as they lie, so that the lane's bit i stands for x^(127 - i): its low half
// holds the high part H (x^127 to x^64), its high half the low part L. A lane
// D bits ahead of another is worth (H * x^(64 + D) + L * x^D) mod P there, a
// value of fewer than 96 bits that is added into that lane. The carry-less
// product of two reflected 64-bit halves comes out reflected over 127 bits,
// one place short of the lane, which a factor of x in each constant makes up:
// a constant is x^(63 + D) (for H) or x^(D - 1) (for L) mod P, reflected, in
// the upper half of its 64 bits.
constexpr long long fold_constant(std::uint64_t power) {
  return static_cast<long long>(std::uint64_t{x_to_the(power)} << 32);
}

struct FoldBy {
  explicit constexpr FoldBy(std::uint64_t bits)
      : for_high(fold_constant(63 + bits)), for_low(fold_constant(bits - 1)) {}
  long long for_high, for_low;
};

constexpr FoldBy kAcrossEightLanes{8 * 128};
constexpr FoldBy kAcrossOneLane{128};
constexpr std::size_t kLanes = 8;
constexpr std::size_t kStep = 16 * kLanes;

__attribute__((target("pclmul"))) inline __m128i fold(__m128i lane, __m128i constants) {
  return _mm_xor_si128(_mm_clmulepi64_si128(lane, constants, 0x00),
                       _mm_clmulepi64_si128(lane, constants, 0x11));
}

__attribute__((target("pclmul"))) inline __m128i load(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The lane that holds what was folded so far, then the bytes after it.
__attribute__((target("pclmul"))) std::uint32_t finish(__m128i folded, const unsigned char* p,
                                                       std::size_t size) {
  const __m128i across_one = _mm_set_epi64x(kAcrossOneLane.for_low, kAcrossOneLane.for_high);
  for (; size >= 16; p += 16, size -= 16) folded = _mm_xor_si128(fold(folded, across_one), load(p));
  // The lane left is a message of 16 bytes worth what was folded into it.
  alignas(16) unsigned char last[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(last), folded);
  return ~register_by_tables(register_by_tables(0, last, 16), p, size);
}

__attribute__((target("pclmul"))) std::uint32_t by_carryless(std::uint32_t crc, const void* data,
                                                             std::size_t size) {
  // Below a few steps the setting up and the finish cost more than they save.
  if (size < 2 * kStep) return by_tables(crc, data, size);
  const unsigned char* p = static_cast<const unsigned char*>(data);
  // The starting register added into the first bytes: the register after
  // them from zero is then the one after them from it.
  __m128i lanes[kLanes];
#pragma GCC unroll 8
  for (std::size_t i = 0; i < kLanes; ++i) lanes[i] = load(p + 16 * i);
  lanes[0] = _mm_xor_si128(lanes[0], _mm_cvtsi32_si128(static_cast<int>(~crc)));
  p += kStep;
  size -= kStep;

  const __m128i across_eight =
      _mm_set_epi64x(kAcrossEightLanes.for_low, kAcrossEightLanes.for_high);
  for (; size >= kStep; p += kStep, size -= kStep)
#pragma GCC unroll 8
    for (std::size_t i = 0; i < kLanes; ++i)
      lanes[i] = _mm_xor_si128(fold(lanes[i], across_eight), load(p + 16 * i));

  const __m128i across_one = _mm_set_epi64x(kAcrossOneLane.for_low, kAcrossOneLane.for_high);
  __m128i folded = lanes[0];
#pragma GCC unroll 8
  for (std::size_t i = 1; i < kLanes; ++i)
    folded = _mm_xor_si128(fold(folded, across_one), lanes[i]);
  return finish(folded, p, size);
}

// The same in 512-bit registers of four lanes each, four registers a step.
#define JORLU_WIDE __attribute__((target("avx512f,vpclmulqdq,pclmul")))

constexpr FoldBy kAcrossSixteenLanes{16 * 128};
constexpr FoldBy kAcrossFourLanes{4 * 128};
constexpr std::size_t kRegisters = 4;
constexpr std::size_t kWideStep = 64 * kRegisters;

JORLU_WIDE inline __m512i wide_constants(const FoldBy& by) {
  // The masked form: the plain one starts from an undefined register, which
  // the compiler takes for an uninitialised value.
  return _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_set_epi64x(by.for_low, by.for_high));
}

// Each lane folded and the data added: the three terms at once.
JORLU_WIDE inline __m512i fold_wide(__m512i lanes, __m512i constants, __m512i data) {
  return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(lanes, constants, 0x00),
                                   _mm512_clmulepi64_epi128(lanes, constants, 0x11), data, 0x96);
}

JORLU_WIDE std::uint32_t by_wide_carryless(std::uint32_t crc, const void* data, std::size_t size) {
  if (size < 2 * kWideStep) return by_carryless(crc, data, size);
  const unsigned char* p = static_cast<const unsigned char*>(data);
  __m512i wide[kRegisters];
#pragma GCC unroll 4
  for (std::size_t i = 0; i < kRegisters; ++i) wide[i] = _mm512_loadu_si512(p + 64 * i);
  const __m128i start = _mm_cvtsi32_si128(static_cast<int>(~crc));
  wide[0] = _mm512_xor_si512(wide[0], _mm512_inserti32x4(_mm512_setzero_si512(), start, 0));
  p += kWideStep;
  size -= kWideStep;

  const __m512i across_sixteen = wide_constants(kAcrossSixteenLanes);
  for (; size >= kWideStep; p += kWideStep, size -= kWideStep)
#pragma GCC unroll 4
    for (std::size_t i = 0; i < kRegisters; ++i)
      wide[i] = fold_wide(wide[i], across_sixteen, _mm512_loadu_si512(p + 64 * i));

  const __m512i across_four = wide_constants(kAcrossFourLanes);
  __m512i lanes = wide[0];
#pragma GCC unroll 4
  for (std::size_t i = 1; i < kRegisters; ++i) lanes = fold_wide(lanes, across_four, wide[i]);
  const __m128i across_one = _mm_set_epi64x(kAcrossOneLane.for_low, kAcrossOneLane.for_high);
  alignas(64) unsigned char four[64];
  _mm512_store_si512(four, lanes);
  __m128i folded = load(four);
  for (std::size_t i = 1; i < 4; ++i)
    folded = _mm_xor_si128(fold(folded, across_one), load(four + 16 * i));
  return finish(folded, p, size);
}

bool cpu_multiplies_carryless() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_PCLMUL) != 0;
}

// The instructions, and the system saving the 512-bit registers (and their
// masks) when it switches tasks.
bool cpu_multiplies_carryless_wide() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || (ecx & bit_OSXSAVE) == 0) return false;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  constexpr unsigned kAvx512f = 1u << 16, kVpclmulqdq = 1u << 10;  // in ebx, ecx
  if ((ebx & kAvx512f) == 0 || (ecx & kVpclmulqdq) == 0) return false;
  unsigned low = 0, high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  constexpr unsigned kSavedState = 0xE6;  // SSE, AVX, the masks and both halves of ZMM
  return (low & kSavedState) == kSavedState;
}

#else

std::uint32_t by_carryless(std::uint32_t crc, const void* data, std::size_t size) {
  return by_tables(crc, data, size);
}
std::uint32_t by_wide_carryless(std::uint32_t crc, const void* data, std::size_t size) {
  return by_tables(crc, data, size);
}

bool cpu_multiplies_carryless() {
  return false;
}
bool cpu_multiplies_carryless_wide() {
  return false;
}

#endif

}  // namespace

bool crc32_way_available(Crc32Way way) {
  // The CPU does not change under a running program: asked once.
  static const bool carryless = cpu_multiplies_carryless();
  static const bool wide = carryless && cpu_multiplies_carryless_wide();
  switch (way) {
    case Crc32Way::kTables:
      return true;
    case Crc32Way::kCarryless:
      return carryless;
    case Crc32Way::kWideCarryless:
      return wide;
  }
  return false;
}

std::uint32_t crc32_update_by(Crc32Way way, std::uint32_t crc, const void* data, std::size_t size) {
  switch (way) {
    case Crc32Way::kCarryless:
      return by_carryless(crc, data, size);
    case Crc32Way::kWideCarryless:
      return by_wide_carryless(crc, data, size);
    case Crc32Way::kTables:
      break;
  }
  return by_tables(crc, data, size);
}

std::uint32_t crc32_update(std::uint32_t crc, const void* data, std::size_t size) {
  static const Crc32Way fastest = crc32_way_available(Crc32Way::kWideCarryless)
                                      ? Crc32Way::kWideCarryless
                                  : crc32_way_available(Crc32Way::kCarryless) ? Crc32Way::kCarryless
                                                                              : Crc32Way::kTables;
  return crc32_update_by(fastest, crc, data, size);
}

std::uint32_t crc32_zeros(std::uint32_t crc, std::uint64_t count) {
  std::uint32_t r = ~crc;
  for (std::size_t k = 0; count != 0; ++k, count >>= 1)
    if (count & 1) r = multiply(r, kZeroBytePowers[k]);
  return ~r;
}

}  // namespace jorlu
