// CRC-32 against a reference computed a bit at a time, for each way this CPU
// has, over many lengths and alignments, fed whole and in pieces; and runs of
// zero bytes counted without being read.
#include "sys/checksum/crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace jorlu {
namespace {

// One bit at a time, as the polynomial's definition reads.
std::uint32_t reference(std::string_view bytes, std::uint32_t crc = 0) {
  std::uint32_t r = ~crc;
  for (unsigned char c : bytes) {
    r ^= c;
    for (int bit = 0; bit < 8; ++bit) r = (r >> 1) ^ (0xEDB88320u & (0u - (r & 1)));
  }
  return ~r;
}

std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// The ways this CPU has, each with its name for the messages.
std::vector<std::pair<Crc32Way, const char*>> available_ways() {
  std::vector<std::pair<Crc32Way, const char*>> ways{{Crc32Way::kTables, "tables"}};
  if (crc32_way_available(Crc32Way::kCarryless))
    ways.push_back({Crc32Way::kCarryless, "carryless"});
  if (crc32_way_available(Crc32Way::kWideCarryless))
    ways.push_back({Crc32Way::kWideCarryless, "wide carryless"});
  return ways;
}

TEST(Crc32, KnownValues) {
  const struct {
    const char* text;
    std::uint32_t crc;
  } cases[] = {
      {"", 0},
      {"a", 0xE8B7BE43u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const auto& c : cases) {
    std::string_view text = c.text;
    EXPECT_EQ(reference(text), c.crc) << c.text;
    EXPECT_EQ(crc32_update(0, text.data(), text.size()), c.crc) << c.text;
    for (auto [way, name] : available_ways())
      EXPECT_EQ(crc32_update_by(way, 0, text.data(), text.size()), c.crc) << name << ": " << c.text;
  }
}

// Every length up to past several steps of the widest way (256 bytes), at
// every offset into a 16-byte line, from a starting CRC that is not zero.
TEST(Crc32, EveryWayEqualsTheReferenceAtEveryLengthAndAlignment) {
  const std::string data = random_bytes(2100 + 16, 1);
  const std::uint32_t start = 0x12345678u;
  for (auto [way, name] : available_ways()) {
    for (std::size_t offset = 0; offset < 16; ++offset) {
      for (std::size_t size = 0; size <= 2100; ++size) {
        std::string_view piece(data.data() + offset, size);
        ASSERT_EQ(crc32_update_by(way, start, piece.data(), size), reference(piece, start))
            << name << ", offset " << offset << ", " << size << " bytes";
      }
    }
  }
}

// A large buffer of odd length, whole and fed in pieces of uneven sizes (as
// reads of a file come): every way and every cut give the one value.
TEST(Crc32, PiecesInOrderGiveTheWholesValue) {
  const std::string data = random_bytes((1 << 20) + 77, 2);
  const std::uint32_t whole = reference(data);
  EXPECT_EQ(crc32_update(0, data.data(), data.size()), whole);
  std::mt19937 random(3);
  for (auto [way, name] : available_ways()) {
    EXPECT_EQ(crc32_update_by(way, 0, data.data(), data.size()), whole) << name;
    std::uint32_t crc = 0;
    for (std::size_t at = 0; at < data.size();) {
      std::size_t piece = std::min<std::size_t>(random() % 70000, data.size() - at);
      crc = crc32_update_by(way, crc, data.data() + at, piece);
      at += piece;
    }
    EXPECT_EQ(crc, whole) << name;
  }
}

TEST(Crc32, ZerosCountAsTheBytesWould) {
  const std::string zeros(70000, '\0');
  for (std::uint32_t start : {0u, 0xCBF43926u, 0xFFFFFFFFu}) {
    for (std::size_t count :
         {0, 1, 2, 3, 4, 7, 8, 15, 16, 17, 255, 256, 4096, 4097, 65536, 70000}) {
      EXPECT_EQ(crc32_zeros(start, count),
                reference(std::string_view(zeros).substr(0, count), start))
          << count << " zeros after " << std::hex << start;
    }
  }
  // A hole between data: data, zeros, data as one run of bytes.
  std::string with_hole = "front" + std::string(5000, '\0') + "back";
  std::uint32_t crc = crc32_update(0, "front", 5);
  crc = crc32_zeros(crc, 5000);
  crc = crc32_update(crc, "back", 4);
  EXPECT_EQ(crc, reference(with_hole));
}

// Runs far too long to read: the count splits anywhere (so every power of
// two is right), and 64 MiB read as zeros agree with the count.
TEST(Crc32, LongRunsOfZerosSplitAnywhere) {
  const std::uint64_t counts[] = {1ull << 26, 3ull << 33, (1ull << 40) + 12345, (1ull << 62) + 1,
                                  ~0ull >> 1};
  for (std::uint64_t count : counts) {
    for (std::uint64_t first : {std::uint64_t{1}, count / 3, count - 1}) {
      EXPECT_EQ(crc32_zeros(crc32_zeros(0x0BADF00Du, first), count - first),
                crc32_zeros(0x0BADF00Du, count))
          << count << " split at " << first;
    }
  }
  const std::string zeros(1 << 20, '\0');
  std::uint32_t read = 0;
  for (int i = 0; i < 64; ++i) read = crc32_update(read, zeros.data(), zeros.size());
  EXPECT_EQ(crc32_zeros(0, 64ull << 20), read);
}

}  // namespace
}  // namespace jorlu
