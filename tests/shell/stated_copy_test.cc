// The copy of a source whose size and CRC jorlu states (JORLU_STATED), through
// the real command.com running a move batch as jorlu writes it: a file that
// matches moves; one that differs leaves the area's older file and the
// inbound file as they were, with one line on standard error and ERRORLEVEL 1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sys/checksum/crc32.h"
#include "tests/shell/shell_run.h"

namespace jorlu::test {
namespace {

constexpr const char* kSource = "D:\\IN\\Games1.zip";

std::uint32_t crc_of(std::string_view bytes) {
  return crc32_update(0, bytes.data(), bytes.size());
}

std::string hex(std::uint32_t crc) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", crc);
  return text;
}

// Bytes that span several of the copy's blocks and end in the middle of one.
std::string announced_bytes() {
  std::string bytes(200000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + i / 977);
  return bytes;
}

class StatedCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.write("IN/Games1.zip", good);
    tree.write("FILES/Games1.zip", "the older version");
    tree.write("IN/jotemp.bat", crlf_lines({"@echo off", "copy D:\\IN\\Games1.zip D:\\FILES >nul",
                                            "if not errorlevel 1 if exist D:\\FILES\\Games1.zip "
                                            "del D:\\IN\\Games1.zip"}));
  }
  // The batch as jorlu runs it, with the setting (or none).
  RunResult run_batch(const std::optional<std::string>& stated) {
    RunOptions options = on_drive_d(tree, "IN");
    options.args = {"/C command /c jotemp.bat"};
    options.env["JORLU_STATED"] = stated;
    return run_program(command_com_path(), options);
  }
  void expect_moved(const RunResult& r, const std::string& bytes) {
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(tree.read("FILES/Games1.zip"), bytes);
    EXPECT_EQ(tree.list("IN"), std::vector<std::string>{"jotemp.bat"});
  }
  // Nothing in place, nothing left behind, the inbound file kept for the
  // next run.
  void expect_refused(const RunResult& r, const std::string& inbound, const std::string& line) {
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, line + " - " + kSource + "\r\n");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(tree.list("FILES"), std::vector<std::string>{"Games1.zip"});
    EXPECT_EQ(tree.read("FILES/Games1.zip"), "the older version");
    EXPECT_EQ(tree.list("IN"), (std::vector<std::string>{"Games1.zip", "jotemp.bat"}));
    EXPECT_EQ(tree.read("IN/Games1.zip"), inbound);
  }

  TempTree tree;
  const std::string good = announced_bytes();
  const std::string size = std::to_string(good.size());
  const std::string crc = hex(crc_of(good));
};

TEST_F(StatedCopy, WhatMatchesMoves) {
  std::string changed = good;
  changed[123456] ^= 1;
  const struct {
    const char* what;
    std::string stated;
    std::string inbound;
  } cases[] = {
      {"size and CRC", size + " " + crc + " " + kSource, good},
      {"the CRC alone", "- " + crc + " " + kSource, good},
      {"the CRC in lower case and without its leading zeros", "- 8fd " + std::string(kSource),
       "zip 437887"},
      // What is not stated is not checked.
      {"the size alone, the bytes changed", size + " - " + kSource, changed},
  };
  ASSERT_EQ(crc_of("zip 437887"), 0x8FDu);  // a file whose CRC has leading zeros
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tree.write("IN/Games1.zip", c.inbound);
    tree.write("FILES/Games1.zip", "the older version");
    expect_moved(run_batch(c.stated), c.inbound);
  }
}

TEST_F(StatedCopy, WhatDiffersIsRefusedNamingBothValues) {
  std::string changed = good;
  changed[123456] ^= 1;
  const std::string truncated = good.substr(0, 131072);
  const struct {
    const char* what;
    std::string stated;
    std::string inbound;
    std::string line;
  } cases[] = {
      {"truncated", size + " " + crc, truncated, "Size differs: stated 200000, found 131072"},
      {"empty", size + " " + crc, "", "Size differs: stated 200000, found 0"},
      {"one byte changed", size + " " + crc, changed,
       "CRC differs: stated " + crc + ", found " + hex(crc_of(changed))},
      {"the size alone, truncated", size + " -", truncated,
       "Size differs: stated 200000, found 131072"},
      {"the CRC alone, truncated", "- " + crc, truncated,
       "CRC differs: stated " + crc + ", found " + hex(crc_of(truncated))},
      {"the CRC alone, empty", "- " + crc, "", "CRC differs: stated " + crc + ", found 00000000"},
      {"a larger file", size + " -", good + "more", "Size differs: stated 200000, found 200004"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tree.write("IN/Games1.zip", c.inbound);
    expect_refused(run_batch(c.stated + " " + kSource), c.inbound, c.line);
  }
}

// Holes are never read, but count as the zeros they read as: a sparse file
// whose CRC is stated moves with its holes; one whose stated bytes have
// something where the inbound file has a hole is refused.
TEST_F(StatedCopy, ASparseFilesHolesCountAsZeros) {
  constexpr off_t kSize = 64 << 20;
  {
    int fd = open(tree.at("IN/Games1.zip").c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "start", 5, 0), 5);
    ASSERT_EQ(pwrite(fd, "middle", 6, kSize / 2), 6);
    ASSERT_EQ(ftruncate(fd, kSize), 0);  // a hole at the end too
    close(fd);
  }
  struct stat source;
  ASSERT_EQ(stat(tree.at("IN/Games1.zip").c_str(), &source), 0);
  if (source.st_blocks * 512 >= kSize) GTEST_SKIP() << "this file system keeps no holes";
  const std::string sparse = tree.read("IN/Games1.zip");
  std::string filled = sparse;
  filled[kSize / 4] = 'x';

  expect_refused(run_batch(std::to_string(kSize) + " " + hex(crc_of(filled)) + " " + kSource),
                 sparse,
                 "CRC differs: stated " + hex(crc_of(filled)) + ", found " + hex(crc_of(sparse)));
  expect_moved(run_batch(std::to_string(kSize) + " " + hex(crc_of(sparse)) + " " + kSource),
               sparse);
  struct stat copy;
  ASSERT_EQ(stat(tree.at("FILES/Games1.zip").c_str(), &copy), 0);
  EXPECT_LE(copy.st_blocks, source.st_blocks + 64);
}

// A setting that names another source, or is not of its form, states nothing
// about this copy, which moves the file as it is.
TEST_F(StatedCopy, ASettingForAnotherSourceOrOfAnotherFormChecksNothing) {
  const std::string wrong = "1 00000000 ";
  const std::vector<std::string> settings = {
      wrong + "D:\\IN\\Other.zip",
      wrong + "D:\\IN\\GAMES1.ZIP",  // another spelling may name another file
      wrong + "D:\\IN\\Games1.zip ",
      "1 00000000" + std::string(kSource),
      "1 G0000000 " + std::string(kSource),
      "1 000000000 " + std::string(kSource),
      "-1 - " + std::string(kSource),
      "- - " + std::string(kSource),
      "",
  };
  for (const std::string& setting : settings) {
    SCOPED_TRACE(setting);
    tree.write("IN/Games1.zip", good);
    tree.write("FILES/Games1.zip", "the older version");
    expect_moved(run_batch(setting), good);
  }
}

// A copy onto NUL moves nothing and is not checked; a copy of several files
// checks the one named.
TEST_F(StatedCopy, OnlyTheNamedSourceOfACopyIsChecked) {
  tree.write("IN/Other.zip", "other");
  RunOptions options = on_drive_d(tree, "IN");
  options.env["JORLU_STATED"] = size + " " + crc + " D:\\IN\\Other.zip";
  options.args = {"/C copy D:\\IN\\Games1.zip D:\\FILES"};
  RunResult r = run_program(command_com_path(), options);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  options.args = {"/C copy D:\\IN\\Other.zip NUL"};
  r = run_program(command_com_path(), options);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  options.args = {"/C copy D:\\IN\\Other.zip D:\\FILES"};
  r = run_program(command_com_path(), options);
  EXPECT_EQ(r.out, "        0 file(s) copied\r\n");
  EXPECT_EQ(r.err, "Size differs: stated 200000, found 5 - D:\\IN\\Other.zip\r\n");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(tree.list("FILES"), std::vector<std::string>{"Games1.zip"});
}

}  // namespace
}  // namespace jorlu::test
