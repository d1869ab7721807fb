// Replacements on a file system that makes no unnamed files, as NFS and CIFS:
// through the real command.com and jorlu on a FUSE file system (bindfs)
// mounted in a private mount namespace, every copy is written under a slot
// name (".~N.tmp", made exclusively and locked at once) and renamed into
// place. A slot whose lock can be had was left by a killed copy and goes; a
// locked one belongs to a copy still at work and is never taken.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/bbs_tree.h"
#include "tests/shell/shell_run.h"
#include "tests/support/private_mounts.h"

namespace jorlu::test {
namespace {

constexpr const char* kOneCopied = "        1 file(s) copied\r\n";

struct SlotCase {
  const char* what;
  std::vector<std::pair<const char*, const char*>> on_disk;  // before the copy
  const char* before;  // script lines, in the tree's root, with files/ mounted
  const char* line;    // for command.com, from the tree's root on D:
  std::vector<std::string> after;
  const char* copy_name;
  const char* copy_bytes;
};

void PrintTo(const SlotCase& c, std::ostream* os) {
  *os << c.what;
}

class SlotFiles : public ::testing::TestWithParam<SlotCase> {};

TEST_P(SlotFiles, CopyWritesThroughASlotAndLeavesOnlyWhatIsStillHeld) {
  const SlotCase& c = GetParam();
  TempTree tree;
  tree.write("in/A.ZIP", "new bytes");
  tree.write("in/A.TIC", "ticket");
  tree.mkdir("files");
  tree.mkdir("disk");
  for (auto [name, bytes] : c.on_disk) tree.write(std::string("disk/") + name, bytes);
  RunOptions options = on_drive_d(tree);
  options.env["T"] = tree.path();
  options.env["COMMAND"] = command_com_path();
  options.env["LINE"] = std::string("/C ") + c.line;
  RunResult r = run_in_private_mounts(mount_without_unnamed_files("\"$T/disk\"", "\"$T/files\"") +
                                          "cd \"$T\" || exit 98\n" + c.before +
                                          "\n\"$COMMAND\" \"$LINE\" 9<&- > \"$T/out\" || exit 97\n",
                                      options);
  if (skipped_for_mounts(r)) GTEST_SKIP() << "no FUSE mount (bindfs) here: " << r.err;
  ASSERT_NE(r.exit_status, 96) << "the mount made an unnamed file: no slot would be taken";
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(tree.read("out"), kOneCopied);
  EXPECT_EQ(tree.list("disk"), c.after);
  EXPECT_EQ(tree.read(std::string("disk/") + c.copy_name), c.copy_bytes);
  for (auto [name, bytes] : c.on_disk) {
    if (std::string(name) != c.copy_name && tree.exists(std::string("disk/") + name)) {
      EXPECT_EQ(tree.read(std::string("disk/") + name), bytes) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SlotFiles,
    ::testing::Values(
        SlotCase{"NewFile", {}, "", "copy in\\A.ZIP files", {"A.ZIP"}, "A.ZIP", "new bytes"},
        SlotCase{"ReplacesOneOfTheSameName",
                 {{"A.ZIP", "old bytes"}},
                 "",
                 "copy in\\A.TIC files\\A.ZIP",
                 {"A.ZIP"},
                 "A.ZIP",
                 "ticket"},
        // Left by a copy that was killed: its lock is free.
        SlotCase{"RemovesASlotWhoseWriterIsGone",
                 {{".~0.tmp", "dead writer"}},
                 "",
                 "copy in\\A.ZIP files",
                 {"A.ZIP"},
                 "A.ZIP",
                 "new bytes"},
        // A copy still at work holds its lock (taken here through the mount,
        // where the copy looks for it); the replacement takes the next slot.
        SlotCase{"NeverTakesASlotStillHeld",
                 {{".~0.tmp", "live writer"}, {"A.ZIP", "old bytes"}},
                 "exec 9< files/.~0.tmp && flock -x 9 || exit 98",
                 "copy in\\A.TIC files\\A.ZIP",
                 {".~0.tmp", "A.ZIP"},
                 "A.ZIP",
                 "ticket"}),
    [](const ::testing::TestParamInfo<SlotCase>& info) { return std::string(info.param.what); });

// The same run as on an ordinary disk, its area on the slot file system: the
// same output, the files arrived whole (one of them over an older copy), the
// inbound emptied, no slot left behind.
TEST(SlotFilesMove, AMoveIntoAnAreaOnThatFileSystemIsTheSameAsOnAnyDisk) {
  // The area's older copy goes where the area's files will be seen from.
  auto set_up = [](BbsTree& bbs, const std::string& area_files) {
    bbs.tree().mkdir("FILES/AREA");
    bbs.tree().write(area_files + "/TWO.ZIP", "older two");
    bbs.configure("N", {{"SLOTAREA", bbs.area("AREA")}});
    bbs.ticket("A.TIC", "Area SLOTAREA", "File ONE.ZIP");
    bbs.announce("ONE.ZIP", "one");
    bbs.ticket("B.TIC", "Area SLOTAREA", "File TWO.ZIP");
    bbs.announce("TWO.ZIP", "newer two");
  };
  BbsTree plain;
  set_up(plain, "FILES/AREA");
  RunResult expected = plain.run();
  ASSERT_EQ(expected.exit_status, 0) << expected.err;

  BbsTree bbs;
  set_up(bbs, "DISK");
  RunResult r = run_in_private_mounts(
      mount_without_unnamed_files("\"$T/DISK\"", "\"$T/FILES/AREA\"") +
          "cd \"$T/BBS\" && \"$JORLU\" > \"$T/out\" 2> \"$T/err\"\n",
      bbs.run_options("", {{"T", bbs.tree().path()}, {"JORLU", jorlu_path()}}));
  if (skipped_for_mounts(r)) GTEST_SKIP() << "no FUSE mount (bindfs) here: " << r.err;
  ASSERT_NE(r.exit_status, 96) << "the mount made an unnamed file: no slot would be taken";
  ASSERT_EQ(r.exit_status, 0) << r.err;

  // The two trees differ in their own paths alone.
  auto in_this_tree = [&](std::string text) {
    const std::string from = plain.tree().path(), to = bbs.tree().path();
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
      text.replace(at, from.size(), to);
    return text;
  };
  EXPECT_EQ(mask_clock(bbs.tree().read("out")), mask_clock(in_this_tree(expected.out)));
  const std::string err = bbs.tree().read("err");
  EXPECT_EQ(without_summary(err), in_this_tree(without_summary(expected.err)));
  EXPECT_EQ(summary_of(err), summary_of(expected.err));
  EXPECT_EQ(bbs.tree().list("DISK"), plain.tree().list("FILES/AREA"));
  EXPECT_EQ(bbs.tree().read("DISK/ONE.ZIP"), "one");
  EXPECT_EQ(bbs.tree().read("DISK/TWO.ZIP"), "newer two");
  EXPECT_EQ(bbs.tree().list("BBS/IN"), plain.tree().list("BBS/IN"));
}

}  // namespace
}  // namespace jorlu::test
