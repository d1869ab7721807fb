// copy and redirections under faults the host cannot be made to show on demand (a full disk, a
// refused rename or flush), in-process through the fault layer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "shell/interpreter.h"
#include "sys/linux/linux_host.h"
#include "tests/support/faulty_host.h"
#include "tests/support/temp_tree.h"
#include "tests/sys/files/drive_d.h"

namespace jorlu::shell {
namespace {

using test::Call;
using test::DriveD;
using test::FaultyHost;
using test::HostWrapper;
using test::TempTree;

class ShellFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.write("in/BIG.ZIP", std::string(200000, 'b'));
    tree.mkdir("files");
  }
  // Runs lines in one interpreter; the last ERRORLEVEL.
  int run(std::initializer_list<std::string_view> lines) {
    Output out(*shell_system, Output::Kind::kMemory), err(*shell_system, Output::Kind::kMemory);
    Input in(*shell_system, Input::Kind::kEmpty);
    Interpreter shell(*shell_system, {&out, &err, &in}, 0);
    for (std::string_view line : lines) shell.run_line(line);
    out_text = out.collected();
    err_text = err.collected();
    return shell.errorlevel();
  }
  int run(std::string_view line) { return run({line}); }

  TempTree tree;
  DriveD drive{tree};
  LinuxHost host;
  FaultyHost faulty{host};
  System system{faulty, host};
  System* shell_system = &system;  // what the interpreter runs on
  std::string out_text, err_text;
};

// The real host, with a file made read-only by someone else while a copy
// onto it is being written, just before the copy puts its file in place: as
// the copy's own data is flushed, the last step before its commit.
class MadeReadOnlyBeforeCommit : public HostWrapper {
 public:
  MadeReadOnlyBeforeCommit(Host& inner, std::string host_path)
      : HostWrapper(inner), host_path_(std::move(host_path)) {}
  HostResult<int> open_unnamed(const std::string& directory) override {
    HostResult<int> made = HostWrapper::open_unnamed(directory);
    if (made) copy_ = *made;
    return made;
  }
  HostStatus sync(int handle) override {
    if (handle == copy_) ::chmod(host_path_.c_str(), 0444);
    return HostWrapper::sync(handle);
  }

 private:
  std::string host_path_;
  int copy_ = -1;
};

TEST_F(ShellFaults, FullDiskMidCopyLeavesNoFile) {
  faulty.set_disk_space(70000);
  EXPECT_EQ(run("copy D:\\IN\\BIG.ZIP D:\\FILES"), 1);
  EXPECT_EQ(err_text, "Insufficient disk space - D:\\IN\\BIG.ZIP\r\n");
  EXPECT_EQ(out_text, "        0 file(s) copied\r\n");
  EXPECT_EQ(tree.list("files"), std::vector<std::string>{});
  EXPECT_EQ(tree.list("in"), std::vector<std::string>{"BIG.ZIP"});
}

TEST_F(ShellFaults, FullDiskKeepsTheOldDestinationWhole) {
  tree.write("files/BIG.ZIP", "the old one");
  faulty.set_disk_space(0);
  EXPECT_EQ(run("copy in\\BIG.ZIP files"), 1);
  EXPECT_EQ(tree.list("files"), std::vector<std::string>{"BIG.ZIP"});
  EXPECT_EQ(tree.read("files/BIG.ZIP"), "the old one");
}

struct FaultCase {
  Call call;
  int error_number;
  const char* name_part;  // of the host path
  const char* out;
  const char* err;
};

TEST_F(ShellFaults, EachRefusedStepLeavesNoTemporaryFile) {
  const FaultCase cases[] = {
      {Call::kOpen, EACCES, "/BIG.ZIP", "        0 file(s) copied\r\n",
       "Access denied - in\\BIG.ZIP\r\n"},
      {Call::kOpenUnnamed, EACCES, "", "File creation error\r\n        0 file(s) copied\r\n",
       "Access denied - in\\BIG.ZIP\r\n"},
      // No temporary to be had: no room for another entry.
      {Call::kOpenUnnamed, ENOSPC, "", "File creation error\r\n        0 file(s) copied\r\n",
       "File creation error - in\\BIG.ZIP\r\n"},
      {Call::kOpenUnnamed, EMFILE, "", "        0 file(s) copied\r\n",
       "Too many open files - in\\BIG.ZIP\r\n"},
      {Call::kRead, EIO, "/BIG.ZIP", "        0 file(s) copied\r\n",
       "Read error - in\\BIG.ZIP\r\n"},
      {Call::kWrite, EIO, "", "        0 file(s) copied\r\n", "Write error - files\\BIG.ZIP\r\n"},
      // The copy's own data (its file has no name yet: the path is its directory's).
      {Call::kSync, EIO, "/files", "        0 file(s) copied\r\n",
       "Write error - files\\BIG.ZIP\r\n"},
      // The source's data could not be made durable: no copy may stand on it.
      {Call::kSync, EIO, "/in/", "        0 file(s) copied\r\n", "Write error - in\\BIG.ZIP\r\n"},
      {Call::kLink, EACCES, "", "File creation error\r\n        0 file(s) copied\r\n",
       "Access denied - in\\BIG.ZIP\r\n"},
  };
  for (const FaultCase& c : cases) {
    faulty.clear_faults();
    faulty.refuse(c.call, c.error_number, c.name_part);
    SCOPED_TRACE("call " + std::to_string(static_cast<int>(c.call)) + " refused with errno " +
                 std::to_string(c.error_number));
    EXPECT_EQ(run("copy in\\BIG.ZIP files"), 1);
    EXPECT_EQ(out_text, c.out);
    EXPECT_EQ(err_text, c.err);
    EXPECT_EQ(tree.list("files"), std::vector<std::string>{});
  }
}

TEST_F(ShellFaults, UnflushedDirectoryIsNotReportedAsArrived) {
  faulty.refuse(Call::kSyncDirectory, EIO);
  // The guard of the move batch then keeps the inbound file.
  EXPECT_EQ(run({"copy in\\BIG.ZIP files >nul", "if not errorlevel 1 del in\\BIG.ZIP"}), 1);
  EXPECT_EQ(err_text, "Write error - files\\BIG.ZIP\r\n");
  EXPECT_TRUE(tree.exists("in/BIG.ZIP"));
}

// The target was writable when the copy began and checked; the commit checks
// again, so the copy is refused and the move batch's guard keeps the inbound file.
TEST_F(ShellFaults, TargetMadeReadOnlyDuringTheCopyIsRefusedAtItsCommit) {
  tree.write("files/BIG.ZIP", "the old one");
  MadeReadOnlyBeforeCommit racing(host, tree.at("files/BIG.ZIP"));
  System racing_system(racing, host);
  shell_system = &racing_system;
  EXPECT_EQ(run({"copy in\\BIG.ZIP files >nul",
                 "if not errorlevel 1 if exist files\\BIG.ZIP del in\\BIG.ZIP"}),
            1);
  EXPECT_EQ(err_text, "Access denied - in\\BIG.ZIP\r\n");
  EXPECT_EQ(tree.list("files"), std::vector<std::string>{"BIG.ZIP"});
  EXPECT_TRUE(tree.read("files/BIG.ZIP") == "the old one") << "the old file was replaced";
  ASSERT_TRUE(tree.exists("in/BIG.ZIP"));
  EXPECT_TRUE(tree.read("in/BIG.ZIP") == std::string(200000, 'b'));
}

TEST_F(ShellFaults, ASourceOnAFileSystemThatCannotFlushIsCopied) {
  // EINVAL (no flush there) and EROFS (a read-only file system): nothing waits to be written.
  for (int error_number : {EINVAL, EROFS}) {
    faulty.clear_faults();
    faulty.refuse(Call::kSync, error_number, "/in/");
    EXPECT_EQ(run("copy in\\BIG.ZIP files"), 0) << err_text;
    EXPECT_EQ(tree.read("files/BIG.ZIP"), tree.read("in/BIG.ZIP"));
  }
  EXPECT_EQ(faulty.calls(Call::kSync), 4);  // the source's and the copy's, twice
}

// A file system that cannot flush a directory (its fsync answers EINVAL) has
// no entries waiting to be written: the move batch moves there, the area's
// directory and the inbound's each asked once.
TEST_F(ShellFaults, TheMoveBatchMovesWhereDirectoriesCannotBeFlushed) {
  // The area's, the inbound's, both.
  for (std::string directory : {tree.at("files"), tree.at("in"), std::string()}) {
    SCOPED_TRACE("EINVAL from the flush of " + (directory.empty() ? "both" : directory));
    tree.write("in/BIG.ZIP", std::string(200000, 'b'));
    faulty.clear_faults();
    faulty.refuse(Call::kSyncDirectory, EINVAL, directory);
    int flushes = faulty.calls(Call::kSyncDirectory);
    EXPECT_EQ(run({"copy in\\BIG.ZIP files >nul",
                   "if not errorlevel 1 if exist files\\BIG.ZIP del in\\BIG.ZIP"}),
              0)
        << err_text;
    EXPECT_EQ(err_text, "");
    EXPECT_EQ(faulty.calls(Call::kSyncDirectory) - flushes, 2);
    EXPECT_EQ(tree.list("in"), std::vector<std::string>{});
    EXPECT_TRUE(tree.exists("files/BIG.ZIP") &&
                tree.read("files/BIG.ZIP") == std::string(200000, 'b'))
        << "the area does not hold the file";
  }
}

// Where the file system makes no unnamed files (O_TMPFILE answered EOPNOTSUPP,
// or EISDIR by a kernel that does not know the flag, or EINVAL), the copy
// writes a locked slot file and renames it into place: a new file and one
// that replaces another arrive, and no slot is left.
TEST_F(ShellFaults, ACopyWithoutUnnamedFilesArrivesThroughASlotName) {
  for (int error_number : {EOPNOTSUPP, EISDIR, EINVAL}) {
    for (bool replacing : {false, true}) {
      SCOPED_TRACE("unnamed files refused with errno " + std::to_string(error_number) +
                   (replacing ? ", replacing a file" : ", a new file"));
      if (replacing)
        tree.write("files/BIG.ZIP", "the old one");
      else if (tree.exists("files/BIG.ZIP"))
        std::filesystem::remove(tree.at("files/BIG.ZIP"));
      faulty.clear_faults();
      faulty.refuse(Call::kOpenUnnamed, error_number);
      int made = faulty.calls(Call::kCreate);
      EXPECT_EQ(run("copy in\\BIG.ZIP files"), 0) << err_text;
      EXPECT_EQ(out_text, "        1 file(s) copied\r\n");
      EXPECT_EQ(faulty.calls(Call::kCreate) - made, 1) << "no slot file made";
      EXPECT_EQ(tree.list("files"), std::vector<std::string>{"BIG.ZIP"});
      EXPECT_TRUE(tree.exists("files/BIG.ZIP") &&
                  tree.read("files/BIG.ZIP") == tree.read("in/BIG.ZIP"))
          << "the area does not hold the copy";
    }
  }
}

TEST_F(ShellFaults, DelFlushesTheDirectoryOfWhatItDeleted) {
  tree.write("in/A.TIC", "");
  EXPECT_EQ(run("del in\\BIG.ZIP"), 0);
  EXPECT_EQ(faulty.calls(Call::kSyncDirectory), 1);
  EXPECT_EQ(run("del in\\NONE.ZIP"), 1);
  EXPECT_EQ(faulty.calls(Call::kSyncDirectory), 1);  // nothing deleted, nothing to flush

  // A deletion not known to be on the disk is reported, naming the file.
  faulty.refuse(Call::kSyncDirectory, EIO, "/in");
  EXPECT_EQ(run("del in\\*.tic"), 1);
  EXPECT_EQ(err_text, "Write error - in\\A.TIC\r\n");
  EXPECT_EQ(tree.list("in"), std::vector<std::string>{});
}

TEST_F(ShellFaults, MissingSourceAndMissingDestinationDirectory) {
  EXPECT_EQ(run("copy in\\NONE.ZIP files"), 1);
  EXPECT_EQ(err_text, "File not found - in\\NONE.ZIP\r\n");
  EXPECT_EQ(run("copy in\\BIG.ZIP D:\\NOWHERE\\"), 1);
  EXPECT_EQ(err_text, "Path not found - D:\\NOWHERE\\BIG.ZIP\r\n");
  EXPECT_EQ(faulty.calls(Call::kOpenUnnamed), 0);
  EXPECT_EQ(faulty.calls(Call::kCreate), 0);
  EXPECT_EQ(tree.list(), (std::vector<std::string>{"files", "in"}));
}

TEST_F(ShellFaults, RedirectionOntoAFullDiskIsReported) {
  tree.write("in/A.TIC", "");
  faulty.set_disk_space(3);
  EXPECT_EQ(run("dir/b in\\*.tic > jotemp "), 1);
  EXPECT_EQ(err_text, "Insufficient disk space\r\n");
  EXPECT_EQ(tree.read("jotemp"), "A.T");

  faulty.clear_faults();
  faulty.refuse(Call::kOpen, EACCES, "/jotemp");
  EXPECT_EQ(run("dir/b in\\*.tic > jotemp "), 1);
  EXPECT_EQ(out_text, "File creation error\r\n");
}

}  // namespace
}  // namespace jorlu::shell
