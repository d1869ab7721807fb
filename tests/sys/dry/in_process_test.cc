// The interpreter run in-process over a child's view of the dry host does
// what the real command.com does: held to the executable on a twin tree, the
// same lines on standard output and error, the same exit status, the same
// tree afterwards (and the dry tree on the disk unchanged); and a child
// handed the drive state by its parent starts in it, as the executable does.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/in_process.h"
#include "sys/dos/system.h"
#include "sys/dry/child_view.h"
#include "sys/dry/dry_host.h"
#include "sys/dry/dry_terminal.h"
#include "sys/linux/linux_host.h"
#include "tests/support/disk_snapshot.h"
#include "tests/support/launch_place.h"
#include "tests/support/linux_system.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_tree.h"

namespace jorlu::test {
namespace {

namespace fs = std::filesystem;

// What a host shows below a directory: every path with its size and bytes.
std::vector<std::string> contents(Host& host, const std::string& directory,
                                  const std::string& prefix = "") {
  std::vector<std::pair<std::string, HostStat>> entries;
  (void)host.list(
      directory, [](std::string_view) { return true; },
      [&](std::string_view name, const HostStat& facts) { entries.emplace_back(name, facts); });
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> seen;
  for (const auto& [name, facts] : entries) {
    std::string path = directory + "/" + name;
    if (facts.kind == HostKind::kDirectory) {
      seen.push_back(prefix + name + "/");
      for (std::string& below : contents(host, path, prefix + name + "/"))
        seen.push_back(std::move(below));
      continue;
    }
    std::string bytes(static_cast<std::size_t>(facts.size), '\0');
    if (HostResult<int> h = host.open(path, {})) {
      HostResult<std::size_t> got = host.read(*h, bytes.data(), bytes.size());
      bytes.resize(got ? *got : 0);
      (void)host.close(*h);
    }
    seen.push_back(prefix + name + " [" + bytes + "]");
  }
  return seen;
}

void make_bbs(const TempTree& tree) {
  tree.write("IN/ONE.ZIP", "the bytes of one");
  tree.write("IN/TWO.ZIP", std::string(200000, 't'));
  tree.write("IN/A.TIC", "Area AREA\r\nFile ONE.ZIP\r\n");
  tree.write("IN/B.TIC", "Area AREA\r\nFile TWO.ZIP\r\n");
  tree.write("AREA/OLD.ZIP", "old");
  tree.write("IN/JOTEMP.BAT", "@echo off\r\ncopy %1 D:\\AREA\r\nif exist D:\\AREA\\%1 del %1\r\n");
}

struct Ran {
  std::string out, err;
  int status = -1;
};

// The tail run in-process by the dry host over `tree`, from its folder IN.
Ran run_dry(const TempTree& tree, const std::string& tail, std::uint64_t* kept = nullptr) {
  LaunchPlace place(tree.at("IN"), "D:=" + tree.path());
  LinuxHost disk;
  DryTerminal terminal(disk);
  DryHost dry(disk, terminal);
  dry.set_runner(
      shell::in_process_interpreter(terminal, false, [](const std::string&) { return true; }));
  System system(dry, terminal);
  Ran ran;
  EXPECT_EQ(system.execute(system.dos_path_of(command_com_path()), tail), dos::kOk);
  EXPECT_TRUE(dry.guesses().empty());
  if (dry.last_run() && dry.last_run()->status) ran.status = *dry.last_run()->status;
  ran.out = terminal.screen();
  ran.err = terminal.errors();
  if (kept) *kept = dry.kept_bytes();
  // What the child left is the dry world's, seen through the parent.
  std::vector<std::string> seen = contents(dry, tree.path());
  ran.out += "--\n";
  for (const std::string& line : seen) ran.out += line + "\n";
  return ran;
}

Ran run_real(const TempTree& tree, const std::string& tail) {
  RunOptions options;
  options.args = {tail};
  options.cwd = tree.at("IN");
  options.env = {{"DOSDRIVES", "D:=" + tree.path()}, {"JORLU_DOSSTATE", std::nullopt}};
  RunResult r = run_program(command_com_path(), options);
  LinuxHost disk;
  Ran ran{r.out + "--\n", r.err, r.exit_status};
  for (const std::string& line : contents(disk, tree.path())) ran.out += line + "\n";
  return ran;
}

TEST(InProcessInterpreter, RunsATailAsTheExecutableDoes) {
  const char* tails[] = {
      "/C copy ONE.ZIP D:\\AREA",
      "/C copy TWO.ZIP D:\\AREA\\OLD.ZIP",
      "/C copy MISSING.ZIP D:\\AREA",
      "/C dir/b *.tic > jotemp",
      "/C if not exist *.tic echo none",
      "/C del *.tic",
      "/C jotemp ONE.ZIP",
      "/C jotemp TWO.ZIP",
      "/C command /C copy ONE.ZIP D:\\NOWHERE\\",
      "/C echo shown & echo again",
  };
  for (const char* tail : tails) {
    SCOPED_TRACE(tail);
    TempTree dry_tree, real_tree;
    make_bbs(dry_tree);
    make_bbs(real_tree);
    const DiskSnapshot before = snapshot_of(dry_tree.path());
    Ran dry = run_dry(dry_tree, tail);
    EXPECT_EQ(snapshot_difference(before, snapshot_of(dry_tree.path())), "");
    Ran real = run_real(real_tree, tail);
    EXPECT_EQ(dry.status, real.status);
    EXPECT_EQ(dry.out, real.out);
    EXPECT_EQ(dry.err, real.err);
  }
}

// A copy keeps no bytes of what it copies from the disk.
TEST(InProcessInterpreter, KeepsNoCopyOfTheBytesItCopies) {
  TempTree tree;
  make_bbs(tree);
  tree.write("IN/BIG.ZIP", std::string(8 << 20, 'b'));
  std::uint64_t kept = ~0ull;
  Ran dry = run_dry(tree, "/C copy BIG.ZIP D:\\AREA", &kept);
  EXPECT_EQ(dry.status, 0);
  EXPECT_NE(dry.out.find("AREA/BIG.ZIP [bbbb"), std::string::npos);
  EXPECT_LT(kept, 64u * 1024);
}

// The parent's drive state reaches the child: D:'s current directory is
// D:\IN while E: is the current drive, so that "D:ONE.ZIP" is in D:\IN.
TEST(InProcessInterpreter, StartsInTheDriveStateItIsHanded) {
  auto run = [](const TempTree& tree, Host& host, Terminal& terminal) {
    LaunchPlace place(tree.at("OTHER"), "D:=" + tree.path() + ";E:=" + tree.at("OTHER"));
    System system(host, terminal);
    EXPECT_EQ(system.current_drive(), 'E');
    EXPECT_EQ(system.set_current_directory("D:\\IN"), dos::kOk);
    EXPECT_EQ(system.set_current_directory("E:\\SUB"), dos::kOk);
    EXPECT_EQ(system.execute(system.dos_path_of(command_com_path()),
                             "/C copy D:ONE.ZIP NEAR.ZIP > D:LOG.TXT"),
              dos::kOk);
  };
  TempTree dry_tree, real_tree;
  for (const TempTree* tree : {&dry_tree, &real_tree}) {
    make_bbs(*tree);
    tree->mkdir("OTHER/SUB");
  }
  const DiskSnapshot before = snapshot_of(dry_tree.path());
  LinuxHost disk;
  DryTerminal terminal(disk);
  DryHost dry(disk, terminal);
  dry.set_runner(
      shell::in_process_interpreter(terminal, false, [](const std::string&) { return true; }));
  run(dry_tree, dry, terminal);
  run(real_tree, disk, disk);
  EXPECT_EQ(contents(dry, dry_tree.path()), contents(disk, real_tree.path()));
  EXPECT_EQ(snapshot_difference(before, snapshot_of(dry_tree.path())), "");
  std::vector<std::string> seen = contents(dry, dry_tree.path());
  EXPECT_NE(std::find(seen.begin(), seen.end(), "OTHER/SUB/NEAR.ZIP [the bytes of one]"),
            seen.end());
}

// The child's handles are its own: it cannot use its parent's, and what it
// leaves open is closed at its end.
TEST(InProcessInterpreter, AChildHasHandlesOfItsOwn) {
  TempTree tree;
  make_bbs(tree);
  LinuxHost disk;
  DryTerminal terminal(disk);
  DryHost dry(disk, terminal);
  HostResult<int> parents = dry.open(tree.at("IN/ONE.ZIP"), {});
  ASSERT_TRUE(parents);
  int left_open = -1;
  dry.set_runner([&](Host& child, const std::string&, const std::vector<std::string>&) {
    char byte;
    HostResult<std::size_t> got = child.read(*parents, &byte, 1);
    EXPECT_EQ(got.error_number(), EBADF);
    HostResult<int> own = child.open(tree.at("IN/TWO.ZIP"), {});
    EXPECT_TRUE(own);
    left_open = own ? *own : -1;
    EXPECT_EQ(child.working_directory(), fs::canonical(tree.at("IN")).string());
    EXPECT_EQ(child.starting_environment(), std::vector<std::string>{"ONLY=this"});
    return std::optional<int>(3);
  });
  ASSERT_TRUE(dry.run(command_com_path(), {"command.com"}, {"ONLY=this"}, tree.at("IN")));
  ASSERT_TRUE(dry.last_run());
  EXPECT_EQ(dry.last_run()->status, 3);
  char byte;
  EXPECT_EQ(dry.read(left_open, &byte, 1).error_number(), EBADF);
  EXPECT_TRUE(dry.read(*parents, &byte, 1));
  EXPECT_TRUE(dry.close(*parents));
}

}  // namespace
}  // namespace jorlu::test
