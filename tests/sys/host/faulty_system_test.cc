#include "tests/support/faulty_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>

#include "tests/support/linux_system.h"
#include "tests/support/temp_tree.h"
#include "tests/sys/files/drive_d.h"

namespace jorlu {
namespace {

using test::DriveD;
using test::FaultySystem;
using test::Operation;
using test::TempTree;

bool is_open(Handle h) {
  return ::fcntl(h, F_GETFD) != -1 || errno != EBADF;
}

class Faults : public ::testing::Test {
 protected:
  Handle create(const std::string& name) {
    Handle h = -1;
    EXPECT_EQ(faulty.create_file(name, h), dos::kOk) << name;
    return h;
  }
  std::size_t write(Handle h, std::string_view bytes) {
    std::size_t written = 99;
    EXPECT_EQ(faulty.write(h, bytes.data(), bytes.size(), written), dos::kOk);
    return written;
  }

  TempTree tree;
  DriveD drive{tree};
  test::LinuxSystem host;
  FaultySystem faulty{host};
};

// A full disk takes what room is left and then answers with short counts and
// no error, as DOS does; what it took is in the file.
TEST_F(Faults, FullDiskWritesShort) {
  faulty.set_disk_space(10);
  Handle h = create("out.txt");
  EXPECT_EQ(write(h, "123456"), 6u);
  EXPECT_EQ(write(h, "789abc"), 4u);
  EXPECT_EQ(write(h, "def"), 0u);
  EXPECT_EQ(write(h, ""), 0u);  // a write of nothing still cuts the file
  EXPECT_EQ(faulty.close(h), dos::kOk);
  EXPECT_EQ(tree.read("out.txt"), "123456789a");

  faulty.clear_faults();
  h = create("more.txt");
  EXPECT_EQ(write(h, "all of it"), 9u);
  faulty.close(h);
  EXPECT_EQ(tree.read("more.txt"), "all of it");
}

// Standard handles are never faulted: a full disk and a refusal of every
// write leave standard error alone.
TEST_F(Faults, StandardHandlesPassUntouched) {
  faulty.set_disk_space(0);
  faulty.refuse(Operation::kWrite, dos::kAccessDenied);
  Handle capture = ::open(tree.at("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(capture, 0);
  int saved = ::dup(kStdErr);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(::dup2(capture, kStdErr), kStdErr);
  std::size_t written = 0;
  DosError error = faulty.write(kStdErr, "seen", 4, written);
  ::dup2(saved, kStdErr);
  ::close(saved);
  ::close(capture);
  EXPECT_EQ(error, dos::kOk);
  EXPECT_EQ(written, 4u);
  EXPECT_EQ(tree.read("stderr"), "seen");
  EXPECT_EQ(faulty.calls(Operation::kWrite), 0);
}

// No handle left: the next opens and creates fail with 4, before the file is
// even looked for; a close gives none back.
TEST_F(Faults, NoHandleLeft) {
  tree.write("a.txt", "A");
  faulty.set_handles_left(1);
  Handle h = -1;
  ASSERT_EQ(faulty.open_file("a.txt", Access::kRead, h), dos::kOk);
  faulty.close(h);
  Handle other = -1;
  EXPECT_EQ(faulty.open_file("a.txt", Access::kRead, other), dos::kTooManyOpenFiles);
  EXPECT_EQ(faulty.open_file("missing.txt", Access::kRead, other), dos::kTooManyOpenFiles);
  EXPECT_EQ(faulty.create_file("new.txt", other), dos::kTooManyOpenFiles);
  std::optional<FileInfo> existing;
  EXPECT_EQ(faulty.begin_replacement("new.txt", other, existing), dos::kTooManyOpenFiles);
  EXPECT_FALSE(tree.exists("new.txt"));
  faulty.set_handles_left(std::nullopt);
  ASSERT_EQ(faulty.open_file("a.txt", Access::kRead, other), dos::kOk);
  faulty.close(other);
}

// A refusal answers its error for its operation on names that hold its part,
// in any case, and touches nothing; other names and operations go through.
TEST_F(Faults, RefusalsByOperationAndName) {
  tree.write("jorlu.cfg", "cfg");
  tree.write("x.zip", "zip");
  tree.mkdir("in");
  Handle h = -1;
  struct Case {
    Operation operation;
    DosError error;
    std::string part;
    std::function<DosError()> refused;  // answers the refusal
    std::function<DosError()> passed;   // the same operation on another name
  };
  const Case cases[] = {
      {Operation::kOpen, dos::kSharingViolation, "JORLU",
       [&] { return faulty.open_file("D:\\jorlu.cfg", Access::kRead, h); },
       [&] {
         DosError e = faulty.open_file("x.zip", Access::kRead, h);
         faulty.close(h);
         return e;
       }},
      {Operation::kCreate, dos::kWriteProtect, "JOTEMP.BAT",
       [&] { return faulty.create_file("jotemp.bat", h); },
       [&] {
         DosError e = faulty.create_file("other.bat", h);
         faulty.close(h);
         return e;
       }},
      {Operation::kCreate, dos::kCannotMake, "new",
       [&] {
         std::optional<FileInfo> existing;
         return faulty.begin_replacement("NEW.TXT", h, existing);
       },
       [&] {
         std::optional<FileInfo> existing;
         DosError e = faulty.begin_replacement("old.txt", h, existing);
         faulty.close(h);  // discarded: never committed
         return e;
       }},
      {Operation::kDelete, dos::kAccessDenied, "X.ZIP", [&] { return faulty.delete_file("x.zip"); },
       [&] { return faulty.delete_file("other.bat"); }},
      {Operation::kRename, dos::kAccessDenied, "jorlu",
       [&] {
         std::optional<FileInfo> existing;
         if (DosError e = faulty.begin_replacement("jorlu.zip", h, existing)) return e;
         return faulty.commit_replacement(h);
       },
       [&] {
         std::optional<FileInfo> existing;
         if (DosError e = faulty.begin_replacement("y.zip", h, existing)) return e;
         return faulty.commit_replacement(h);
       }},
      {Operation::kFindFirst, dos::kPathNotFound, "\\IN\\",
       [&] {
         FindRecord record;
         return faulty.find_first("\\in\\*.*", 0, record);
       },
       [&] {
         FindRecord record;
         return faulty.find_first("*.zip", 0, record);
       }},
      {Operation::kSetDirectory, dos::kAccessDenied, "in",
       [&] { return faulty.set_current_directory("IN"); },
       [&] { return faulty.set_current_directory("\\"); }},
      {Operation::kFlushDirectory, dos::kGeneralFailure, "in",
       [&] { return faulty.flush_directory("in"); }, [&] { return faulty.flush_directory("."); }},
      {Operation::kExecute, dos::kNotEnoughMemory, "COMMAND",
       [&] { return faulty.execute("command.com", ""); },
       [&] { return faulty.execute("missing", ""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("refusing part " + c.part);
    faulty.clear_faults();
    faulty.refuse(c.operation, c.error, c.part);
    int before = faulty.calls(c.operation);
    EXPECT_EQ(c.refused(), c.error);
    DosError passed = c.passed();
    EXPECT_NE(passed, c.error);
    EXPECT_EQ(faulty.calls(c.operation), before + 2);
  }
  // Nothing was touched by the refusals; what passed did its work.
  EXPECT_EQ(tree.list(), (std::vector<std::string>{"in", "jorlu.cfg", "x.zip", "y.zip"}));
  EXPECT_EQ(tree.read("x.zip"), "zip");
  std::string current;
  ASSERT_EQ(faulty.current_directory(0, current), dos::kOk);
  EXPECT_EQ(current, "");
}

// Read, write, close and flush refusals go by the name the handle was opened
// under; a refused close still releases the handle.
TEST_F(Faults, RefusalsOnHandlesGoByTheirName) {
  tree.write("jorlu.cfg", "cfg");
  tree.write("x.zip", "zip");
  faulty.refuse(Operation::kRead, dos::kGeneralFailure, "jorlu.cfg");
  faulty.refuse(Operation::kWrite, dos::kWriteFault, "OUT");
  faulty.refuse(Operation::kFlushFile, dos::kWriteFault, "OUT");
  faulty.refuse(Operation::kClose, dos::kGeneralFailure, "OUT");
  Handle cfg = -1, zip = -1;
  ASSERT_EQ(faulty.open_file("JORLU.CFG", Access::kRead, cfg), dos::kOk);
  ASSERT_EQ(faulty.open_file("x.zip", Access::kRead, zip), dos::kOk);
  char buffer[8];
  std::size_t count = 99;
  EXPECT_EQ(faulty.read(cfg, buffer, sizeof buffer, count), dos::kGeneralFailure);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(faulty.read(zip, buffer, sizeof buffer, count), dos::kOk);
  EXPECT_EQ(std::string(buffer, count), "zip");
  faulty.close(cfg);
  faulty.close(zip);

  Handle out = create("out.txt");
  EXPECT_EQ(faulty.write(out, "x", 1, count), dos::kWriteFault);
  EXPECT_EQ(faulty.flush_file(out), dos::kWriteFault);
  EXPECT_EQ(faulty.close(out), dos::kGeneralFailure);
  EXPECT_FALSE(is_open(out));
  EXPECT_EQ(tree.read("out.txt"), "");

  // The handle number comes back for another file, which is not refused.
  Handle again = create("again.txt");
  EXPECT_EQ(write(again, "y"), 1u);
  EXPECT_EQ(faulty.close(again), dos::kOk);
  EXPECT_EQ(faulty.calls(Operation::kClose), 4);
}

TEST_F(Faults, EmptyPartRefusesEveryName) {
  faulty.refuse(Operation::kOpen, dos::kLockViolation);
  Handle h = -1;
  EXPECT_EQ(faulty.open_file("anything", Access::kRead, h), dos::kLockViolation);
  EXPECT_EQ(faulty.open_file("", Access::kRead, h), dos::kLockViolation);
  h = create("made.txt");  // creation is another operation
  faulty.close(h);
  EXPECT_TRUE(tree.exists("made.txt"));
}

}  // namespace
}  // namespace jorlu
