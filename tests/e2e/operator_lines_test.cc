// What the operator learns besides the screen: the exit status of each
// outcome, the cause of a failed run on standard error with what it was
// about, the summary line, the journal's priorities, the command line, the
// run as root on another user's tree.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "tests/e2e/bbs_tree.h"
#include "tests/support/other_user.h"

namespace jorlu::test {
namespace {

// jorlu's own lines of standard error (the interpreter's aside).
std::vector<std::string> lines_of(const std::string& err) {
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);)
    if (line.find("jorlu: ") != std::string::npos) lines.push_back(line);
  return lines;
}

bool holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Every entry below `root`: kind, bytes and modification time, to the nanosecond.
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    struct stat info;
    if (lstat(entry.path().c_str(), &info) != 0) continue;
    std::string facts = std::to_string(info.st_mode) + " " + std::to_string(info.st_uid) + " " +
                        std::to_string(info.st_mtim.tv_sec) + "." +
                        std::to_string(info.st_mtim.tv_nsec);
    if (S_ISREG(info.st_mode)) facts += " " + read_host_file(entry.path());
    entries[entry.path().string()] = facts;
  }
  return entries;
}

// A node's tree: two areas, tickets of each kind.
struct Node {
  BbsTree bbs;
  Node() {
    bbs.tree().mkdir("FILES/AREA");
    bbs.configure("N", {{"ABCDEFGH", bbs.area("AREA")}, {"MISSPELT", bbs.area("NOSUCH")}});
  }
};

struct FailureCase {
  const char* name;
  std::function<void(Node&)> arrange;
  std::map<std::string, std::optional<std::string>> env;
  std::vector<std::string> named;  // what the cause line must say
};

// Each failure ends in the trap (status 1) with one cause line, naming what it
// was about, between the screen's end and the summary.
TEST(OperatorLines, EveryFailureNamesItsSubject) {
  const FailureCase cases[] = {
      {"no jorlu.cfg",
       [](Node& n) { std::filesystem::remove(n.bbs.tree().at("BBS/jorlu.cfg")); },
       {},
       {"File not found (failure 53, DOS answer 2: file not found): open for input jorlu.cfg (",
        "/BBS/jorlu.cfg)", "header"}},
      {"short jorlu.cfg",
       [](Node& n) {
         n.bbs.write_config({n.bbs.home(), n.bbs.inbound()});
       },
       {},
       {"Input past end of file (failure 62): read past the end, at line 3, of ", "JORLU.CFG",
        "/BBS/jorlu.cfg)"}},
      {"jorlu.cfg of LF line ends",
       [](Node& n) {
         n.bbs.tree().write("BBS/jorlu.cfg", n.bbs.home() + "\n" + n.bbs.inbound() + "\nN\n");
       },
       {},
       {"read past the end, at line 2, of ", "/BBS/jorlu.cfg)",
        "its lines end in LF alone, and only CR or CR LF ends a line"}},
      {"missing home",
       [](Node& n) {
         n.bbs.write_config(
             {n.bbs.home() + "/GONE", n.bbs.inbound(), "N", "ABCDEFGH", n.bbs.area("AREA")});
         n.bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
         n.bbs.announce("ONE.ZIP");
       },
       {},
       {"Path not found (failure 76, DOS answer 3: path not found): change directory to ",
        "/BBS/GONE", "the home directory, line 1 of jorlu.cfg", "while handling ticket A.TIC"}},
      {"missing inbound",
       [](Node& n) {
         n.bbs.write_config({n.bbs.home(), n.bbs.home() + "/INBOUND", "N"});
       },
       {},
       {"(failure 76, DOS answer 3: path not found): change directory to ", "/BBS/INBOUND",
        "the inbound directory, line 2 of jorlu.cfg"}},
      {"short ticket",
       [](Node& n) {
         n.bbs.tree().write("BBS/IN/SHORT.TIC", "Area ABCDEFGH\r\nOrigin 1:2/3\r\nFile A.ZIP\r\n");
       },
       {},
       {"read past the end, at line 4, of ", "SHORT.TIC (",
        "ticket SHORT.TIC (as listed in jotemp)",
        "which has fewer than four lines; the ticket stays in the inbound and ends every run at it "
        "until it is mended or removed"}},
      {"ticket of LF line ends",
       [](Node& n) {
         n.bbs.tree().write("BBS/IN/unix.tic", "Area ABCDEFGH\nOrigin 1:2/3\nFrom 1\nFile A.ZIP\n");
       },
       {},
       {"at line 2, of ", "ticket unix.tic (as listed in jotemp), which has fewer than four lines",
        "its lines end in LF alone", "the ticket stays in the inbound"}},
      {"orphan deletion of a missing file",
       [](Node& n) {
         n.bbs.configure("Y", {{"ABCDEFGH", n.bbs.area("AREA")}});
         n.bbs.ticket("O.TIC", "Area NOTHERE1", "File GONE.ZIP");
       },
       {},
       {"File not found (failure 53, DOS answer 18: no more files): delete GONE.ZIP (",
        "/BBS/IN/GONE.ZIP)", "ticket O.TIC", "the ticket is already deleted"}},
      {"COMSPEC naming no interpreter",
       [](Node&) {},
       {{"COMSPEC", "/nowhere/command.com"}},
       {"Illegal function call (failure 5, DOS answer 2: file not found): run \"if not exist *.tic",
        "through the interpreter that COMSPEC names: /nowhere/command.com"}},
      {"list file that is a directory",
       [](Node& n) {
         n.bbs.tree().mkdir("BBS/IN/jotemp");
         n.bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
       },
       {},
       {"(failure 75, DOS answer 5: access denied): open for input jotemp (",
        "the list file jotemp (", "/BBS/IN/jotemp) is a directory"}},
  };
  for (const FailureCase& c : cases) {
    Node node;
    c.arrange(node);
    RunResult r = node.bbs.run("", c.env);
    EXPECT_EQ(r.exit_status, 1) << c.name;
    EXPECT_TRUE(r.out.ends_with(kTrapBytes)) << c.name;
    std::vector<std::string> lines = lines_of(without_summary(r.err));
    ASSERT_FALSE(lines.empty()) << c.name << "\n" << r.err;
    const std::string& cause = lines.back();
    EXPECT_EQ(cause.rfind("jorlu: ", 0), 0u) << cause;
    EXPECT_TRUE(cause.ends_with("; the run ended in the trap")) << cause;
    for (const std::string& part : c.named)
      EXPECT_TRUE(holds(cause, part)) << c.name << ": " << part << "\n" << cause;
    EXPECT_TRUE(summary_of(r.err).ends_with("; ended in the trap")) << c.name << "\n" << r.err;
  }
}

// The summary counts each kind of ticket; each file that stays behind has a
// line of its own, naming its area, the directory and the inbound.
TEST(OperatorLines, SummaryCountsAMixedRunAndNamesWhatDidNotDeliver) {
  Node node;
  BbsTree& bbs = node.bbs;
  bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
  bbs.ticket("B.TIC", "Area ABCDEFGH", "File TWO.ZIP");
  bbs.ticket("C.TIC", "Area NOTHERE1", "File ORPHAN.ZIP");
  bbs.ticket("D.TIC", "Area MISSPELT", "File LOST.ZIP");
  bbs.ticket("E.TIC", "Area ABCDEFGH", "File LATE.ZIP");
  for (const char* file : {"ONE.ZIP", "TWO.ZIP", "ORPHAN.ZIP", "LOST.ZIP"}) bbs.announce(file);
  RunResult r = bbs.run();
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(r.out.ends_with(closing_bytes()));
  EXPECT_EQ(summary_of(r.err), "5 tickets: 2 moved, 1 orphan kept, 2 not delivered; completed")
      << r.err;
  std::vector<std::string> lines = lines_of(without_summary(r.err));
  ASSERT_EQ(lines.size(), 2u) << r.err;
  EXPECT_EQ(lines[0], "jorlu: area MISSPELT: the destination directory " + bbs.area("NOSUCH") +
                          " does not exist (the copy made a file of that name); LOST.ZIP was not "
                          "delivered and stays in the inbound " +
                          bbs.inbound());
  EXPECT_EQ(lines[1],
            "jorlu: area ABCDEFGH: LATE.ZIP was not delivered: it was not in the "
            "inbound " +
                bbs.inbound() +
                " when its ticket was handled, and its ticket is deleted; should it "
                "arrive, it stays in the inbound unmoved");
  EXPECT_TRUE(bbs.tree().exists("BBS/IN/LOST.ZIP"));
  EXPECT_EQ(bbs.tree().read("FILES/AREA/TWO.ZIP"), "contents of TWO.ZIP");

  // With the switch on, orphans are counted as deleted.
  bbs.configure("Y", {{"ABCDEFGH", bbs.area("AREA")}});
  bbs.ticket("F.TIC", "Area NOTHERE1", "File LOST.ZIP");
  r = bbs.run();
  EXPECT_EQ(summary_of(r.err), "1 ticket: 0 moved, 1 orphan deleted, 0 not delivered; completed");
}

// A move that took the ticket's own spelling, where the inbound also holds
// another spelling of the name, delivered: the other spelling staying behind
// is no sign that it did not.
TEST(OperatorLines, AMoveBesideAnotherSpellingCountsAsMoved) {
  Node node;
  BbsTree& bbs = node.bbs;
  bbs.ticket("A.TIC", "Area ABCDEFGH", "File GAMES1.ZIP");
  bbs.announce("GAMES1.ZIP", "the announced one");
  bbs.announce("games1.zip", "another file");
  RunResult r = bbs.run();
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(summary_of(r.err), "1 ticket: 1 moved, 0 not delivered; completed") << r.err;
  EXPECT_EQ(without_summary(r.err), "");
  EXPECT_EQ(bbs.tree().read("FILES/AREA/GAMES1.ZIP"), "the announced one");
  EXPECT_EQ(bbs.tree().read("BBS/IN/games1.zip"), "another file");
  EXPECT_FALSE(bbs.tree().exists("BBS/IN/GAMES1.ZIP"));
}

// A read-only inbound file is copied and then refused by the deletion: the
// area holds it, so it is counted as moved, and the line says that its inbound
// file stays and why. A copy that failed onto an older file of the name in the
// area would still be not delivered (the copy's identity is compared).
TEST(OperatorLines, ACopyWhoseInboundFileStaysIsMovedAndSaysSo) {
  Node node;
  BbsTree& bbs = node.bbs;
  bbs.ticket("A.TIC", "Area ABCDEFGH", "File RO.ZIP");
  ::chmod(bbs.announce("RO.ZIP", "new").c_str(), 0444);
  RunResult r = bbs.run();
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(summary_of(r.err), "1 ticket: 1 moved, 0 not delivered; completed") << r.err;
  EXPECT_EQ(bbs.tree().read("FILES/AREA/RO.ZIP"), "new");
  EXPECT_TRUE(bbs.tree().exists("BBS/IN/RO.ZIP"));
  EXPECT_NE(r.err.find("jorlu: area ABCDEFGH: RO.ZIP was copied to " + bbs.area("AREA") +
                       ", but its inbound file could not be deleted (it is read-only) and stays "
                       "in the inbound " +
                       bbs.inbound() + "\n"),
            std::string::npos)
      << r.err;
}

// A file announced under the move batch's name is written over by the batch:
// where the copy then does not deliver, nothing of it is anywhere, and it is
// counted and named as not delivered, not as moved.
TEST(OperatorLines, AFileNamedAsTheMoveBatchIsNeverCountedAsMoved) {
  Node node;
  BbsTree& bbs = node.bbs;
  bbs.ticket("A.TIC", "Area MISSPELT", "File jotemp.bat");
  bbs.announce("jotemp.bat", "the sysop's own");
  RunResult r = bbs.run();
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(summary_of(r.err), "1 ticket: 0 moved, 1 not delivered; completed") << r.err;
  EXPECT_EQ(without_summary(r.err),
            "jorlu: area MISSPELT: jotemp.bat has the move batch's name: the batch was written "
            "over it in the inbound " +
                bbs.inbound() + ", so it was not delivered and its bytes are lost\n");
}

// Runs jorlu with standard error on a file of the test's own, the journal's
// stream named by `journal_stream` ("" for the file's own device and inode).
std::string err_with_journal_stream(BbsTree& bbs, const std::string& journal_stream) {
  const std::string path = bbs.tree().at("err");
  int err = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  struct stat info;
  ::fstat(err, &info);
  std::string named = journal_stream.empty()
                          ? std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino)
                          : journal_stream;
  RunOptions options = bbs.run_options("", {{"JOURNAL_STREAM", named}});
  StandardHandles handles;
  handles.err = err;
  int pid = start_program(jorlu_path(), options, handles);
  ::close(err);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return read_host_file(path);
}

TEST(OperatorLines, JournalPrioritiesOnlyWhereStandardErrorIsTheJournal) {
  BbsTree bbs;
  bbs.configure("N", {{"ABCDEFGH", bbs.area("NOSUCH")}});
  bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
  bbs.announce("ONE.ZIP");
  bbs.tree().write("BBS/IN/B.TIC", "Area ABCDEFGH\n");
  std::vector<std::string> lines = lines_of(err_with_journal_stream(bbs, ""));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("<4>jorlu: area ABCDEFGH: the destination directory", 0), 0u)
      << lines[0];
  EXPECT_EQ(lines[1].rfind("<3>jorlu: Input past end of file", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("<6>jorlu: ", 0), 0u) << lines[2];
  EXPECT_TRUE(lines[2].ends_with("; ended in the trap")) << lines[2];

  // Another stream's numbers, or none: no prefix anywhere.
  for (const std::string& other : {std::string("1:1"), std::string("garbage")}) {
    bbs.tree().write("BBS/IN/B.TIC", "Area ABCDEFGH\n");
    for (const std::string& line : lines_of(err_with_journal_stream(bbs, other)))
      EXPECT_EQ(line.rfind("jorlu: ", 0), 0u) << line;
  }
}

// A word on the command line never starts a run: nothing is read, made,
// written or deleted, and no banner is shown.
TEST(OperatorLines, ArgumentsAnswerOrAreRefusedTouchingNothing) {
  Node node;
  BbsTree& bbs = node.bbs;
  bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
  bbs.announce("ONE.ZIP");
  const auto before = snapshot(bbs.tree().path());
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out_starts, err;
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: jorlu ", ""},
      {{"-h"}, 0, "Usage: jorlu ", ""},
      {{"--version"}, 0, "jorlu 1.0\n", ""},
      {{"-V"}, 0, "jorlu 1.0\n", ""},
      {{"--purge"}, 64, "", "jorlu: unknown argument \"--purge\"; see jorlu --help\n"},
      {{"x"}, 64, "", "jorlu: unknown argument \"x\"; see jorlu --help\n"},
      {{"--help", "now"}, 64, "", "jorlu: unknown argument \"now\"; see jorlu --help\n"},
  };
  for (const Case& c : cases) {
    RunOptions options = bbs.run_options();
    options.args = c.args;
    RunResult r = run_program(jorlu_path(), options);
    EXPECT_EQ(r.exit_status, c.status) << c.args[0];
    EXPECT_EQ(r.out.rfind(c.out_starts, 0), 0u) << r.out;
    if (c.out_starts.starts_with("Usage")) {
      EXPECT_TRUE(holds(r.out, "Exit status")) << r.out;
    }
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(snapshot(bbs.tree().path()), before) << c.args[0];
  }
}

// Root on a tree that belongs to another user is refused before the banner,
// touching nothing; the same tree run as its owner works.
TEST(OperatorLines, RootOnAnotherUsersTreeIsRefusedAndTheOwnerRuns) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv";
  Node node;
  BbsTree& bbs = node.bbs;
  bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
  bbs.announce("ONE.ZIP");
  ::chmod(bbs.tree().path().c_str(), 0755);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(bbs.tree().path()))
    ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0);
  const auto before = snapshot(bbs.tree().path());

  ProgramCopies programs;
  RunResult r = run_program(programs.jorlu(), bbs.run_options());
  EXPECT_EQ(r.exit_status, 77);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "jorlu: refused to run as root: the launch directory " + bbs.home() +
                       " is not root's alone: " + bbs.home() +
                       " belongs to nobody (mode 0755); a run as root uses only what no other "
                       "user can change; run it as nobody: runuser -u nobody -- jorlu\n");
  EXPECT_EQ(snapshot(bbs.tree().path()), before);

  r = run_program("/usr/bin/setpriv", as_user(kNobody, programs.jorlu(), bbs.run_options()));
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(r.out.ends_with(closing_bytes())) << r.out;
  EXPECT_EQ(summary_of(r.err), "1 ticket: 1 moved, 0 not delivered; completed") << r.err;
  EXPECT_EQ(bbs.tree().read("FILES/AREA/ONE.ZIP"), "contents of ONE.ZIP");
}

// A list file a run as root left, which the node's user cannot replace: the
// failure it leads to says whose it is.
TEST(OperatorLines, ListFileOfAnotherUserIsNamedWithItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv";
  Node node;
  BbsTree& bbs = node.bbs;
  bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
  ::chmod(bbs.tree().path().c_str(), 0755);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(bbs.tree().path()))
    ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
  // Root's list from an earlier run, readable by nobody else.
  std::string list = bbs.tree().write("BBS/IN/jotemp", "A.TIC\r\n");
  ::chmod(list.c_str(), 0600);

  ProgramCopies programs;
  RunResult r =
      run_program("/usr/bin/setpriv", as_user(kNobody, programs.jorlu(), bbs.run_options()));
  EXPECT_EQ(r.exit_status, 1) << r.err;
  std::vector<std::string> lines = lines_of(without_summary(r.err));
  ASSERT_FALSE(lines.empty()) << r.err;
  EXPECT_TRUE(holds(lines.back(), "the list file jotemp (" + bbs.inbound() +
                                      "/jotemp) cannot be written by this run: it belongs to root"))
      << lines.back();
}

}  // namespace
}  // namespace jorlu::test
