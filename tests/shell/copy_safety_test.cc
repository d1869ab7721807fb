// What copy and the redirections never do, through the real command.com on
// real directories: write through a symlink, write a read-only file, make a
// file of a device name, fill a sparse file's holes, or remove a temporary
// whose writer is still at work.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/shell/shell_run.h"

namespace jorlu::test {
namespace {

constexpr const char* kOneCopied = "        1 file(s) copied\r\n";
constexpr const char* kNoneCopied = "        0 file(s) copied\r\n";

class CopySafety : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.write("in/A.ZIP", "new bytes");
    tree.write("in/A.TIC", "ticket");
    tree.mkdir("files");
    tree.write("outside", "keep me");
  }
  void link(const std::string& relative, const std::string& to) {
    ASSERT_EQ(symlink(tree.at(to).c_str(), tree.at(relative).c_str()), 0);
  }
  bool is_link(const std::string& relative) {
    struct stat info;
    return lstat(tree.at(relative).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
  }
  TempTree tree;
};

TEST_F(CopySafety, RedirectionsNeverWriteThroughASymlinkOrIntoAReadOnlyFile) {
  link("in/jotemp", "outside");
  tree.write("in/ro.txt", "read-only");
  chmod(tree.at("in/ro.txt").c_str(), 0444);
  for (const char* line : {"dir/b in\\*.tic > in\\jotemp ", "dir/b in\\*.tic >> in\\JOTEMP",
                           "dir/b in\\*.tic > in\\ro.txt", "dir/b in\\*.tic >>in\\RO.TXT"}) {
    RunResult r = run_line(tree, line);
    EXPECT_EQ(r.out, "File creation error\r\n") << line;
    EXPECT_EQ(r.exit_status, 1) << line;
  }
  EXPECT_EQ(tree.read("outside"), "keep me");
  EXPECT_TRUE(is_link("in/jotemp"));
  EXPECT_EQ(tree.read("in/ro.txt"), "read-only");
}

TEST_F(CopySafety, ASymlinkedDestinationIsReplacedNotFollowed) {
  link("files/A.ZIP", "outside");
  link("files/B.ZIP", "nowhere");  // dangling
  EXPECT_EQ(run_line(tree, "copy in\\A.ZIP files").out, kOneCopied);
  EXPECT_EQ(run_line(tree, "copy in\\A.ZIP files\\b.zip").out, kOneCopied);
  for (const char* name : {"files/A.ZIP", "files/B.ZIP"}) {
    EXPECT_FALSE(is_link(name)) << name;
    EXPECT_EQ(tree.read(name), "new bytes") << name;
  }
  EXPECT_EQ(tree.read("outside"), "keep me");
  EXPECT_FALSE(tree.exists("nowhere"));
}

TEST_F(CopySafety, NulIsTheNullDeviceOtherDevicesAreRefused) {
  const LineCase cases[] = {
      {"copy in\\A.ZIP NUL", kOneCopied},
      {"copy in\\A.ZIP nul.txt", kOneCopied},
      {"copy in\\A.ZIP files\\Nul", kOneCopied},
      {"copy in\\A.ZIP con", "File creation error\r\n        0 file(s) copied\r\n", 1,
       "Access denied - in\\A.ZIP\r\n"},
      {"copy in\\A.ZIP files\\PRN.ZIP", "File creation error\r\n        0 file(s) copied\r\n", 1,
       "Access denied - in\\A.ZIP\r\n"},
      {"copy in\\NONE.ZIP nul", kNoneCopied, 1, "File not found - in\\NONE.ZIP\r\n"},
  };
  expect_lines(tree, std::vector<LineCase>(std::begin(cases), std::end(cases)));
  EXPECT_EQ(tree.list(), (std::vector<std::string>{"files", "in", "outside"}));
  EXPECT_EQ(tree.list("files"), std::vector<std::string>{});
}

TEST_F(CopySafety, ASparseFileArrivesWithItsHoles) {
  constexpr off_t kSize = 64 << 20;
  {
    int fd = open(tree.at("in/SPARSE.DAT").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "middle", 6, kSize / 2), 6);
    ASSERT_EQ(ftruncate(fd, kSize), 0);  // a hole at the end too
    close(fd);
  }
  struct stat source;
  ASSERT_EQ(stat(tree.at("in/SPARSE.DAT").c_str(), &source), 0);
  if (source.st_blocks * 512 >= kSize) GTEST_SKIP() << "this file system keeps no holes";

  EXPECT_EQ(run_line(tree, "copy in\\SPARSE.DAT files").out, kOneCopied);
  struct stat copy;
  ASSERT_EQ(stat(tree.at("files/SPARSE.DAT").c_str(), &copy), 0);
  EXPECT_EQ(copy.st_size, kSize);
  EXPECT_LE(copy.st_blocks, source.st_blocks + 64);
  EXPECT_EQ(tree.read("files/SPARSE.DAT"), tree.read("in/SPARSE.DAT"));
}

TEST_F(CopySafety, ATemporaryIsRemovedOnlyOnceItsWriterIsGone) {
  // Left by copies that were killed: one whose writer is gone, one still held.
  tree.write("files/.~3.tmp", "dead writer");
  tree.write("files/.~7.tmp", "live writer");
  int held = open(tree.at("files/.~7.tmp").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  EXPECT_EQ(run_line(tree, "copy in\\A.ZIP files").out, kOneCopied);
  EXPECT_EQ(tree.list("files"), (std::vector<std::string>{".~7.tmp", "A.ZIP"}));
  EXPECT_EQ(tree.read("files/.~7.tmp"), "live writer");

  close(held);
  // Replacing the file takes a slot name for a moment; none is left behind.
  EXPECT_EQ(run_line(tree, "copy in\\A.TIC files\\A.ZIP").out, kOneCopied);
  EXPECT_EQ(tree.list("files"), std::vector<std::string>{"A.ZIP"});
  EXPECT_EQ(tree.read("files/A.ZIP"), "ticket");
}

}  // namespace
}  // namespace jorlu::test
