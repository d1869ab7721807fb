// What a failure knows of the host's failure behind it: the errno, the call
// and the host path of the file, through the channels to the Failure they
// raise, so that a full disk, an I/O error, a stale handle and a refusal are
// told apart and the file that failed is named. Over the memory host with
// faults armed, and over the Linux host where the fault can be had for real.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>

#include "sys/failure.h"
#include "sys/files/channels.h"
#include "tests/support/child_process.h"
#include "tests/support/faulty_host.h"
#include "tests/support/host_call_print.h"
#include "tests/support/linux_system.h"
#include "tests/support/memory_system.h"
#include "tests/support/temp_tree.h"
#include "tests/sys/files/drive_d.h"

namespace jorlu {
namespace {

using test::Call;
using test::FaultyHost;

// What a failure told, in a line that compares whole.
struct Told {
  int number = 0;
  int error_number = 0;
  HostCall call = HostCall::kOpen;
  std::string host_path;
  std::string reason;

  std::string line() const {
    return std::to_string(number) + " " + std::to_string(error_number) + " " +
           std::string(host_call_name(call)) + " " + host_path + ": " + reason;
  }
};

// The failure `action` raises, as told; "no failure" or "no host failure"
// where it raises none or knows none.
std::string told_by(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& failure) {
    const HostError* host = failure.host_error();
    if (!host) return "failure " + std::to_string(failure.number()) + ", no host failure";
    return Told{failure.number(), host->number, host->call, host->subject, host_reason(*host)}
        .line();
  }
  return "no failure";
}

// Writes a line longer than any room left to `name` and closes it.
void write_long_line(Channels& channels, const std::string& name) {
  channels.open_channel(name, 1, Mode::kOutput);
  channels.write_line(1, {std::string(64 * 1024, 'x')});
  channels.close_channel(1);
}

// Reads the first line of `name`.
void read_first_line(Channels& channels, const std::string& name) {
  channels.open_channel(name, 1, Mode::kInput);
  (void)channels.read_line(1);
  channels.close_channel(1);
}

TEST(HostReason, ReachesTheFailureOverTheMemoryHost) {
  struct Case {
    const char* what;
    std::function<void(FaultyHost&)> arm;
    std::function<void(Channels&)> action;
    Told told;
  };
  const Case cases[] = {
      {"a full disk",
       [](FaultyHost& f) { f.set_disk_space(100); },
       [](Channels& c) { write_long_line(c, "OUT.TXT"); },
       {61, ENOSPC, HostCall::kWrite, "/d/bbs/OUT.TXT", "No space left on device"}},
      {"a read the device fails",
       [](FaultyHost& f) { f.refuse(Call::kRead, EIO, "IN.TXT"); },
       [](Channels& c) { read_first_line(c, "IN.TXT"); },
       {57, EIO, HostCall::kRead, "/d/bbs/IN.TXT", "Input/output error"}},
      {"a stale file handle",
       [](FaultyHost& f) { f.refuse(Call::kOpen, ESTALE, "IN.TXT"); },
       [](Channels& c) { read_first_line(c, "IN.TXT"); },
       {57, ESTALE, HostCall::kOpen, "/d/bbs/IN.TXT", "Stale file handle"}},
      {"a refused creation",
       [](FaultyHost& f) { f.refuse(Call::kCreate, EACCES, "OUT.TXT"); },
       [](Channels& c) { write_long_line(c, "OUT.TXT"); },
       {75, EACCES, HostCall::kOpen, "/d/bbs/OUT.TXT", "Permission denied"}},
      {"a refused write to a file that was there",
       [](FaultyHost& f) { f.refuse(Call::kWrite, EROFS, "OLD.TXT"); },
       [](Channels& c) { write_long_line(c, "OLD.TXT"); },
       {70, EROFS, HostCall::kWrite, "/d/bbs/OLD.TXT", "Read-only file system"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::MemoryMachine machine{"D:=/d", "/d/bbs"};
    machine.disk.add_file("/d/bbs/IN.TXT", "line\r\n");
    machine.disk.add_file("/d/bbs/OLD.TXT", "old\r\n");
    FaultyHost faulty{machine.disk};
    System system{faulty, machine.display};
    Channels channels{system};
    c.arm(faulty);
    EXPECT_EQ(told_by([&] { c.action(channels); }), c.told.line());
  }
}

// The same over the disk: a read of what the kernel refuses to read, a
// write to a small file system, a creation where the user may not write.
TEST(HostReason, ReachesTheFailureOverTheLinuxHost) {
  struct Case {
    const char* what;
    std::function<void(const test::TempTree&)> arrange;
    // In the child, before the system is made; false: not to be had here.
    std::function<bool(const test::TempTree&)> prepare;
    std::function<void(Channels&)> action;
    const char* name;  // the file that fails, below the tree
    Told told;
  };
  const Case cases[] = {
      {"a read the device fails",
       [](const test::TempTree& t) {
         ASSERT_EQ(::symlink("/proc/self/mem", t.at("MEM.DAT").c_str()), 0);
       },
       [](const test::TempTree&) { return true; },
       [](Channels& c) { read_first_line(c, "D:\\MEM.DAT"); },
       "MEM.DAT",
       {57, EIO, HostCall::kRead, "", "Input/output error"}},
      {"a full disk",
       [](const test::TempTree& t) { t.mkdir("FULL"); },
       [](const test::TempTree& t) {
         return test::in_private_mounts() && test::small_tmpfs(t.at("FULL"), "size=16k");
       },
       [](Channels& c) { write_long_line(c, "D:\\FULL\\BIG.DAT"); },
       "FULL/BIG.DAT",
       {61, ENOSPC, HostCall::kWrite, "", "No space left on device"}},
      {"a creation where the user may not write",
       [](const test::TempTree& t) {
         t.mkdir("SHUT");
         ASSERT_EQ(::chmod(t.path().c_str(), 0755), 0);
         ASSERT_EQ(::chmod(t.at("SHUT").c_str(), 0555), 0);
       },
       [](const test::TempTree& t) {
         return test::as_ordinary_user() && ::access(t.path().c_str(), X_OK) == 0;
       },
       [](Channels& c) { write_long_line(c, "D:\\SHUT\\NEW.TXT"); },
       "SHUT/NEW.TXT",
       {75, EACCES, HostCall::kOpen, "", "Permission denied"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempTree tree;
    ASSERT_NO_FATAL_FAILURE(c.arrange(tree));
    test::DriveD drive(tree);
    std::optional<std::string> told = test::text_from_child([&]() -> std::optional<std::string> {
      if (!c.prepare(tree)) return std::nullopt;
      test::LinuxSystem system;
      Channels channels{system};
      return told_by([&] { c.action(channels); });
    });
    if (!told) {
      std::cout << "[  SKIPPED ] " << c.what << ": cannot be arranged here\n";
      continue;
    }
    Told expected = c.told;
    expected.host_path = tree.at(c.name);
    EXPECT_EQ(*told, expected.line());
  }
}

}  // namespace
}  // namespace jorlu
