// What a run says of itself is what it did: in each situation a node meets
// (full disks, wrong modes, typos, odd tickets, limits), the exit status, the
// line that names what failed with the host's own reason, and the summary's
// counts, with the tree after the run holding every ticket whose file was not
// delivered or handled as an orphan, and no file left without its ticket.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "tests/e2e/bbs_tree.h"
#include "tests/support/other_user.h"
#include "tests/support/private_mounts.h"

namespace jorlu::test {
namespace {

namespace fs = std::filesystem;

// A node with one area and one ticket whose file is there.
struct Node {
  // Filled by the constructor alone, so each Node is a tree of its own and nothing a case breaks
  // is seen by the next one.
  BbsTree bbs;
  // The arrange functions run after this and build on it: they may add a second ticket, write the
  // config again with another orphan switch, or overwrite A.TIC.
  Node() {
    bbs.tree().mkdir("FILES/AREA");
    bbs.configure("N", {{"ABCDEFGH", bbs.area("AREA")}});
    bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
    // The size is chosen against the mounts below: 204800 bytes cannot fit in the 64k destination
    // (65536), yet they fit in the 256k inbound (262144) beside the ticket, and the filler then
    // takes what is left.
    bbs.announce("ONE.ZIP", std::string(200 * 1024, 'o'));
  }
};

// The kind also decides who calls arrange and when a case is skipped: kAsNobody is ruled out
// before anything is built, kMounts only after the attempt has failed.
enum class How {
  kPlain,     // the test's own user
  kAsNobody,  // the whole tree nobody's, the programs run as nobody from a copy
  kMounts,    // in a private mount namespace, the script's mounts in force
};

// The table fills this by position, so the order of the fields matters, and how and mounts must be
// written out even where they are plain and empty. Only unsaid, being last, can be left off.
struct Case {
  const char* name;
  // Called once for a case: by the test before the run, or for kAsNobody by run_case after the
  // tree has changed owner.
  std::function<void(Node&)> arrange;
  How how = How::kPlain;
  std::string mounts;  // shell lines run before jorlu, for kMounts
  int status;
  std::vector<std::string> said;  // each held by some line of jorlu's on standard error
  // Compared whole, unlike said, so one count that is off fails the case.
  std::string summary;            // the summary's counts and ending
  // An exact list in the order list() gives, capitals before small letters ("ONE.ZIP" before
  // "jotemp"). Names that begin with a dot are left out of the comparison.
  std::vector<std::string> inbound;
  std::vector<std::string> unsaid = {};  // held by no line
};

// Inside single quotes the shell takes every character as it is except the quote itself, which is
// closed, escaped and opened again: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Gives the same kind of result whichever way jorlu was run, so the checks need not know. For
// kPlain and kMounts the caller must have arranged the node already.
RunResult run_case(const Case& c, Node& node) {
  BbsTree& bbs = node.bbs;
  switch (c.how) {
    case How::kPlain:
      return bbs.run();
    case How::kAsNobody: {
      // Static, so the first case that runs as nobody makes the copies and the later ones use them
      // again.
      static const ProgramCopies programs;
      ::chmod(bbs.tree().path().c_str(), 0755);
      // lchown changes a link itself and not what it points to, so nothing outside the tree
      // changes owner.
      for (const auto& entry : fs::recursive_directory_iterator(bbs.tree().path()))
        if (::lchown(entry.path().c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << entry.path();
      // The iterator gives what lies below the directory but not the directory itself, which
      // therefore needs its own call.
      if (::lchown(bbs.tree().path().c_str(), kNobody, kNobody) != 0) ADD_FAILURE();
      // Before the loop this would be undone, since the loop would hand root's jotemp or inbound
      // to nobody. The modes 0555 and 0600 matter only because the run is not root's, as root is
      // not held by them.
      c.arrange(node);  // again, as root: what nobody must not own
      return run_program("/usr/bin/setpriv", as_user(kNobody, programs.jorlu(), bbs.run_options()));
    }
    // Two statuses must be kept apart: jorlu's own goes into a file, while the script's tells
    // whether the mounts and the copying worked.
    case How::kMounts: {
      // The mounts end with their namespace, so the inbound is copied to "after" while they still
      // stand. Output goes to the tree's root, outside the inbound, where a full inbound cannot
      // stop it. The copy comes last, so its success is what makes the script end with 0.
      std::string script = "T=" + shell_quoted(bbs.tree().path()) + "\n" + c.mounts +
                           "cd \"$T/BBS\" && " + shell_quoted(jorlu_path()) +
                           " > \"$T/out\" 2> \"$T/err\"\necho $? > \"$T/status\"\n"
                           "mkdir \"$T/after\" && cp -a \"$T/BBS/IN/.\" \"$T/after/\"\n";
      RunResult mounted = run_in_private_mounts(script, bbs.run_options());
      RunResult r;
      // The status file holds digits and a line end, at which stoi stops. When the script failed
      // there may be no such file; -1 is a status no case expects, and the script's own errors are
      // passed on for skipped_for_mounts to judge.
      r.exit_status = mounted.exit_status == 0 ? std::stoi(bbs.tree().read("status")) : -1;
      if (mounted.exit_status != 0)
        r.err = mounted.err;
      else
        r.err = bbs.tree().read("err"), r.out = bbs.tree().read("out");
      // A file that was never written is no error for fs::remove. The copy in "after" must stay,
      // as the test lists it.
      for (const char* kept : {"out", "err", "status"}) fs::remove(bbs.tree().at(kept));
      return r;
    }
  }
  return {};
}

// Keeps only lines that start with the program's name, so what a shell or another program writes
// to the same stream is not taken for jorlu's. The prefix must stand at position 0.
std::vector<std::string> jorlu_lines(const std::string& err) {
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("jorlu: ", 0) == 0) lines.push_back(line);
  return lines;
}

// The part must lie within one line, but two parts of a case may be found in different lines.
bool said(const std::string& err, const std::string& part) {
  for (const std::string& line : jorlu_lines(err))
    if (line.find(part) != std::string::npos) return true;
  return false;
}

TEST(RunAccount, EachSituationIsToldAsItHappened) {
  // In this table the ending goes with the status: this one with 3, "ended in the trap" with 1 and
  // "completed" with 0.
  const std::string waits = "; went its course, work left undone";
  const Case cases[] = {
      {"the inbound's file system full",
       [](Node&) {},
       How::kMounts,
       "mv \"$T/BBS/IN\" \"$T/stage\" && mkdir \"$T/BBS/IN\" || exit 99\n"
       "mount -t tmpfs -o size=256k,mode=0755 tmpfs \"$T/BBS/IN\" || exit 99\n"
       "cp -a \"$T/stage/.\" \"$T/BBS/IN/\" || exit 98\n"
       "dd if=/dev/zero of=\"$T/BBS/IN/.filler\" bs=4096 2>/dev/null\n",
       3,
       {"the list of tickets may not be whole: the list file jotemp holds 0 of the 1 tickets"},
       summary_counts(1, 0, 0, 0, 0, 0, 0, 0, 1) + waits,
       {"A.TIC", "ONE.ZIP"}},
      {"an inbound this run cannot write",
       [](Node& n) {
         // Only the directory becomes root's. A.TIC and ONE.ZIP stay nobody's, so what fails is
         // making a new file beside them.
         const std::string inbound = n.bbs.tree().at("BBS/IN");
         if (::chown(inbound.c_str(), 0, 0) != 0) ADD_FAILURE() << inbound;
       },
       How::kAsNobody,
       "",
       1,
       {"cannot write the list of the tickets into jotemp (", "/BBS/IN): Permission denied",
        "lets this run make no file: Permission denied"},
       summary_counts(1, 0, 0, 0, 0, 0, 0, 0, 1) + "; ended in the trap",
       {"A.TIC", "ONE.ZIP"}},
      {"a root-owned jotemp",
       [](Node& n) {
         // A list left from before, naming a ticket that is not in the tree. It must still be
         // there afterwards, with A.TIC untouched.
         std::string list = n.bbs.tree().write("BBS/IN/jotemp", "OLD.TIC\r\n");
         ::chown(list.c_str(), 0, 0);
         ::chmod(list.c_str(), 0600);
       },
       How::kAsNobody,
       "",
       1,
       {"cannot write the list of the tickets into jotemp (", "/BBS/IN/jotemp): Permission denied",
        "it belongs to root"},
       summary_counts(1, 0, 0, 0, 0, 0, 0, 0, 1) + "; ended in the trap",
       {"A.TIC", "ONE.ZIP", "jotemp"}},
      {"a home directory typo",
       [](Node& n) {
         // Only the home line is wrong; the inbound line is right, so the ticket is found and then
         // has to be left where it is.
         n.bbs.write_config(
             {n.bbs.home() + "X", n.bbs.inbound(), "N", "ABCDEFGH", n.bbs.area("AREA")});
       },
       How::kPlain,
       "",
       1,
       {"cannot change directory to " + std::string("/"), "BBSX: No such file or directory",
        "ticket A.TIC stays in the inbound with its file"},
       summary_counts(1, 0, 0, 0, 0, 0, 0, 1, 0) + "; ended in the trap",
       {"A.TIC", "ONE.ZIP", "jotemp"}},
      {"an area table of an odd line count",
       [](Node& n) {
         n.bbs.write_config(
             {n.bbs.home(), n.bbs.inbound(), "N", "OTHERTAG", n.bbs.area("AREA"), "LASTTAG"});
       },
       How::kPlain,
       "",
       1,
       {"cannot read past the end, at line 7, of ", "JORLU.CFG",
        "ticket A.TIC stays in the inbound with its file"},
       summary_counts(1, 0, 0, 0, 0, 0, 0, 1, 0) + "; ended in the trap",
       {"A.TIC", "ONE.ZIP", "jotemp"}},
      {"a destination of mode 0555",
       [](Node& n) { ::chmod(n.bbs.area("AREA").c_str(), 0555); },
       How::kAsNobody,
       "",
       3,
       {"not delivered: ONE.ZIP of ticket A.TIC: Permission denied: ", "/FILES/AREA/ONE.ZIP",
        "; the ticket is put back and waits in the inbound with its file"},
       summary_counts(1, 0, 0, 0, 0, 0, 1, 0, 0) + waits,
       {"A.TIC", "ONE.ZIP"}},
      {"a full destination file system",
       [](Node&) {},
       How::kMounts,
       "mount -t tmpfs -o size=64k,mode=0755 tmpfs \"$T/FILES/AREA\" || exit 99\n",
       3,
       {"not delivered: ONE.ZIP of ticket A.TIC: No space left on device: ", "/FILES/AREA/"},
       summary_counts(1, 0, 0, 0, 0, 0, 1, 0, 0) + waits,
       {"A.TIC", "ONE.ZIP"}},
      {"a read-only destination mount",
       [](Node&) {},
       How::kMounts,
       "mount --bind \"$T/FILES/AREA\" \"$T/FILES/AREA\" && "
       "mount -o remount,bind,ro \"$T/FILES/AREA\" || exit 99\n",
       3,
       {"not delivered: ONE.ZIP of ticket A.TIC: Read-only file system: ", "/FILES/AREA"},
       summary_counts(1, 0, 0, 0, 0, 0, 1, 0, 0) + waits,
       {"A.TIC", "ONE.ZIP"}},
      {"two tickets for one file",
       [](Node& n) { n.bbs.ticket("B.TIC", "Area ABCDEFGH", "File ONE.ZIP"); },
       How::kPlain,
       "",
       3,
       {"waiting: ticket B.TIC: its file is not in the inbound: ONE.ZIP ("},
       summary_counts(2, 1, 1, 0, 0, 0, 0, 1, 0) + waits,
       {"B.TIC"}},
      {"a ticket whose file is absent",
       [](Node& n) { n.bbs.ticket("B.TIC", "Area ABCDEFGH", "File LATER.ZIP"); },
       How::kPlain,
       "",
       3,
       {"waiting: ticket B.TIC: its file is not in the inbound: LATER.ZIP ("},
       summary_counts(2, 1, 1, 0, 0, 0, 0, 1, 0) + waits,
       {"B.TIC"}},
      {"an orphan whose file is absent",
       [](Node& n) {
         // The switch is now Y, so an orphan's file would be deleted. With no file to delete, the
         // ticket has to wait instead of vanishing.
         n.bbs.configure("Y", {{"ABCDEFGH", n.bbs.area("AREA")}});
         n.bbs.ticket("B.TIC", "Area NOTHERE1", "File GONE.ZIP");
       },
       How::kPlain,
       "",
       3,
       {"waiting: ticket B.TIC: its file is not in the inbound: GONE.ZIP ("},
       summary_counts(2, 1, 1, 0, 0, 0, 0, 1, 0) + waits,
       {"B.TIC"}},
      {"an orphan",
       [](Node& n) {
         // The node's switch is N: the orphan's ticket goes, its file stays, and the run still
         // counts as completed.
         n.bbs.ticket("B.TIC", "Area NOTHERE1", "File KEPT.ZIP");
         n.bbs.announce("KEPT.ZIP");
       },
       How::kPlain,
       "",
       0,
       {"orphan kept: KEPT.ZIP (",
        "/BBS/IN/KEPT.ZIP) of ticket B.TIC, whose area tag \"NOTHERE1\""},
       summary_counts(2, 2, 1, 0, 0, 1, 0, 0, 0) + "; completed",
       {"KEPT.ZIP"}},
      {"an orphan deleted under its own spelling",
       [](Node& n) {
         // The ticket and the disk spell the name differently, and the line must show both: the
         // ticket's spelling first, then the path that was really deleted.
         n.bbs.configure("Y", {{"ABCDEFGH", n.bbs.area("AREA")}});
         n.bbs.ticket("B.TIC", "Area NOTHERE1", "File ORPHAN.ZIP");
         n.bbs.announce("Orphan.Zip");
       },
       How::kPlain,
       "",
       0,
       {"orphan deleted: ORPHAN.ZIP (", "/BBS/IN/Orphan.Zip) of ticket B.TIC"},
       summary_counts(2, 2, 1, 0, 1, 0, 0, 0, 0) + "; completed",
       {}},
      {"a ticket that an earlier one moved away as its file",
       [](Node& n) {
         // This replaces the node's A.TIC, so B.TIC is carried into the area as a file before its
         // own turn comes. No ticket names ONE.ZIP any more, and TWO.ZIP has lost its ticket, so
         // both remain. No line may say that B.TIC "stays", as it has left the inbound.
         n.bbs.ticket("A.TIC", "Area ABCDEFGH", "File B.TIC");
         n.bbs.ticket("B.TIC", "Area ABCDEFGH", "File TWO.ZIP");
         n.bbs.announce("TWO.ZIP");
       },
       How::kPlain,
       "",
       3,
       {"waiting: ticket B.TIC: it is not in the inbound: B.TIC ("},
       summary_counts(2, 1, 1, 0, 0, 0, 0, 1, 0) + waits,
       {"ONE.ZIP", "TWO.ZIP"},
       {"stays"}},
      {"ESC in a ticket's fourth line",
       [](Node& n) { n.bbs.ticket("B.TIC", "Area ABCDEFGH", "File EVIL\x1b[2J.ZIP"); },
       How::kPlain,
       "",
       1,
       {"EVIL\\x1b[2J.ZIP", "ticket B.TIC was put back as it was"},
       summary_counts(2, 1, 1, 0, 0, 0, 0, 1, 0) + "; ended in the trap",
       {"B.TIC", "jotemp"}},
      {"LF in a ticket's fourth line",
       [](Node& n) {
         // Written raw to place a lone LF inside the fourth line. It ends the line there, so the
         // file name read is TWO, and ZIP becomes a line of its own.
         n.bbs.tree().write("BBS/IN/B.TIC",
                            "Area ABCDEFGH\r\nOrigin 1\r\nFrom 1\r\nFile TWO\nZIP\r\n");
       },
       How::kPlain,
       "",
       3,
       {"waiting: ticket B.TIC: its file is not in the inbound: TWO ("},
       summary_counts(2, 1, 1, 0, 0, 0, 0, 1, 0) + waits,
       {"B.TIC"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A skipped case is printed and passed over, because GTEST_SKIP would return from the test and
    // drop the cases after it.
    if (c.how == How::kAsNobody && !can_run_as_others()) {
      std::printf("skipped: %s (needs root and setpriv)\n", c.name);
      continue;
    }
    Node node;
    // For kAsNobody this is left to run_case, which has to change the owners first.
    if (c.how != How::kAsNobody) c.arrange(node);
    RunResult r = run_case(c, node);
    // Whether private mounts can be had is known only from the attempt, so this check follows the
    // run and must come before any expectation.
    if (c.how == How::kMounts && skipped_for_mounts(r)) {
      std::printf("skipped: %s (no private mounts here)\n", c.name);
      continue;
    }
    EXPECT_EQ(r.exit_status, c.status) << r.err;
    for (const std::string& part : c.said) EXPECT_TRUE(said(r.err, part)) << part << "\n" << r.err;
    for (const std::string& part : c.unsaid)
      EXPECT_FALSE(said(r.err, part)) << part << "\n" << r.err;
    EXPECT_EQ(summary_of(r.err), c.summary) << r.err;
    // No foreign byte reaches a line: every line of jorlu's is text.
    for (const std::string& line : jorlu_lines(r.err))
      for (char byte : line)
        EXPECT_FALSE(static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) << line;
    // What the inbound holds (within the mounts, as the run left it), its
    // hidden names (the lock's, a filler) aside.
    std::vector<std::string> inbound;
    // After a kMounts run BBS/IN shows what lay beneath the mounts, so the copy made inside the
    // namespace is read instead.
    for (const std::string& name : node.bbs.tree().list(c.how == How::kMounts ? "after" : "BBS/IN"))
      if (name.front() != '.') inbound.push_back(name);
    EXPECT_EQ(inbound, c.inbound);
    EXPECT_FALSE(node.bbs.tree().exists("FILES/NOSUCH"));
  }
}

// Output that cannot be written and an empty argument are said, not hidden.
TEST(RunAccount, LostOutputAndAnEmptyArgument) {
  Node node;
  RunOptions options = node.bbs.run_options();
  // One argument of no characters, which is not the same as no arguments.
  options.args = {""};
  RunResult refused = run_program(jorlu_path(), options);
  EXPECT_EQ(refused.exit_status, 64);
  // The whole of standard error is compared, so a refusal prints no summary, and A.TIC still in
  // place shows that no ticket was handled.
  EXPECT_EQ(refused.err, "jorlu: an empty argument; see jorlu --help\n");
  EXPECT_EQ(refused.out, "");
  EXPECT_TRUE(node.bbs.tree().exists("BBS/IN/A.TIC"));

  options = node.bbs.run_options();
  // Every write to /dev/full fails for lack of space. The shell opens it, and jorlu is its last
  // command, so the shell's status is jorlu's.
  options.args = {"-c", shell_quoted(jorlu_path()) + " > /dev/full"};
  RunResult full = run_program("/bin/sh", options);
  EXPECT_EQ(full.exit_status, 3) << full.err;
  EXPECT_TRUE(said(full.err, "standard output could not be written: No space left on device"))
      << full.err;
  // The ticket was delivered and the inbound is empty, yet the lost output alone turns the ending
  // and the status into those of undone work.
  EXPECT_EQ(summary_of(full.err),
            summary_counts(1, 1, 1, 0, 0, 0, 0, 0, 0) + "; went its course, work left undone");
  EXPECT_EQ(node.bbs.tree().list("BBS/IN"), std::vector<std::string>{});
}

}  // namespace
}  // namespace jorlu::test
