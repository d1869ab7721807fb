// What only the Linux host does, on real files and real processes: the
// directory lock and its one waiter, the kernel's notices, unnamed files,
// holes, and the children it runs.
#include "sys/linux/linux_host.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/host_call_print.h"
#include "tests/support/temp_tree.h"
#include "tests/sys/linux/pending_stop.h"

namespace jorlu {
namespace {

using test::PendingStop;

using namespace std::chrono_literals;

// Whether some process holds the waiting place of `directory`'s lock.
bool waiter_place_taken(const std::string& directory) {
  // Asks through a host of its own, so the hosts under test are left alone while one of them is
  // blocked in another thread; a pid of 0 means that nobody waits.
  LinuxHost asking;
  return asking.lock_holder(directory).waiting.pid != 0;
}

// With no bound on the wait, a call on a held lock ends only through a release, a refusal or a
// stop request. A test must have one of these arranged before it calls, or it hangs.
HostStatus lock_without_bound(LinuxHost& host, const std::string& directory) {
  return host.lock_directory(directory, kWaitWithoutBound, {});
}

TEST(LinuxHostLock, OneWaitsForTheHolderTheNextIsRefusedAtOnce) {
  test::TempTree tree;
  std::string inbound = tree.mkdir("inbound");
  LinuxHost holder, waiter, third;
  ASSERT_TRUE(lock_without_bound(holder, inbound).ok());
  // All the hosts here live in one process, so the pid is this test's own; the lock shuts out host
  // objects, not just other processes.
  EXPECT_EQ(holder.lock_holder(inbound).lock.pid, ::getpid());
  EXPECT_EQ(holder.lock_holder(inbound).lock.user, ::geteuid());

  // -1 stands for "not returned yet": success gives 0 and a failure gives a positive errno.
  int waited = -1;
  std::thread waiting([&] { waited = lock_without_bound(waiter, inbound).error_number(); });
  // The third host may ask only once the waiter's place is seen taken. Coming earlier, it could
  // become the waiter itself and block instead of being refused.
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!waiter_place_taken(inbound) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(2ms);
  ASSERT_TRUE(waiter_place_taken(inbound));

  auto asked = std::chrono::steady_clock::now();
  HostStatus refused = lock_without_bound(third, inbound);
  EXPECT_EQ(refused.error_number(), EADDRINUSE);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
  EXPECT_EQ(waited, -1) << "the waiter must still wait while the holder holds";

  // The release must come before the join, since the waiter has no time limit and returns only
  // when it gets the lock.
  holder.unlock_directory();
  waiting.join();
  EXPECT_EQ(waited, 0);
  // The waiter holds it now, and has given the waiter's place up.
  EXPECT_FALSE(waiter_place_taken(inbound));
  {
    // The waiter's place is free again, so this call would wait rather than be refused. The
    // pending stop ends that wait, and ECANCELED instead of EADDRINUSE shows which of the two
    // happened.
    PendingStop stop(third);
    HostStatus cancelled = lock_without_bound(third, inbound);
    EXPECT_EQ(cancelled.error_number(), ECANCELED);
  }
  waiter.unlock_directory();
  // The stop is there in case the lock is still held: the call would then come back with ECANCELED
  // instead of blocking the test.
  PendingStop stop(third);
  EXPECT_TRUE(lock_without_bound(third, inbound).ok()) << "free again: taken at the first try";
}

TEST(LinuxHostLock, AMissingDirectoryIsTheOpenError) {
  test::TempTree tree;
  LinuxHost host;
  HostStatus missing = lock_without_bound(host, tree.at("missing"));
  EXPECT_EQ(missing.error_number(), ENOENT);
  EXPECT_EQ(missing.error().call, HostCall::kOpen);
  EXPECT_EQ(missing.error().subject, tree.at("missing"));
  // Asking about a directory that does not exist answers pid 0, the same as a lock that nobody
  // holds.
  EXPECT_EQ(host.lock_holder(tree.at("missing")).lock.pid, 0);
}

// Puts the notices into one string in the order they came, each with a blank after it, so that one
// comparison checks kind, name and order. A file made and removed again reads "+a -a ".
std::string described(const std::vector<Notice>& notices) {
  std::string out;
  for (const Notice& notice : notices) {
    switch (notice.kind) {
      case Notice::Kind::kMade:
        out += "+" + notice.name + " ";
        break;
      case Notice::Kind::kRemoved:
        out += "-" + notice.name + " ";
        break;
      case Notice::Kind::kLost:
        out += "lost ";
        break;
    }
  }
  return out;
}

TEST(LinuxHostNotices, MadeRemovedAndLostWithTheDirectory) {
  test::TempTree tree;
  std::string first = tree.mkdir("first"), second = tree.mkdir("second");
  LinuxHost host;
  ASSERT_TRUE(host.watch(first).ok());
  EXPECT_EQ(described(host.take_notices()), "");
  tree.write("first/a", "x");
  // A rename inside the watched directory is expected as two notices, the old name removed and
  // then the new one made: "-a +b ".
  ASSERT_EQ(::rename(tree.at("first/a").c_str(), tree.at("first/b").c_str()), 0);
  ASSERT_EQ(::unlink(tree.at("first/b").c_str()), 0);
  EXPECT_EQ(described(host.take_notices()), "+a -a +b -b ");

  // A new watch takes the old one's place, with nothing of the old left over.
  tree.write("first/old", "x");
  // The notice for first/old has not been taken at this point, and first/later is made after the
  // switch. Neither may show up, so "+c " proves both that the queue was dropped and that the old
  // watch ended.
  ASSERT_TRUE(host.watch(second).ok());
  tree.write("first/later", "x");
  tree.write("second/c", "x");
  EXPECT_EQ(described(host.take_notices()), "+c ");

  ASSERT_EQ(::unlink(tree.at("second/c").c_str()), 0);
  ASSERT_EQ(::rmdir(second.c_str()), 0);
  std::string after = described(host.take_notices());
  // Only the start is compared exactly; what follows must contain "lost", but how many notices the
  // removal of the directory yields is left open.
  EXPECT_EQ(after.substr(0, 3), "-c ");
  EXPECT_NE(after.find("lost"), std::string::npos) << after;
  host.unwatch();

  HostStatus missing = host.watch(second);
  EXPECT_EQ(missing.error_number(), ENOENT);
  EXPECT_EQ(missing.error().subject, second);
}

TEST(LinuxHostFiles, AnUnnamedFileGetsItsNameOnceAndNotATakenOne) {
  test::TempTree tree;
  std::string directory = tree.mkdir("area");
  LinuxHost host;
  HostResult<int> unnamed = host.open_unnamed(directory);
  // These three errors count as a file system without support and skip the test; any other one
  // fails at the assertion below.
  if (!unnamed.ok() && (unnamed.error_number() == EOPNOTSUPP || unnamed.error_number() == EISDIR ||
                        unnamed.error_number() == EINVAL))
    GTEST_SKIP() << "this file system makes no unnamed files";
  ASSERT_TRUE(unnamed.ok()) << unnamed.error().number;
  HostResult<std::size_t> written = host.write(*unnamed, "data", 4);
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(*written, 4u);
  // The four bytes are written, yet the directory lists nothing: the name appears only with the
  // link.
  EXPECT_TRUE(tree.list("area").empty());

  ASSERT_TRUE(host.link(*unnamed, tree.at("area/FILE.TXT")).ok());
  EXPECT_EQ(tree.read("area/FILE.TXT"), "data");
  HostStatus again = host.link(*unnamed, tree.at("area/FILE.TXT"));
  EXPECT_EQ(again.error_number(), EEXIST);
  EXPECT_EQ(again.error().call, HostCall::kLink);
  EXPECT_EQ(again.error().subject, tree.at("area/FILE.TXT"));
  EXPECT_TRUE(host.close(*unnamed).ok());

  // The result still holds the old number after the close. Nothing may open a descriptor in
  // between, because the kernel hands out the lowest free number and this close would then hit
  // another file.
  HostStatus closed = host.close(*unnamed);
  EXPECT_EQ(closed.error_number(), EBADF);
  EXPECT_EQ(closed.error().subject, "handle " + std::to_string(*unnamed));
}

TEST(LinuxHostFiles, NextDataSkipsTheHolesOfASparseFile) {
  test::TempTree tree;
  constexpr std::uint64_t kMiB = 1 << 20;
  std::string path = tree.at("sparse");
  LinuxHost host;
  HostResult<int> file = host.open(path, OpenOptions{OpenAccess::kReadWrite, true, true});
  ASSERT_TRUE(file.ok());
  int fd = *file;
  ASSERT_TRUE(host.write(fd, "A", 1).ok());
  ASSERT_TRUE(host.seek(fd, 2 * kMiB).ok());
  ASSERT_TRUE(host.write(fd, "B", 1).ok());
  // Truncating beyond the end lengthens the file without writing, which leaves a hole from just
  // after "B" up to 3 MiB.
  ASSERT_TRUE(host.truncate(fd, 3 * kMiB).ok());

  HostResult<DataStretch> first = host.next_data(fd, 0);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->start, 0u);
  if (first->end == 3 * kMiB) GTEST_SKIP() << "this file system keeps no holes";
  // The bounds are loose because file systems track data in whole blocks. With blocks of 4 KiB the
  // first stretch is 0 to 4096 and the second 2097152 to 2101248.
  EXPECT_LT(first->end, 2 * kMiB);

  HostResult<DataStretch> second = host.next_data(fd, first->end);
  ASSERT_TRUE(second.ok());
  EXPECT_GT(second->start, first->end);
  EXPECT_LE(second->start, 2 * kMiB);
  EXPECT_GT(second->end, 2 * kMiB);
  EXPECT_LT(second->end, 3 * kMiB);

  // Past the last data only a hole follows; past the end, nothing.
  for (std::uint64_t from : {second->end, 3 * kMiB, 4 * kMiB}) {
    HostResult<DataStretch> none = host.next_data(fd, from);
    ASSERT_TRUE(none.ok());
    // Where no data follows, the answer is an empty stretch at the file's size, even when asked
    // from 4 MiB, beyond the end.
    EXPECT_EQ(none->start, 3 * kMiB);
    EXPECT_EQ(none->end, 3 * kMiB);
  }
  EXPECT_TRUE(host.close(fd).ok());

  // Data up to the end: one stretch, to the end exactly.
  HostResult<int> dense = host.open(tree.write("dense", "abc"), OpenOptions{});
  ASSERT_TRUE(dense.ok());
  for (std::uint64_t from : {0, 1}) {
    HostResult<DataStretch> all = host.next_data(*dense, from);
    ASSERT_TRUE(all.ok());
    // A start inside data is answered with that very offset, not with the beginning of the stretch
    // around it.
    EXPECT_EQ(all->start, from);
    EXPECT_EQ(all->end, 3u);
  }
  EXPECT_TRUE(host.close(*dense).ok());
}

// The bits of a signal in a /proc/PID/status mask.
std::uint64_t bit(int signal) {
  // Signal n sits at bit n - 1: SIGHUP (1) gives 0x1 and SIGTERM (15) gives 0x4000. The 64-bit one
  // keeps the shift valid for the signals above 32.
  return std::uint64_t{1} << (signal - 1);
}

// The mask on the line `field` of a /proc/PID/status text.
std::uint64_t status_mask(const std::string& status, const std::string& field) {
  // The newline and the colon tie the match to a whole field name at the start of a line; the 2
  // added below skips both. stoull passes over the tab and stops at the line's end, so
  // "SigBlk:\t0000000000004001" gives 0x4001, SIGTERM and SIGHUP. A field that is not found reads
  // as an empty mask.
  std::size_t at = status.find("\n" + field + ":");
  if (at == std::string::npos) return 0;
  return std::stoull(status.substr(at + field.size() + 2), nullptr, 16);
}

TEST(LinuxHostProcess, TheChildGetsItsArgumentsEnvironmentAndDirectory) {
  test::TempTree tree;
  std::string place = tree.mkdir("place");
  // After -c and the script, sh takes the next argument as $0, so "zero" comes first. "one two" on
  // a single line shows that arguments are not split, and ${HOME-none} prints "none" only if HOME
  // is unset.
  const char* script = "printf '%s\\n' \"$0\" \"$1\" \"$FOO\" \"${HOME-none}\" \"$(pwd)\" > out";
  LinuxHost host;
  HostStatus ran = host.run("/bin/sh", {"sh", "-c", script, "zero", "one two"},
                            {"FOO=bar baz", "PATH=/usr/bin:/bin"}, place);
  ASSERT_TRUE(ran.ok()) << ran.error().number;
  EXPECT_EQ(tree.read("place/out"),
            "zero\none two\nbar baz\nnone\n" + *host.real_path(place) + "\n")
      << "the environment is the one given, nothing else";

  HostStatus missing = host.run(tree.at("missing"), {"missing"}, {}, place);
  EXPECT_EQ(missing.error_number(), ENOENT);
  EXPECT_EQ(missing.error().call, HostCall::kRun);
  EXPECT_EQ(missing.error().subject, tree.at("missing"));
}

// The child copies its own status (a shell would clear its mask at start).
TEST(LinuxHostProcess, TheChildHoldsStopsBackAndIgnoresBreakAndQuit) {
  test::TempTree tree;
  std::string place = tree.mkdir("place");
  LinuxHost host;
  // Break and quit as a program started from a terminal finds them, whatever
  // this test was started with; as they were again at the end.
  struct sigaction found_int {
  }, found_quit{}, taken{};
  // Ignored signals stay ignored across an exec. Had this test been started with break ignored,
  // the child would show it whatever the host did, so both signals start from the default.
  taken.sa_handler = SIG_DFL;
  ::sigaction(SIGINT, &taken, &found_int);
  ::sigaction(SIGQUIT, &taken, &found_quit);
  ASSERT_TRUE(host.run("/bin/cp", {"cp", "/proc/self/status", "status"}, {}, place).ok());
  struct sigaction after_int {
  }, after_quit{};
  ::sigaction(SIGINT, &found_int, &after_int);
  ::sigaction(SIGQUIT, &found_quit, &after_quit);
  EXPECT_EQ(after_int.sa_handler, SIG_DFL) << "break comes back as it was";
  EXPECT_EQ(after_quit.sa_handler, SIG_DFL) << "quit comes back as it was";

  std::string status = tree.read("place/status");
  // Blocked and ignored signals survive the exec, so cp's own status shows what the host set up.
  // The masking leaves other signals out of the comparison.
  EXPECT_EQ(status_mask(status, "SigBlk") & (bit(SIGTERM) | bit(SIGHUP)),
            bit(SIGTERM) | bit(SIGHUP))
      << status;
  EXPECT_EQ(status_mask(status, "SigIgn") & (bit(SIGINT) | bit(SIGQUIT)),
            bit(SIGINT) | bit(SIGQUIT))
      << status;
}

// Broken pipes are ignored by the host and handed to a child as they were
// found when the host began.
TEST(LinuxHostProcess, TheChildGetsBrokenPipesAsTheHostFoundThem) {
  test::TempTree tree;
  std::string place = tree.mkdir("place");
  struct sigaction found {
  }, taken{};
  taken.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &taken, &found);
  for (bool ignored_at_start : {false, true}) {
    SCOPED_TRACE(ignored_at_start ? "ignored at start" : "default at start");
    taken.sa_handler = ignored_at_start ? SIG_IGN : SIG_DFL;
    ::sigaction(SIGPIPE, &taken, nullptr);
    // The host has to be made after the action is set, since it takes note of what it finds at its
    // start.
    LinuxHost host;
    struct sigaction now {};
    ::sigaction(SIGPIPE, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    ASSERT_TRUE(host.run("/bin/cp", {"cp", "/proc/self/status", "status"}, {}, place).ok());
    // The host ignores SIGPIPE in this process in both rounds, so the round with the default shows
    // that the child gets the action found at the start, not the current one.
    EXPECT_EQ((status_mask(tree.read("place/status"), "SigIgn") & bit(SIGPIPE)) != 0,
              ignored_at_start);
  }
  ::sigaction(SIGPIPE, &found, nullptr);
}

}  // namespace
}  // namespace jorlu
