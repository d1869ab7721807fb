// A run as root uses only what root alone can change: a tree where another
// user could change a directory it reads or writes, a directory on the way to
// one, or a symlink on the way, is refused before the banner (77), touching
// nothing and naming the place, its owner and mode, and the user to run as;
// that user's own run then works. Root on a tree of its own runs as before.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "tests/e2e/bbs_tree.h"
#include "tests/support/other_user.h"
#include "tests/support/syscall_trace.h"

namespace jorlu::test {
namespace {

namespace fs = std::filesystem;

// Every entry below `root`: kind, owner, mode, bytes and modification time.
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat info;
    if (::lstat(entry.path().c_str(), &info) != 0) continue;
    std::string facts = std::to_string(info.st_mode) + " " + std::to_string(info.st_uid) + " " +
                        std::to_string(info.st_mtim.tv_sec) + "." +
                        std::to_string(info.st_mtim.tv_nsec);
    if (S_ISREG(info.st_mode)) facts += " " + read_host_file(entry.path());
    entries[entry.path().string()] = facts;
  }
  return entries;
}

void own(const std::string& path, uid_t user, gid_t group) {
  ASSERT_EQ(::lchown(path.c_str(), user, group), 0) << path;
}

void own_below(const std::string& path, uid_t user) {
  own(path, user, user);
  for (const auto& entry : fs::recursive_directory_iterator(path))
    own(entry.path().string(), user, user);
}

// A node's tree, every directory root's and 0755: one area, one ticket.
struct Node {
  BbsTree bbs;
  Node() {
    ::chmod(bbs.tree().path().c_str(), 0755);
    bbs.tree().mkdir("FILES/AREA");
    bbs.configure("N", {{"ABCDEFGH", bbs.area("AREA")}});
    bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
    bbs.announce("ONE.ZIP");
  }
};

struct RefusedTree {
  const char* name;
  // Changes the tree; returns the launch directory ("" for the home).
  std::function<std::string(Node&)> arrange;
  std::string (*place)(const Node&);  // the place the refusal names
  std::string fault;                  // what it says of it
  std::string run_as;                 // how it says to run instead
};

std::string tree_root(const Node& n) {
  return n.bbs.tree().path();
}

TEST(RootRuns, TreesOthersCouldChangeAreRefusedNamingThePlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  const uid_t other = unused_user();
  const std::string other_name = user_name_of(other);
  const std::string as_other = "setpriv --reuid=" + std::to_string(other) +
                               " --regid=" + std::to_string(other) + " --clear-groups jorlu";
  const std::string nobody = user_name_of(kNobody);
  const std::string as_nobody = "runuser -u " + nobody + " -- jorlu";
  const std::string as_anyone = "runuser -u USER -- jorlu";
  const RefusedTree cases[] = {
      {"the whole tree another user's",
       [](Node& n) {
         own_below(n.bbs.tree().path(), kNobody);
         return std::string();
       },
       tree_root, " belongs to " + nobody + " (mode 0755)", as_nobody},
      {"the home another user's, the inbound and the launch directory root's",
       [](Node& n) {
         // Started in a directory of root's own, with a jorlu.cfg of root's
         // that names the home.
         n.bbs.tree().mkdir("START");
         n.bbs.tree().write("START/jorlu.cfg", crlf_lines({n.bbs.home(), n.bbs.tree().at("IN"), "N",
                                                           "ABCDEFGH", n.bbs.area("AREA")}));
         n.bbs.tree().mkdir("IN");
         own(n.bbs.home(), kNobody, kNobody);
         return n.bbs.tree().at("START");
       },
       [](const Node& n) { return n.bbs.home(); }, " belongs to " + nobody + " (mode 0755)",
       as_nobody},
      {"an area another user's",
       [other](Node& n) {
         own(n.bbs.area("AREA"), other, other);
         return std::string();
       },
       [](const Node& n) { return n.bbs.area("AREA"); },
       " belongs to " + other_name + " (mode 0755)", as_other},
      {"an area reached by a symlink to another user's directory",
       [other](Node& n) {
         n.bbs.tree().mkdir("THEIRS");
         own(n.bbs.tree().at("THEIRS"), other, other);
         fs::remove(n.bbs.area("AREA"));
         fs::create_directory_symlink(n.bbs.tree().at("THEIRS"), n.bbs.area("AREA"));
         return std::string();
       },
       [](const Node& n) { return n.bbs.tree().at("THEIRS"); },
       " belongs to " + other_name + " (mode 0755)", as_other},
      {"a root-owned inbound that its group may write",
       [](Node& n) {
         own_below(n.bbs.home(), kNobody);
         own(n.bbs.inbound(), 0, kNobody);
         ::chmod(n.bbs.inbound().c_str(), 0775);
         own(n.bbs.home(), 0, 0);
         own(n.bbs.home() + "/jorlu.cfg", 0, 0);
         return std::string();
       },
       [](const Node& n) { return n.bbs.inbound(); },
       " (owner root, mode 0775) may be written by group " + group_name_of(kNobody),
       "runuser -u USER -g " + group_name_of(kNobody) + " -- jorlu"},
      {"an area that every user may write, sticky as /tmp",
       [](Node& n) {
         ::chmod(n.bbs.area("AREA").c_str(), 01777);
         return std::string();
       },
       [](const Node& n) { return n.bbs.area("AREA"); },
       " (owner root, mode 1777) may be written by every user", as_anyone},
      {"jorlu.cfg another user's",
       [](Node& n) {
         own(n.bbs.home() + "/jorlu.cfg", kNobody, kNobody);
         return std::string();
       },
       [](const Node& n) { return n.bbs.home() + "/jorlu.cfg"; },
       " belongs to " + nobody + " (mode 0644)", as_nobody},
      {"an area not there yet in a directory every user may add to",
       [](Node& n) {
         ::chmod(n.bbs.tree().at("FILES").c_str(), 01777);
         fs::remove(n.bbs.area("AREA"));
         return std::string();
       },
       [](const Node& n) { return n.bbs.tree().at("FILES"); },
       " (owner root, mode 1777) lets others make names, and the name below it is not there",
       as_anyone},
      {"an area found without regard to case where every user may add names",
       [](Node& n) {
         ::chmod(n.bbs.tree().at("FILES").c_str(), 01777);
         n.bbs.configure("N", {{"ABCDEFGH", n.bbs.tree().at("FILES/area")}});
         return std::string();
       },
       [](const Node& n) { return n.bbs.tree().at("FILES"); },
       " (owner root, mode 1777) lets others make names, and the name below it is found there "
       "without regard to case",
       as_anyone},
  };
  for (const RefusedTree& c : cases) {
    SCOPED_TRACE(c.name);
    Node node;
    const std::string launch = c.arrange(node);
    const auto before = snapshot(node.bbs.tree().path());
    for (const char* command : {"", "--check"}) {
      SCOPED_TRACE(command);
      RunOptions options = node.bbs.run_options(launch);
      if (*command) options.args = {command};
      RunResult r = run_program(jorlu_path(), options);
      EXPECT_EQ(r.exit_status, 77) << r.out << r.err;
      // A run says it on standard error alone; --check in its report, as the
      // dry run's note, before the exit status.
      const std::string said = *command ? r.out : r.err;
      const std::string end = *command ? "\nexit status 77\n" : "\n";
      EXPECT_EQ(*command ? r.err : r.out, "");
      ASSERT_TRUE(said.starts_with(*command ? "jorlu --check: refused to run as root: "
                                            : "jorlu: refused to run as root: "))
          << said;
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), *command ? 2 : 1) << said;
      EXPECT_NE(said.find("is not root's alone: " + c.place(node) + c.fault), std::string::npos)
          << said;
      EXPECT_TRUE(said.ends_with(": " + c.run_as + end)) << said;
      EXPECT_EQ(snapshot(node.bbs.tree().path()), before);
    }
  }
}

// The refused tree of a root-owned inbound that its group may write is the
// node user's to run: that user's run, in the group, then delivers.
TEST(RootRuns, TheUserARefusalNamesRunsTheTree) {
  if (!can_run_as_others()) GTEST_SKIP() << "needs root and setpriv";
  Node node;
  BbsTree& bbs = node.bbs;
  own_below(bbs.tree().path(), kNobody);
  own(bbs.inbound(), 0, kNobody);
  ::chmod(bbs.inbound().c_str(), 0775);
  ProgramCopies programs;
  RunResult refused = run_program(programs.jorlu(), bbs.run_options());
  ASSERT_EQ(refused.exit_status, 77) << refused.err;
  EXPECT_NE(refused.err.find("runuser -u " + user_name_of(kNobody) + " -- jorlu"),
            std::string::npos);
  RunResult r =
      run_program("/usr/bin/setpriv", as_user(kNobody, programs.jorlu(), bbs.run_options()));
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(summary_of(r.err), summary_counts(1, 1, 1, 0, 0, 0, 0, 0, 0) + "; completed") << r.err;
  EXPECT_EQ(bbs.tree().read("FILES/AREA/ONE.ZIP"), "contents of ONE.ZIP");
  EXPECT_EQ(bbs.tree().list("BBS/IN"), std::vector<std::string>{});
}

// Root's own tree, below the sticky /tmp, with an area reached through a
// symlink of root's to a directory of root's: the run is the one it always was.
TEST(RootRuns, RootOnATreeOfItsOwnRunsAsBefore) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  Node node;
  BbsTree& bbs = node.bbs;
  bbs.tree().mkdir("ELSEWHERE/GAMES");
  fs::create_directory_symlink(bbs.tree().at("ELSEWHERE/GAMES"), bbs.area("GAMES"));
  bbs.configure("N", {{"ABCDEFGH", bbs.area("AREA")}, {"GAMESARE", bbs.area("GAMES")}});
  bbs.ticket("B.TIC", "Area GAMESARE", "File TWO.ZIP");
  bbs.announce("TWO.ZIP");
  RunResult r = bbs.run();
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(summary_of(r.err), summary_counts(2, 2, 2, 0, 0, 0, 0, 0, 0) + "; completed") << r.err;
  EXPECT_EQ(bbs.tree().read("FILES/AREA/ONE.ZIP"), "contents of ONE.ZIP");
  EXPECT_EQ(bbs.tree().read("ELSEWHERE/GAMES/TWO.ZIP"), "contents of TWO.ZIP");
}

// The header a root run checks is the header it runs on: jorlu.cfg is read
// for it before the banner, with the area table's check, and not again after
// it; the lookups (one for the one ticket) read it as every run's do.
TEST(RootRuns, TheHeaderIsReadOnceBeforeTheBanner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  Node node;
  RunResult result;
  std::vector<SystemCall> calls = trace_program(jorlu_path(), node.bbs.run_options(), result);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const std::string config = node.bbs.home() + "/jorlu.cfg";
  auto opens_config = [&](const SystemCall& call) {
    return (call.name == "openat" || call.name == "open") && !call.failed &&
           readable_call(call.line).find(config) != std::string::npos;
  };
  const int jorlu = calls.front().pid;
  std::size_t banner = calls.size(), interpreter = calls.size();
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (banner == calls.size() && calls[i].name == "write" &&
        readable_call(calls[i].line).find("Jorlu! v1.0") != std::string::npos)
      banner = i;
    if (banner < i && interpreter == calls.size() && calls[i].name == "execve" &&
        calls[i].pid != jorlu)
      interpreter = i;
  }
  ASSERT_LT(interpreter, calls.size());
  int before = 0, between = 0, after = 0;
  for (std::size_t i = 0; i < calls.size(); ++i)
    if (calls[i].pid == jorlu && opens_config(calls[i]))
      ++(i < banner ? before : i < interpreter ? between : after);
  EXPECT_EQ(before, 2) << "the header, and the area table's check";
  EXPECT_EQ(between, 0) << "the run reads no header of its own";
  EXPECT_EQ(after, 1) << "the one lookup";
}

}  // namespace
}  // namespace jorlu::test
