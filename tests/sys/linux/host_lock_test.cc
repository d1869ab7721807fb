// The directory lock on real directories: exclusive across every spelling of
// one directory, dropped with its descriptor, given up on a stop request.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/linux_system.h"
#include "tests/support/temp_tree.h"
#include "tests/sys/linux/pending_stop.h"

namespace jorlu {
namespace {

using test::PendingStop;

struct Spelling {
  const char* what;
  std::string (*of)(const test::TempTree& tree);
};

TEST(DirectoryLock, EverySpellingOfOneDirectorySharesIt) {
  test::TempTree tree;
  tree.mkdir("bbs/Inbound");
  ASSERT_EQ(::symlink(tree.at("bbs/Inbound").c_str(), tree.at("link").c_str()), 0);
  ::setenv("DOSDRIVES", ("D:=" + tree.at("bbs")).c_str(), 1);
  const Spelling spellings[] = {
      {"host path", [](const test::TempTree& t) { return t.at("bbs/Inbound"); }},
      {"other case", [](const test::TempTree& t) { return t.at("bbs/INBOUND"); }},
      {"drive letter", [](const test::TempTree&) { return std::string("D:\\inbound"); }},
      {"symlink", [](const test::TempTree& t) { return t.at("link"); }},
      {"trailing separator", [](const test::TempTree& t) { return t.at("bbs/inbound/"); }},
  };
  test::LinuxSystem holder;
  test::LinuxSystem other;
  for (const Spelling& first : spellings)
    for (const Spelling& second : spellings) {
      SCOPED_TRACE(std::string(first.what) + " then " + second.what);
      ASSERT_EQ(holder.lock_directory(first.of(tree)), dos::kOk);
      {
        PendingStop stop(other.host());
        EXPECT_EQ(other.lock_directory(second.of(tree)), dos::kLockViolation);
      }
      holder.unlock_directory();
      // Free again: taken at the first try, even with a stop pending.
      {
        PendingStop stop(other.host());
        EXPECT_EQ(other.lock_directory(second.of(tree)), dos::kOk);
      }
      other.unlock_directory();
    }
  ::unsetenv("DOSDRIVES");
}

TEST(DirectoryLock, OtherDirectoriesAreFreeAndAMissingOneIsNoLock) {
  test::TempTree tree;
  tree.mkdir("a");
  tree.mkdir("b");
  test::LinuxSystem holder;
  test::LinuxSystem other;
  ASSERT_EQ(holder.lock_directory(tree.at("a")), dos::kOk);
  EXPECT_EQ(other.lock_directory(tree.at("b")), dos::kOk);
  EXPECT_EQ(other.lock_directory(tree.at("missing")), dos::kPathNotFound);
  tree.write("file", "x");
  EXPECT_EQ(other.lock_directory(tree.at("file")), dos::kPathNotFound);
  // A failed try left no lock of its own behind: `b` is free again.
  test::LinuxSystem third;
  PendingStop stop(third.host());
  EXPECT_EQ(third.lock_directory(tree.at("b")), dos::kOk);
}

// Taking a second directory lets the first go, and so does the end of the system.
TEST(DirectoryLock, ReleasedByTheNextLockAndByTheEndOfTheSystem) {
  test::TempTree tree;
  tree.mkdir("a");
  tree.mkdir("b");
  test::LinuxSystem other;
  {
    test::LinuxSystem holder;
    ASSERT_EQ(holder.lock_directory(tree.at("a")), dos::kOk);
    ASSERT_EQ(holder.lock_directory(tree.at("b")), dos::kOk);
    PendingStop stop(other.host());
    EXPECT_EQ(other.lock_directory(tree.at("a")), dos::kOk);
    other.unlock_directory();
    EXPECT_EQ(other.lock_directory(tree.at("b")), dos::kLockViolation);
  }
  PendingStop stop(other.host());
  EXPECT_EQ(other.lock_directory(tree.at("b")), dos::kOk);
  other.unlock_directory();
  other.unlock_directory();  // twice is harmless
}

}  // namespace
}  // namespace jorlu
