// What copy and the redirections never do, through the real command.com on
// real directories: write through a symlink, write a read-only file, make a
// file of a device name, fill a sparse file's holes, or remove a temporary
// whose writer is still at work.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "tests/shell/shell_run.h"
#include "tests/support/private_mounts.h"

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

// A redirection onto a file with another name elsewhere writes a file of
// its own under the name (appending to a copy of the bytes for ">>"); the
// other name keeps the old file.
TEST_F(CopySafety, RedirectionsNeverWriteIntoAHardLinkedFile) {
  tree.write("log", "old line\r\n");
  ASSERT_EQ(::link(tree.at("outside").c_str(), tree.at("in/jotemp").c_str()), 0);
  ASSERT_EQ(::link(tree.at("log").c_str(), tree.at("in/LOG.TXT").c_str()), 0);
  for (const char* line : {"dir/b in\\*.tic > in\\JOTEMP ", "echo more>>in\\log.txt"}) {
    RunResult r = run_line(tree, line);
    EXPECT_EQ(r.out, "") << line;
    EXPECT_EQ(r.exit_status, 0) << line;
  }
  EXPECT_EQ(tree.read("in/jotemp"), "A.TIC\r\n");
  EXPECT_EQ(tree.read("in/LOG.TXT"), "old line\r\nmore\r\n");
  EXPECT_EQ(tree.read("outside"), "keep me");
  EXPECT_EQ(tree.read("log"), "old line\r\n");
  for (const char* name : {"outside", "log", "in/jotemp", "in/LOG.TXT"}) {
    struct stat info;
    ASSERT_EQ(::stat(tree.at(name).c_str(), &info), 0);
    EXPECT_EQ(info.st_nlink, 1u) << name;
  }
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

// Every device name, in any case, with or without an extension and in a
// directory: NUL takes the data and counts as copied, the others refuse it;
// none becomes a host file. And "if exist" never holds for a device but the
// bare NUL a batch tests a directory by, so a guard never counts a copy onto
// a device as arrived, not even beside a host file of that name.
TEST_F(CopySafety, EveryDeviceNameIsADeviceAndNeverAFileThatExists) {
  const std::string devices[] = {"NUL",  "CON",  "AUX",  "PRN",  "CLOCK$", "COM1",
                                 "COM2", "COM3", "COM4", "LPT1", "LPT2",   "LPT3"};
  const std::string refused = "File creation error\r\n        0 file(s) copied\r\n";
  tree.write("files/host/aux.zip", "a host file of a device's name");
  std::vector<LineCase> cases;
  std::vector<std::string> lines;  // kept alive for the cases' pointers
  lines.reserve(64);
  for (const std::string& device : devices) {
    std::string lower = device;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string mixed = lower;
    mixed[0] = device[0];
    bool null = device == "NUL";
    for (const std::string& target :
         {device, lower + ".zip", "files\\" + mixed + ".Tar.Gz", "files\\host\\" + lower}) {
      lines.push_back("copy in\\A.ZIP " + target);
      cases.push_back({lines.back().c_str(), null ? kOneCopied : refused.c_str(), null ? 0 : 1,
                       null ? "" : "Access denied - in\\A.ZIP\r\n"});
      lines.push_back("if exist " + target + " echo there");
      bool bare_null = null && target.find('.') == std::string::npos;
      cases.push_back({lines.back().c_str(), bare_null ? "there\r\n" : ""});
    }
  }
  lines.push_back("if exist files\\host\\AUX.ZIP echo there");
  cases.push_back({lines.back().c_str(), ""});
  expect_lines(tree, cases);
  EXPECT_EQ(tree.list(), (std::vector<std::string>{"files", "in", "outside"}));
  EXPECT_EQ(tree.list("files"), std::vector<std::string>{"host"});
  EXPECT_EQ(tree.list("files/host"), std::vector<std::string>{"aux.zip"});
  EXPECT_EQ(tree.list("in"), (std::vector<std::string>{"A.TIC", "A.ZIP"}));
}

constexpr off_t kSparseSize = 64 << 20;

// The copy of a sparse file: its size, its bytes, and no more room than the
// source's own (its holes are not filled in).
void expect_holes_kept(off_t source_blocks, off_t copy_size, off_t copy_blocks) {
  EXPECT_EQ(copy_size, kSparseSize);
  EXPECT_LE(copy_blocks, source_blocks + 64);
}

TEST_F(CopySafety, ASparseFileArrivesWithItsHoles) {
  {
    int fd = open(tree.at("in/SPARSE.DAT").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "middle", 6, kSparseSize / 2), 6);
    ASSERT_EQ(ftruncate(fd, kSparseSize), 0);  // a hole at the end too
    close(fd);
  }
  struct stat source;
  ASSERT_EQ(stat(tree.at("in/SPARSE.DAT").c_str(), &source), 0);
  if (source.st_blocks * 512 >= kSparseSize)
    GTEST_SKIP() << "this file system keeps no holes (the tmpfs case below runs all the same)";

  EXPECT_EQ(run_line(tree, "copy in\\SPARSE.DAT files").out, kOneCopied);
  struct stat copy;
  ASSERT_EQ(stat(tree.at("files/SPARSE.DAT").c_str(), &copy), 0);
  expect_holes_kept(source.st_blocks, copy.st_size, copy.st_blocks);
  EXPECT_EQ(tree.read("files/SPARSE.DAT"), tree.read("in/SPARSE.DAT"));
}

// The same on a tmpfs, which keeps holes wherever the temporary directory
// lies, mounted in a private mount namespace for the one copy.
TEST_F(CopySafety, ASparseFileArrivesWithItsHolesOnATmpfs) {
  RunOptions options = on_drive_d(tree);
  options.env["DOSDRIVES"] = "D:=" + tree.at("holes");
  options.env["T"] = tree.path();
  options.env["COMMAND"] = command_com_path();
  const std::string size = std::to_string(kSparseSize), middle = std::to_string(kSparseSize / 2);
  RunResult r = run_in_private_mounts(
      "mkdir \"$T/holes\" && mount -t tmpfs -o size=128m tmpfs \"$T/holes\" || exit 99\n"
      "cd \"$T/holes\" && mkdir in files || exit 98\n"
      "printf middle | dd of=in/SPARSE.DAT bs=1 seek=" +
          middle +
          " 2>/dev/null || exit 98\n"
          "truncate -s " +
          size +
          " in/SPARSE.DAT || exit 98\n"
          "\"$COMMAND\" '/C copy in\\SPARSE.DAT files' > \"$T/out\" || exit 97\n"
          "stat -c '%s %b' in/SPARSE.DAT files/SPARSE.DAT > \"$T/blocks\"\n"
          "cmp -s in/SPARSE.DAT files/SPARSE.DAT\n",
      options);
  if (skipped_for_mounts(r)) GTEST_SKIP() << "no private mounts here: " << r.err;
  EXPECT_EQ(r.exit_status, 0) << "the copy differs from its source, or could not run: " << r.err;
  EXPECT_EQ(tree.read("out"), kOneCopied);
  long long source_size = 0, source_blocks = 0, copy_size = 0, copy_blocks = 0;
  ASSERT_EQ(std::sscanf(tree.read("blocks").c_str(), "%lld %lld %lld %lld", &source_size,
                        &source_blocks, &copy_size, &copy_blocks),
            4);
  ASSERT_LT(source_blocks * 512, kSparseSize) << "the tmpfs kept no holes";
  expect_holes_kept(source_blocks, copy_size, copy_blocks);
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
