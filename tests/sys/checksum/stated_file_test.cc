// The setting jorlu hands its interpreter: written and read back, and every
// other form read as stating nothing.
#include "sys/checksum/stated_file.h"

#include <gtest/gtest.h>

namespace jorlu {
namespace {

TEST(StatedFile, WrittenAndReadBack) {
  const struct {
    StatedFile stated;
    const char* text;
  } cases[] = {
      {{"D:\\BBS\\IN\\Games1.zip", 2048, 0xCBF43926u}, "2048 CBF43926 D:\\BBS\\IN\\Games1.zip"},
      {{"D:\\IN\\A.ZIP", std::nullopt, 0xABCDu}, "- 0000ABCD D:\\IN\\A.ZIP"},
      {{"D:\\IN\\A.ZIP", 0, std::nullopt}, "0 - D:\\IN\\A.ZIP"},
      {{"D:\\IN\\A.ZIP", ~0ull, 0}, "18446744073709551615 00000000 D:\\IN\\A.ZIP"},
      // The source is the rest, whatever it holds.
      {{"D:\\MY IN\\50%OFF.ZIP - 1", 7, std::nullopt}, "7 - D:\\MY IN\\50%OFF.ZIP - 1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode_stated_file(c.stated), c.text);
    std::optional<StatedFile> read = decode_stated_file(c.text);
    ASSERT_TRUE(read) << c.text;
    EXPECT_EQ(read->source, c.stated.source);
    EXPECT_EQ(read->size, c.stated.size) << c.text;
    EXPECT_EQ(read->crc, c.stated.crc) << c.text;
  }
  // Fewer digits, either case, as a ticket may have them.
  std::optional<StatedFile> short_crc = decode_stated_file("- abcd X");
  ASSERT_TRUE(short_crc);
  EXPECT_EQ(short_crc->crc, 0xABCDu);
}

TEST(StatedFile, AnyOtherFormStatesNothing) {
  for (const char* text :
       {"", "2048", "2048 CBF43926", "2048 CBF43926 ", "- - D:\\A.ZIP", "2048  CBF43926 D:\\A.ZIP",
        " 2048 CBF43926 D:\\A.ZIP", "+2048 - D:\\A.ZIP", "-1 - D:\\A.ZIP", "20x8 - D:\\A.ZIP",
        "18446744073709551616 - D:\\A.ZIP", "- 1CBF43926 D:\\A.ZIP", "- 0xCBF439 D:\\A.ZIP",
        "- +CBF4392 D:\\A.ZIP", "- CBF4392G D:\\A.ZIP", "2048\tCBF43926 D:\\A.ZIP"}) {
    EXPECT_FALSE(decode_stated_file(text)) << '"' << text << '"';
  }
}

TEST(StatedFile, CrcTextIsEightUpperCaseDigits) {
  EXPECT_EQ(crc_text(0), "00000000");
  EXPECT_EQ(crc_text(0xCBF43926u), "CBF43926");
  EXPECT_EQ(crc_text(0xabcu), "00000ABC");
}

}  // namespace
}  // namespace jorlu
