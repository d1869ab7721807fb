#include "tests/support/faulty_host.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "tests/support/memory_host.h"

namespace jorlu::test {
namespace {

class Faults : public ::testing::Test {
 protected:
  Faults() { memory.add_directory("/d"); }
  int make(const std::string& path) {
    HostResult<int> h = faulty.open(path, {.access = OpenAccess::kWrite, .create_new = true});
    EXPECT_TRUE(h) << path << ": " << h.error_number();
    return h ? *h : -1;
  }
  HostResult<std::size_t> write(int h, std::string_view bytes) {
    return faulty.write(h, bytes.data(), bytes.size());
  }

  MemoryHost memory;
  FaultyHost faulty{memory};
};

// A full disk takes what room is left and then comes back short, and fails
// with ENOSPC when it can take nothing; standard output is no file.
TEST_F(Faults, AFullDiskTakesWhatRoomIsLeft) {
  faulty.set_disk_space(10);
  int h = make("/d/out.txt");
  EXPECT_EQ(write(h, "123456").value(), 6u);
  EXPECT_EQ(write(h, "789abc").value(), 4u);
  HostResult<std::size_t> full = write(h, "def");
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().number, ENOSPC);
  EXPECT_EQ(full.error().call, HostCall::kWrite);
  EXPECT_EQ(full.error().subject, "handle " + std::to_string(h));
  EXPECT_EQ(write(h, "").value(), 0u);
  EXPECT_EQ(write(1, "shown").value(), 5u);
  EXPECT_EQ(memory.out, "shown");

  faulty.clear_faults();
  EXPECT_EQ(write(h, "def").value(), 3u);
  EXPECT_TRUE(faulty.close(h));
  EXPECT_EQ(memory.file("/d/out.txt"), "123456789adef");
}

// Out of handles, an open fails before the file is even looked for, and a
// close gives no handle back.
TEST_F(Faults, NoHandleLeftRefusesEveryOpen) {
  faulty.set_handles_left(1);
  int h = make("/d/one");
  EXPECT_TRUE(faulty.close(h));
  for (HostResult<int> refused :
       {faulty.open("/d/missing", {}), faulty.open("/d/one", {}), faulty.open_unnamed("/d")}) {
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().number, EMFILE);
    EXPECT_EQ(refused.error().call, HostCall::kOpen);
  }
  EXPECT_EQ(memory.open_handles(), 0u);
  faulty.clear_faults();
  EXPECT_TRUE(faulty.close(*faulty.open("/d/one", {})));
}

// A refusal holds only its call on paths that contain its name part, in any
// case, and on handles opened under such a path; a refused close still
// closes, and every call is counted.
TEST_F(Faults, ARefusalHoldsItsCallOnTheNamesItNames) {
  faulty.refuse(Call::kWrite, EIO, "Area");
  faulty.refuse(Call::kClose, EIO, "AREA");
  faulty.refuse(Call::kRename, EXDEV, "target");
  faulty.refuse(Call::kStat, EACCES, "hidden");
  memory.add_directory("/d/area");
  int refused = make("/d/area/file");
  int other = make("/d/other");

  HostResult<std::size_t> written = write(refused, "x");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().number, EIO);
  EXPECT_EQ(written.error().subject, "handle " + std::to_string(refused));
  EXPECT_TRUE(write(other, "x"));
  HostStatus closed = faulty.close(refused);
  EXPECT_EQ(closed.error_number(), EIO);
  EXPECT_EQ(closed.error().call, HostCall::kClose);
  EXPECT_TRUE(faulty.close(other));
  EXPECT_EQ(memory.open_handles(), 0u);
  EXPECT_EQ(memory.file("/d/other"), "x");

  EXPECT_EQ(faulty.rename("/d/other", "/d/TARGET").error_number(), EXDEV);
  EXPECT_EQ(faulty.rename("/d/TARGET", "/d/x").error_number(), EXDEV);
  EXPECT_TRUE(memory.exists("/d/other"));
  EXPECT_TRUE(faulty.rename("/d/other", "/d/moved"));
  EXPECT_EQ(faulty.stat("/d/hidden").error_number(), EACCES);
  EXPECT_EQ(faulty.lstat("/d/HIDDEN").error().call, HostCall::kLinkFacts);
  EXPECT_EQ(faulty.stat("/d/shown").error_number(), ENOENT);  // from the host below

  EXPECT_EQ(faulty.calls(Call::kOpen), 2);
  EXPECT_EQ(faulty.calls(Call::kWrite), 2);
  EXPECT_EQ(faulty.calls(Call::kClose), 2);
  EXPECT_EQ(faulty.calls(Call::kRename), 3);
  EXPECT_EQ(faulty.calls(Call::kStat), 3);
  EXPECT_EQ(faulty.calls(Call::kUnlink), 0);
}

// A refused creation holds only the opens that make the file: the same name
// opened as it is stays open to every access, and each creation counts as an
// open too.
TEST_F(Faults, ARefusedCreationHoldsOnlyTheOpensThatMakeTheFile) {
  memory.add_file("/d/there", "old");
  faulty.refuse(Call::kCreate, EROFS, "/d/");
  for (const char* path : {"/d/new", "/d/there"}) {
    HostResult<int> made = faulty.open(path, {.access = OpenAccess::kWrite, .create_new = true});
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error_number(), EROFS);
    EXPECT_EQ(made.error().call, HostCall::kOpen);
  }
  EXPECT_FALSE(memory.exists("/d/new"));
  EXPECT_EQ(faulty.open("/d/new", {.access = OpenAccess::kWrite}).error_number(), ENOENT);
  HostResult<int> opened = faulty.open("/d/there", {.access = OpenAccess::kWrite});
  ASSERT_TRUE(opened);
  EXPECT_TRUE(faulty.close(*opened));
  EXPECT_EQ(faulty.calls(Call::kCreate), 2);
  EXPECT_EQ(faulty.calls(Call::kOpen), 4);
}

// The error of a directory refused for a lock or a flush comes from opening
// it when it is one of the path's own, as the host gives it.
TEST_F(Faults, ARefusedDirectoryErrorNamesTheCallThatGivesIt) {
  faulty.refuse(Call::kLockDirectory, ENOLCK);
  faulty.refuse(Call::kSyncDirectory, EACCES);
  HostStatus lock = faulty.lock_directory("/d", kWaitWithoutBound, {});
  EXPECT_EQ(lock.error_number(), ENOLCK);
  EXPECT_EQ(lock.error().call, HostCall::kLock);
  HostStatus sync = faulty.sync_directory("/d");
  EXPECT_EQ(sync.error_number(), EACCES);
  EXPECT_EQ(sync.error().call, HostCall::kOpen);
  EXPECT_EQ(memory.locked, "");
}

}  // namespace
}  // namespace jorlu::test
