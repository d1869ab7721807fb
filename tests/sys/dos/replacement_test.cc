// A file replaced whole, over the memory host: through an unnamed file where
// the file system makes them, through a slot name where it does not (as NFS
// and CIFS), and in both what a replacement leaves behind.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/memory_system.h"

namespace jorlu {
namespace {

using Names = std::vector<std::string>;

class Replacement : public ::testing::TestWithParam<bool> {
 protected:
  Replacement() {
    memory.disk.refuse_unnamed_files = !GetParam();
    memory.add_file("/d/out.txt", "old");
  }
  // Begins the replacement of D:\OUT.TXT and writes `bytes` to it.
  Handle begun(std::string_view bytes) {
    Handle h = -1;
    std::optional<FileInfo> existing;
    EXPECT_EQ(memory.begin_replacement("D:\\OUT.TXT", h, existing), dos::kOk);
    EXPECT_TRUE(existing && existing->size == 3);
    std::size_t written = 0;
    EXPECT_EQ(memory.write(h, bytes.data(), bytes.size(), written), dos::kOk);
    EXPECT_EQ(memory.flush_file(h), dos::kOk);
    return h;
  }

  test::MemorySystem memory{"D:=/d", "/d"};
};

TEST_P(Replacement, PutsTheNewFileInPlaceAndLeavesNoTemporary) {
  Handle h = begun("new");
  EXPECT_EQ(memory.commit_replacement(h), dos::kOk);
  EXPECT_EQ(memory.file("/d/out.txt"), "new");
  EXPECT_EQ(memory.list("/d"), Names{"out.txt"});
  EXPECT_EQ(memory.open_handles(), 0u);
}

TEST_P(Replacement, ClosedBeforeItsCommitLeavesTheOldFile) {
  Handle h = begun("new");
  EXPECT_EQ(memory.close(h), dos::kOk);
  EXPECT_EQ(memory.file("/d/out.txt"), "old");
  EXPECT_EQ(memory.list("/d"), Names{"out.txt"});
}

// The target made read-only while the new file was written: refused at the
// commit, the old file and nothing else left.
TEST_P(Replacement, ATargetMadeReadOnlyMeanwhileIsRefused) {
  Handle h = begun("new");
  memory.disk.set_writable("/d/out.txt", false);
  EXPECT_EQ(memory.commit_replacement(h), dos::kAccessDenied);
  EXPECT_EQ(memory.file("/d/out.txt"), "old");
  EXPECT_EQ(memory.list("/d"), Names{"out.txt"});
  EXPECT_EQ(memory.open_handles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Files, Replacement, ::testing::Values(true, false), [](const auto& info) {
  return info.param ? "UnnamedFiles" : "SlotNames";
});

// Where slot names are taken: one left by a replacement that was killed (its
// lock can be had) goes with the next replacement in that directory; one whose
// writer still holds its lock stays, and the new file takes another.
TEST(ReplacementSlots, AnAbandonedSlotGoesALiveOneStays) {
  test::MemorySystem memory{"D:=/d", "/d"};
  memory.disk.refuse_unnamed_files = true;
  memory.add_file("/d/out.txt", "old");
  memory.add_file("/d/.~0.tmp", "killed");
  memory.add_file("/d/.~1.tmp", "being written");
  HostResult<int> writer = memory.disk.open("/d/.~1.tmp", {.access = OpenAccess::kWrite});
  ASSERT_TRUE(writer);
  ASSERT_TRUE(memory.disk.lock(*writer, /*wait=*/false));

  Handle h = -1;
  std::optional<FileInfo> existing;
  ASSERT_EQ(memory.begin_replacement("D:\\OUT.TXT", h, existing), dos::kOk);
  EXPECT_EQ(memory.list("/d"), (Names{".~0.tmp", ".~1.tmp", "out.txt"}));
  EXPECT_EQ(memory.file("/d/.~0.tmp"), "");  // the new file, in the slot set free
  std::size_t written = 0;
  ASSERT_EQ(memory.write(h, "new", 3, written), dos::kOk);
  ASSERT_EQ(memory.commit_replacement(h), dos::kOk);
  EXPECT_EQ(memory.list("/d"), (Names{".~1.tmp", "out.txt"}));
  EXPECT_EQ(memory.file("/d/out.txt"), "new");
  EXPECT_EQ(memory.file("/d/.~1.tmp"), "being written");
  EXPECT_TRUE(memory.disk.close(*writer));
}

}  // namespace
}  // namespace jorlu
