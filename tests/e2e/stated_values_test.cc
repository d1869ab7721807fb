// The file moved is the file announced: where a ticket states its file's size
// or CRC-32, a file in the inbound that is not it (cut short, empty, one byte
// changed) waits with its ticket, the good older file in the area stays, the
// line names what was stated and what was found, and a later run moves the
// file once the right bytes are there.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/e2e/bbs_tree.h"

namespace jorlu::test {
namespace {

// The CRC-32 of zip and of tickets, bit by bit: the test's own, beside the
// product's.
std::uint32_t crc32_of(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string hex(std::uint32_t value, const char* format = "%08X") {
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

const std::string kGood = [] {
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += static_cast<char>('a' + i % 26);
  return bytes;
}();

// A classic ticket for GAMES1.ZIP with the extra lines given.
std::string ticket_with(const std::vector<std::string>& extra) {
  std::vector<std::string> lines = {"Area GAMESNOW", "Origin 2:292/854", "From 2:292/854",
                                    "File GAMES1.ZIP", "Desc A game"};
  lines.insert(lines.end(), extra.begin(), extra.end());
  return crlf_lines(lines);
}

TEST(StatedValues, AFileThatIsNotTheOneStatedWaitsWithItsTicket) {
  const std::string size = "Size " + std::to_string(kGood.size());
  const std::string crc = "Crc " + hex(crc32_of(kGood));
  std::string changed = kGood;
  changed[2500] = 'X';
  const struct {
    const char* what;
    std::vector<std::string> extra;
    std::string inbound;  // what the inbound holds of GAMES1.ZIP
    std::string said;     // in the waiting line
  } cases[] = {
      {"cut short",
       {size, crc},
       kGood.substr(0, 3000),
       "size/CRC differs: the ticket states size 5000, the file has size 3000"},
      {"empty",
       {size, crc},
       "",
       "size/CRC differs: the ticket states size 5000, the file has size 0"},
      {"one byte changed",
       {size, crc},
       changed,
       "size/CRC differs: the ticket states size 5000 and CRC " + hex(crc32_of(kGood)) +
           ", the file has size 5000 and CRC " + hex(crc32_of(changed))},
      {"a lower-case crc keyword",
       {"crc " + hex(crc32_of(kGood), "%x")},
       changed,
       "size/CRC differs: the ticket states CRC " + hex(crc32_of(kGood)) + ", the file has CRC " +
           hex(crc32_of(changed))},
      {"Size alone",
       {size},
       kGood.substr(1),
       "size/CRC differs: the ticket states size 5000, the file has size 4999"},
      {"a Size that is no number",
       {"Size 5k"},
       kGood,
       "its Size line (line 6) holds \"5k\", not a decimal number of bytes"},
      {"a Crc that is no number",
       {"Crc 12XY"},
       kGood,
       "its Crc line (line 6) holds \"12XY\", not a hexadecimal CRC-32"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BbsTree bbs;
    bbs.configure("N", {{"GAMESNOW", bbs.area("GAMES")}});
    bbs.tree().write("FILES/GAMES/GAMES1.ZIP", "the good older version");
    const std::string ticket = ticket_with(c.extra);
    bbs.tree().write("BBS/IN/A.TIC", ticket);
    bbs.announce("GAMES1.ZIP", c.inbound.empty() ? std::string() : c.inbound);
    if (c.inbound.empty()) bbs.tree().write("BBS/IN/GAMES1.ZIP", "");
    RunResult r = bbs.run();
    EXPECT_EQ(r.exit_status, 3) << r.err;
    EXPECT_EQ(bbs.tree().read("BBS/IN/A.TIC"), ticket);
    EXPECT_EQ(bbs.tree().read("BBS/IN/GAMES1.ZIP"), c.inbound);
    EXPECT_EQ(bbs.tree().read("FILES/GAMES/GAMES1.ZIP"), "the good older version");
    EXPECT_NE(without_summary(r.err).find("jorlu: waiting: ticket A.TIC: " + c.said),
              std::string::npos)
        << r.err;
    EXPECT_EQ(summary_of(r.err),
              summary_counts(1, 0, 0, 0, 0, 0, 0, 1, 0) + "; went its course, work left undone");

    // The right bytes arrive (and, where the ticket's value was no number,
    // the mended ticket): the next run moves them over the older version.
    bbs.announce("GAMES1.ZIP", kGood);
    if (c.said.rfind("its ", 0) == 0) bbs.tree().write("BBS/IN/A.TIC", ticket_with({size, crc}));
    r = bbs.run();
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(summary_of(r.err), summary_counts(1, 1, 0, 1, 0, 0, 0, 0, 0) + "; completed");
    EXPECT_EQ(bbs.tree().read("FILES/GAMES/GAMES1.ZIP"), kGood);
    EXPECT_EQ(bbs.tree().list("BBS/IN"), std::vector<std::string>{});
  }
}

// A ticket whose values match moves as any other, the screen unchanged.
TEST(StatedValues, AMatchingTicketMovesAsBefore) {
  BbsTree bbs;
  bbs.tree().mkdir("FILES/GAMES");
  bbs.configure("N", {{"GAMESNOW", bbs.area("GAMES")}});
  bbs.tree().write("BBS/IN/A.TIC", ticket_with({"Size " + std::to_string(kGood.size()),
                                                "CRC " + hex(crc32_of(kGood), "%x")}));
  bbs.announce("GAMES1.ZIP", kGood);
  RunResult r = bbs.run();
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(mask_clock(r.out), banner_bytes() +
                                   crlf_lines({"File: GAMES1.ZIP", "Area: GAMESNOW",
                                               "Moving to " + bbs.area("GAMES"), ""}) +
                                   closing_bytes());
  EXPECT_EQ(without_summary(r.err), "");
  EXPECT_EQ(bbs.tree().read("FILES/GAMES/GAMES1.ZIP"), kGood);
}

}  // namespace
}  // namespace jorlu::test
