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
  std::vector<std::string> cause;    // what the cause line must say
  std::vector<std::string> details;  // what the line after it must say
};

// The cause line of a failed run, and the line of details after it.
std::pair<std::string, std::string> cause_of(const std::string& err) {
  std::vector<std::string> lines = lines_of(without_summary(err));
  for (std::size_t i = 0; i + 1 < lines.size(); ++i)
    if (lines[i].rfind("jorlu: cannot ", 0) == 0) return {lines[i], lines[i + 1]};
  return {};
}

// Each failure ends in the trap (status 1) with a cause line that begins with
// what failed and names its subject, and a line of details after it, between
// the screen's end and the summary.
TEST(OperatorLines, EveryFailureNamesItsSubject) {
  const FailureCase cases[] = {
      {"no jorlu.cfg",
       [](Node& n) { std::filesystem::remove(n.bbs.tree().at("BBS/jorlu.cfg")); },
       {},
       {"cannot open for input jorlu.cfg (", "/BBS/jorlu.cfg)"},
       {"while reading the header of jorlu.cfg: File not found (failure 53, DOS answer 2"}},
      {"short jorlu.cfg",
       [](Node& n) {
         n.bbs.write_config({n.bbs.home(), n.bbs.inbound()});
       },
       {},
       {"cannot read past the end, at line 3, of ", "/BBS/jorlu.cfg)"},
       {"while reading the header of jorlu.cfg: Input past end of file (failure 62)"}},
      {"jorlu.cfg of LF line ends",
       [](Node& n) {
         n.bbs.tree().write("BBS/jorlu.cfg", n.bbs.home() + "\n" + n.bbs.inbound() + "\nN\n");
       },
       {},
       {"cannot read past the end, at line 2, of ", "/BBS/jorlu.cfg)"},
       {"its lines end in LF alone, and only CR or CR LF ends a line"}},
      {"missing home",
       [](Node& n) {
         n.bbs.write_config(
             {n.bbs.home() + "/GONE", n.bbs.inbound(), "N", "ABCDEFGH", n.bbs.area("AREA")});
         n.bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
         n.bbs.announce("ONE.ZIP");
       },
       {},
       {"cannot change directory to ", "/BBS/GONE",
        "; ticket A.TIC stays in the inbound with its file"},
       {"while looking up the area of ticket A.TIC: Path not found (failure 76"}},
      {"missing inbound",
       [](Node& n) {
         n.bbs.write_config({n.bbs.home(), n.bbs.home() + "/INBOUND", "N"});
       },
       {},
       {"cannot change directory to ", "/BBS/INBOUND"},
       {"while making the inbound directory current: Path not found (failure 76"}},
      {"ticket with a line longer than a text",
       [](Node& n) {
         n.bbs.tree().write("BBS/IN/LONG.TIC",
                            "Area ABCDEFGH\r\n" + std::string(40000, 'x') + "\r\nFile A.ZIP\r\n");
       },
       {},
       {"cannot read line 2 of (longer than 32767 bytes) ", "LONG.TIC (",
        "; ticket LONG.TIC stays in the inbound with its file"},
       {"while reading ticket LONG.TIC: Illegal function call (failure 5)"}},
      {"COMSPEC naming no interpreter",
       [](Node&) {},
       {{"COMSPEC", "/nowhere/command.com"}},
       {"cannot run \"if not exist *.tic",
        "through the interpreter that COMSPEC names: /nowhere/command.com"},
       {"while listing the tickets: Illegal function call (failure 5"}},
      {"list file that is a directory",
       [](Node& n) {
         n.bbs.tree().mkdir("BBS/IN/jotemp");
         n.bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
       },
       {},
       {"cannot write the list of the tickets into jotemp (", "/BBS/IN/jotemp)"},
       {"while listing the tickets: Path/File access error (failure 75"}},
  };
  for (const FailureCase& c : cases) {
    Node node;
    c.arrange(node);
    RunResult r = node.bbs.run("", c.env);
    EXPECT_EQ(r.exit_status, 1) << c.name;
    EXPECT_TRUE(r.out.ends_with(kTrapBytes)) << c.name;
    auto [cause, details] = cause_of(r.err);
    ASSERT_FALSE(cause.empty()) << c.name << "\n" << r.err;
    EXPECT_TRUE(holds(cause, "; the run ended in the trap")) << cause;
    for (const std::string& part : c.cause)
      EXPECT_TRUE(holds(cause, part)) << c.name << ": " << part << "\n" << cause;
    for (const std::string& part : c.details)
      EXPECT_TRUE(holds(details, part)) << c.name << ": " << part << "\n" << details;
    EXPECT_TRUE(summary_of(r.err).ends_with("; ended in the trap")) << c.name << "\n" << r.err;
  }
}

// The summary counts each kind of ticket; each ticket not simply moved has a
// line of its own, beginning with what became of it.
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
  EXPECT_EQ(r.exit_status, 3);
  EXPECT_TRUE(r.out.ends_with(closing_bytes()));
  EXPECT_EQ(summary_of(r.err),
            summary_counts(5, 3, 2, 0, 0, 1, 0, 2, 0) + "; went its course, work left undone")
      << r.err;
  std::vector<std::string> lines = lines_of(without_summary(r.err));
  ASSERT_EQ(lines.size(), 3u) << r.err;
  EXPECT_EQ(lines[0], "jorlu: orphan kept: ORPHAN.ZIP (" + bbs.inbound() +
                          "/ORPHAN.ZIP) of ticket C.TIC, whose area tag \"NOTHERE1\" jorlu.cfg "
                          "does not name");
  EXPECT_EQ(lines[1], "jorlu: waiting: ticket D.TIC: its area's directory does not exist: " +
                          bbs.area("NOSUCH") + "; ticket and file stay in the inbound");
  EXPECT_EQ(lines[2], "jorlu: waiting: ticket E.TIC: its file is not in the inbound: LATE.ZIP (" +
                          bbs.inbound() + "/LATE.ZIP); the ticket stays in the inbound");
  EXPECT_TRUE(bbs.tree().exists("BBS/IN/LOST.ZIP"));
  EXPECT_TRUE(bbs.tree().exists("BBS/IN/D.TIC"));
  EXPECT_TRUE(bbs.tree().exists("BBS/IN/E.TIC"));
  EXPECT_FALSE(bbs.tree().exists("FILES/NOSUCH"));
  EXPECT_EQ(bbs.tree().read("FILES/AREA/TWO.ZIP"), "contents of TWO.ZIP");

  // With the switch on, orphans are counted as deleted.
  bbs.configure("Y", {{"ABCDEFGH", bbs.area("AREA")}});
  std::filesystem::remove(bbs.tree().at("BBS/IN/D.TIC"));
  std::filesystem::remove(bbs.tree().at("BBS/IN/E.TIC"));
  bbs.ticket("F.TIC", "Area NOTHERE1", "File LOST.ZIP");
  r = bbs.run();
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(summary_of(r.err), summary_counts(1, 1, 0, 0, 1, 0, 0, 0, 0) + "; completed");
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
  EXPECT_EQ(summary_of(r.err), summary_counts(1, 1, 1, 0, 0, 0, 0, 0, 0) + "; completed") << r.err;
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
  EXPECT_EQ(summary_of(r.err), summary_counts(1, 1, 1, 0, 0, 0, 0, 0, 0) + "; completed") << r.err;
  EXPECT_EQ(bbs.tree().read("FILES/AREA/RO.ZIP"), "new");
  EXPECT_TRUE(bbs.tree().exists("BBS/IN/RO.ZIP"));
  EXPECT_NE(r.err.find("jorlu: moved: RO.ZIP into " + bbs.area("AREA") +
                       ", but its inbound file could not be deleted (it is read-only) and stays "
                       "in the inbound: RO.ZIP (" +
                       bbs.inbound() + "/RO.ZIP)\n"),
            std::string::npos)
      << r.err;
}

// A file announced under the move batch's name is written over by the batch:
// where the copy then does not deliver, nothing of it is anywhere, and it is
// counted and named as not delivered, not as moved.
TEST(OperatorLines, AFileNamedAsTheMoveBatchIsNeverCountedAsMoved) {
  Node node;
  BbsTree& bbs = node.bbs;
  bbs.ticket("A.TIC", "Area ABCDEFGH", "File jotemp.bat");
  bbs.tree().mkdir("FILES/AREA/jotemp.bat");  // the copy cannot arrive
  bbs.announce("jotemp.bat", "the sysop's own");
  RunResult r = bbs.run();
  EXPECT_EQ(r.exit_status, 3);
  EXPECT_EQ(summary_of(r.err),
            summary_counts(1, 0, 0, 0, 0, 0, 1, 0, 0) + "; went its course, work left undone")
      << r.err;
  EXPECT_EQ(lines_of(without_summary(r.err)),
            std::vector<std::string>{
                "jorlu: not delivered: jotemp.bat of ticket A.TIC: it has the move batch's name: "
                "the batch was written over it, its bytes are lost: jotemp.bat (" +
                bbs.inbound() +
                "/jotemp.bat); the ticket is put back and waits in the inbound with its file"});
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
  bbs.tree().mkdir("FILES/AREA");
  bbs.configure("N", {{"ABCDEFGH", bbs.area("NOSUCH")}, {"UNSAFE12", bbs.area("AREA")}});
  bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
  bbs.announce("ONE.ZIP");
  bbs.ticket("B.TIC", "Area UNSAFE12", "File a>b");
  std::vector<std::string> lines = lines_of(err_with_journal_stream(bbs, ""));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].rfind("<4>jorlu: waiting: ticket A.TIC: its area's directory", 0), 0u)
      << lines[0];
  EXPECT_EQ(lines[1].rfind("<3>jorlu: cannot move the announced file", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("<3>jorlu: while moving the file of ticket B.TIC", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind("<4>jorlu: ", 0), 0u) << lines[3];
  EXPECT_TRUE(lines[3].find("; ended in the trap; ") != std::string::npos) << lines[3];

  // Another stream's numbers, or none: no prefix anywhere.
  for (const std::string& other : {std::string("1:1"), std::string("garbage")}) {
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
  EXPECT_EQ(summary_of(r.err), summary_counts(1, 1, 1, 0, 0, 0, 0, 0, 0) + "; completed") << r.err;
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
  EXPECT_TRUE(holds(r.err, "jorlu: cannot write the list of the tickets into jotemp (" +
                               bbs.inbound() + "/jotemp): Permission denied"))
      << r.err;
  EXPECT_TRUE(holds(r.err, "the list file jotemp (" + bbs.inbound() +
                               "/jotemp) cannot be written by this run: it belongs to root"))
      << r.err;
}

}  // namespace
}  // namespace jorlu::test
