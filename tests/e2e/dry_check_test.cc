// jorlu --check is the run itself over a host that changes nothing: on each
// tree of a table, --check runs, the tree is as it was afterwards (names,
// kinds, modes, owners, links, sizes, times to the change time, bytes), then
// the real run runs on it, and what the report predicts (each ticket's
// outcome and destination, the summary, the exit status) is what the run
// did. Trees that end in the trap or are refused are among them, and trees
// that need another user, a read-only mount or a full file system, each in a
// private mount namespace of its own.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "tests/e2e/arrivals.h"
#include "tests/e2e/bbs_tree.h"
#include "tests/e2e/check_agreement.h"
#include "tests/support/private_mounts.h"
#include "tests/support/temp_tree.h"

namespace jorlu::test {
namespace {

// Goes straight in front of the quoted program in the script, hence the blank at its end. The ids
// are the ones owned_by_nobody gives the tree, and the cleared groups keep root's supplementary
// groups from opening what nobody could not.
constexpr const char* kAsNobody = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups ";

// The tree as find and md5sum see it, the results directory left out.
constexpr const char* kSnapshot =
    "snap() { (cd \"$T\" && find . -printf '%p %y %m %U:%G %n %s %T@ %C@ %l\\n' | LC_ALL=C sort &&"
    " find . -type f -perm -u=r -exec md5sum {} + 2>/dev/null | LC_ALL=C sort); }\n";

using Environment = std::map<std::string, std::optional<std::string>>;

// One row of a table, filled by position: a row that sets a late field spells out those before it,
// as in "", false, {} ahead of the expected lines. A new field therefore goes at the end, or the
// rows below shift.
struct Case {
  const char* what;
  // Runs in the test's own process before any mount, so it writes the plain tree; the script lines
  // in mounts then cover parts of it. It returns void, which the ASSERT_ macros inside some rows
  // need.
  std::function<void(BbsTree&)> setup;
  // Text here, even one line, sends the row through run_in_private_mounts. Each line ends in a
  // newline of its own, as the script is joined on directly behind it. The rows leave with 99 or
  // 98 when a preparation step they guard fails, so a half-built tree is not measured.
  std::string mounts = {};  // script lines run first, in a private namespace ("$T" the tree)
  // Changes the command prefix and the way the script is started; it does not change owners. The
  // setup has to call owned_by_nobody itself.
  bool as_nobody = false;   // the tree is nobody's, and both runs are nobody's
  // Reaches both runs alike. T, R and JORLU are set over it afterwards, so a row cannot use those
  // names for itself.
  Environment env = {};
  // Lines the report holds, each whole, "@" standing for the tree's path: the
  // explanations and faults that annotate the run's decisions.
  std::vector<std::string> shows = {};
  // Pasted into the script unquoted, behind --check in the first run and alone in the second, so
  // the shell splits it into words.
  std::string arguments = {};  // for both runs, shell words
};

// Takes the line by value, so the row in the table keeps its "@" and the same text can be used
// again in the failure message.
std::string in_tree(std::string line, const BbsTree& bbs) {
  for (std::size_t at = line.find('@'); at != std::string::npos; at = line.find('@', at))
    line.replace(at, 1, bbs.tree().path());
  return line;
}

// A set drops order and repeats, which suits the membership questions asked of the report and the
// tree listing. A last line without a newline still counts, and empty text gives an empty set.
std::set<std::string> lines_of(const std::string& text) {
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.insert(line);
  return lines;
}

// --check, the snapshots around it, then the run and the tree it left.
struct Outcome {
  // When this is set the other fields hold their defaults, so it has to be looked at before them.
  bool skipped = false;
  // Whole snapshots, compared as text; sorting under LC_ALL=C keeps the order the same in both.
  // Access times are not in the format, so reading a file is no change, and a file its owner may
  // not read is held to its metadata without a checksum.
  std::string before, after;
  std::string report, check_err;
  int check_status = -1;
  RunDone run;
};

// Both runs and both snapshots happen in one shell script, because mounts made in a private
// namespace are not seen from this process. What the script learns is passed back through files in
// a directory apart from the tree, read before that directory goes out of scope.
Outcome check_then_run(const BbsTree& bbs, const Case& c) {
  TempTree results;
  const std::string as = c.as_nobody ? kAsNobody : "";
  // The order matters: mounts come first so that both snapshots see them, and the chmod precedes
  // the first snapshot so that it does not count as a change by --check. Each "echo $?" directly
  // follows its program, or it would record another command's status. The shell opens the output
  // files itself, so a run as nobody needs no right to the results directory. The closing find
  // gives paths without a leading "./".
  const std::string script = c.mounts + kSnapshot + (c.as_nobody ? "chmod 0755 \"$T\"\n" : "") +
                             "cd \"$T/BBS\" || exit 98\n"
                             "snap > \"$R/before\"\n" +
                             as + "\"$JORLU\" --check " + c.arguments +
                             " > \"$R/check.out\" 2> \"$R/check.err\"\n"
                             "echo $? > \"$R/check.status\"\n"
                             "snap > \"$R/after\"\n" +
                             as + "\"$JORLU\" " + c.arguments +
                             " > \"$R/run.out\" 2> \"$R/run.err\"\n"
                             "echo $? > \"$R/run.status\"\n"
                             "(cd \"$T\" && find . -mindepth 1 -printf '%P\\n') > \"$R/tree\"\n";
  // A copy, so the row stays as it was; the script's own variables are added to it.
  Environment env = c.env;
  env["T"] = bbs.tree().path();
  env["R"] = results.path();
  env["JORLU"] = jorlu_path();
  RunOptions options = bbs.run_options("", env);
  Outcome o;
  RunResult r;
  // A row that needs neither mounts nor another user runs under a plain shell and so needs no
  // privilege. There "set -u" stops the script on an unset variable instead of letting an empty
  // path through.
  if (c.mounts.empty() && !c.as_nobody) {
    options.args = {"-c", "set -u\n" + script};
    r = run_program("/bin/sh", options);
  } else {
    // Rows run as nobody come this way too, even with no mount lines, and so can be skipped for
    // want of a namespace.
    r = run_in_private_mounts(script, options);
    // Asked before the status is judged and the results are read: a script that did not get its
    // mounts may have written none of those files.
    if (skipped_for_mounts(r)) {
      o.skipped = true;
      return o;
    }
  }
  // This is the script's status, not that of jorlu, whose two statuses are in files. It is an
  // EXPECT because the ASSERT_ macros cannot be used in a function that returns a value.
  EXPECT_EQ(r.exit_status, 0) << r.err;
  o.before = results.read("before");
  o.after = results.read("after");
  o.report = results.read("check.out");
  o.check_err = results.read("check.err");
  // The "0" in front keeps std::stoi from throwing on an empty file: "" reads as 0, and "2\n"
  // becomes "02\n", which reads as 2, since the default base is ten and parsing stops at the
  // newline.
  o.check_status = std::stoi("0" + results.read("check.status"));
  o.run.err = results.read("run.err");
  o.run.status = std::stoi("0" + results.read("run.status"));
  // Listed by the script rather than by paths_below, since files on a private tmpfs can be seen
  // only from inside its namespace.
  o.run.tree_after = lines_of(results.read("tree"));
  return o;
}

// Skips are printed and the function returns, where GTEST_SKIP would mark the whole test as
// skipped because of one row. The remaining rows of the table still run.
void expect_prediction_holds(const Case& c) {
  SCOPED_TRACE(c.what);
  // Asked before the tree is built, because the setups of these rows call chown, which already
  // needs root.
  if (c.as_nobody && (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)) {
    std::cout << "[  SKIPPED ] " << c.what << ": needs root and setpriv\n";
    return;
  }
  BbsTree bbs;
  // A failed ASSERT_ in a setup returns from the lambda alone; this wrapper carries the stop on to
  // here, so no run starts on a tree that is half made.
  ASSERT_NO_FATAL_FAILURE(c.setup(bbs));
  Outcome o = check_then_run(bbs, c);
  if (o.skipped) {
    std::cout << "[  SKIPPED ] " << c.what << ": no private mounts here\n";
    return;
  }
  EXPECT_EQ(o.before, o.after) << "--check changed the tree";
  SCOPED_TRACE("the report:\n" + o.report + "the run:\n" + o.run.err);
  expect_agreement(read_prediction(o.report), o.check_status, o.run, bbs.tree().path());
  // Expected lines are looked up whole: a report line that merely contains the text does not
  // satisfy a row, and where in the report it stands does not matter.
  const std::set<std::string> report = lines_of(o.report);
  for (const std::string& line : c.shows)
    EXPECT_TRUE(report.count(in_tree(line, bbs))) << "no line " << in_tree(line, bbs);
}

// A tree of areas, for the cases that need only one or two.
void areas(BbsTree& bbs, const std::string& orphan_switch = "N") {
  bbs.tree().mkdir("FILES/AREA");
  bbs.tree().mkdir("FILES/OTHER");
  // The first tag is not the name of its directory: a ticket says ABCDEFGH and its file belongs in
  // FILES/AREA. Both directories exist, but no ticket does yet.
  bbs.configure(orphan_switch, {{"ABCDEFGH", bbs.area("AREA")}, {"OTHER", bbs.area("OTHER")}});
}

// One area and one ticket whose file is there.
void node(BbsTree& bbs) {
  bbs.tree().mkdir("FILES/AREA");
  bbs.configure("N", {{"ABCDEFGH", bbs.area("AREA")}});
  bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
  // 204800 bytes, chosen against the mounts of the rows: too much for a destination of 64k (65536
  // bytes), yet within an inbound of 256k (262144 bytes).
  bbs.announce("ONE.ZIP", std::string(200 * 1024, 'o'));
}

// Resets the owner of the whole tree, so a setup calls it once its files are there and only then
// gives single paths back to root. It fails the row when the chown is refused, as it is without
// root.
void owned_by_nobody(BbsTree& bbs) {
  ASSERT_EQ(std::system(("chown -R 65534:65534 '" + bbs.tree().path() + "'").c_str()), 0);
}

// The situations a node meets, as the run's own account of itself has them.
TEST(DryCheck, PredictsTheRunInTheSituationsANodeMeets) {
  // In the first row the inbound is set aside and copied back onto a small tmpfs, since a mount
  // hides what lay beneath it. dd then writes until no room is left; its failure is the intended
  // end, so no "|| exit" follows it.
  const Case cases[] = {
      {"the inbound's file system full", node,
       "mv \"$T/BBS/IN\" \"$T/stage\" && mkdir \"$T/BBS/IN\" || exit 99\n"
       "mount -t tmpfs -o size=256k,mode=0755 tmpfs \"$T/BBS/IN\" || exit 99\n"
       "cp -a \"$T/stage/.\" \"$T/BBS/IN/\" || exit 98\n"
       "dd if=/dev/zero of=\"$T/BBS/IN/.filler\" bs=4096 2>/dev/null\n"},
      {"a root-owned jotemp",
       [](BbsTree& bbs) {
         node(bbs);
         owned_by_nobody(bbs);
         // Written after the change of owner and then made root's with mode 0600: nobody can
         // neither read nor write the list, but owns the directory around it and so may still
         // remove the name.
         std::string list = bbs.tree().write("BBS/IN/jotemp", "OLD.TIC\r\n");
         ::chown(list.c_str(), 0, 0);
         ::chmod(list.c_str(), 0600);
       },
       "", true},
      {"a home directory typo",
       [](BbsTree& bbs) {
         node(bbs);
         // Overwrites the configuration node wrote. The file stays where the run starts; just the
         // home directory it names, one letter longer, does not exist.
         bbs.write_config({bbs.home() + "X", bbs.inbound(), "N", "ABCDEFGH", bbs.area("AREA")});
       }},
      {"an area table of an odd line count",
       [](BbsTree& bbs) {
         node(bbs);
         bbs.write_config(
             {bbs.home(), bbs.inbound(), "N", "OTHERTAG", bbs.area("AREA"), "LASTTAG"});
       }},
      {"a destination of mode 0555",
       [](BbsTree& bbs) {
         node(bbs);
         // The area belongs to the very user that runs, so it is the missing write bit that stops
         // the move. Root would pass over the mode, which is why the row runs as nobody.
         owned_by_nobody(bbs);
         ::chmod(bbs.area("AREA").c_str(), 0555);
       },
       "", true},
      {"a full destination file system", node,
       "mount -t tmpfs -o size=64k,mode=0755 tmpfs \"$T/FILES/AREA\" || exit 99\n"},
      {"a read-only destination mount", node,
       "mount --bind \"$T/FILES/AREA\" \"$T/FILES/AREA\" && "
       "mount -o remount,bind,ro \"$T/FILES/AREA\" || exit 99\n"},
      {"two tickets for one file",
       [](BbsTree& bbs) {
         node(bbs);
         // A.TIC comes first and takes ONE.ZIP away, so the prediction for B.TIC has to reckon
         // with what the earlier ticket would have done, although --check moves nothing.
         bbs.ticket("B.TIC", "Area ABCDEFGH", "File ONE.ZIP");
       }},
      {"a ticket whose file is absent",
       [](BbsTree& bbs) {
         node(bbs);
         bbs.ticket("B.TIC", "Area ABCDEFGH", "File LATER.ZIP");
       }},
      {"an orphan whose file is absent",
       [](BbsTree& bbs) {
         node(bbs);
         // Replaces the "N" that node configured, keeping the same area, so that the orphan meets
         // the deletion switch turned on.
         bbs.configure("Y", {{"ABCDEFGH", bbs.area("AREA")}});
         bbs.ticket("B.TIC", "Area NOTHERE1", "File GONE.ZIP");
       }},
      {"an orphan",
       [](BbsTree& bbs) {
         node(bbs);
         bbs.ticket("B.TIC", "Area NOTHERE1", "File KEPT.ZIP");
         bbs.announce("KEPT.ZIP");
       }},
      {"ESC in a ticket's fourth line",
       [](BbsTree& bbs) {
         node(bbs);
         bbs.ticket("B.TIC", "Area ABCDEFGH", "File EVIL\x1b[2J.ZIP");
       }},
      {"LF in a ticket's fourth line",
       [](BbsTree& bbs) {
         node(bbs);
         // Written by hand because the LF has to stand inside the fourth line, between TWO and
         // ZIP, while the lines themselves end in CR LF.
         bbs.tree().write("BBS/IN/B.TIC",
                          "Area ABCDEFGH\r\nOrigin 1\r\nFrom 1\r\nFile TWO\nZIP\r\n");
       }},
      {"a ticket stating its file's size and CRC, and one whose file is not the one stated",
       [](BbsTree& bbs) {
         node(bbs);
         // "123456789" is the CRC-32's own check value.
         bbs.tree().write("BBS/IN/B.TIC", crlf_lines({"Area ABCDEFGH", "Origin 1", "From 1",
                                                      "File NINE.ZIP", "Size 9", "Crc CBF43926"}));
         bbs.announce("NINE.ZIP", "123456789");
         bbs.tree().write("FILES/AREA/NINE.ZIP", "an older one");
         bbs.tree().write("BBS/IN/C.TIC", crlf_lines({"Area ABCDEFGH", "Origin 1", "From 1",
                                                      "File BAD.ZIP", "Size 9", "Crc CBF43926"}));
         // Nine bytes like the stated size, but ending in 0 instead of 9, so the size agrees and
         // the CRC alone tells the files apart.
         bbs.announce("BAD.ZIP", "123456780");
       }},
      {"LF in a stale jotemp",
       [](BbsTree& bbs) {
         node(bbs);
         bbs.tree().write("BBS/IN/jotemp", "OLD\nTIC\r\n");
       }},
  };
  // A row that fails does not end the loop, and the trace set from its what names it in the
  // output.
  for (const Case& c : cases) expect_prediction_holds(c);
}

// The trees a run ends in the trap on or refuses, and the odd ones.
TEST(DryCheck, PredictsTheRunWhereItEndsInTheTrapOrIsRefused) {
  const Case cases[] = {
      {"moves, orphans kept, a file not there, an area not there",
       [](BbsTree& bbs) {
         areas(bbs);
         bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
         bbs.announce("ONE.ZIP");
         bbs.ticket("B.TIC", "Area OTHER", "File TWO.ZIP");
         bbs.announce("TWO.ZIP", std::string(300000, 'b'));
         bbs.ticket("C.TIC", "Area NOWHERE", "File ORPHAN.ZIP");
         bbs.announce("ORPHAN.ZIP");
         bbs.ticket("D.TIC", "Area ABCDEFGH", "File GONE.ZIP");
         // Rewrites what areas configured to add a third pair; FILES/MISSING is named there but
         // not created, so E.TIC finds its tag and then no directory.
         bbs.write_config({bbs.home(), bbs.inbound(), "N", "ABCDEFGH", bbs.area("AREA"), "OTHER",
                           bbs.area("OTHER"), "MISSING", bbs.tree().at("FILES/MISSING")});
         bbs.ticket("E.TIC", "Area MISSING", "File THREE.ZIP");
         bbs.announce("THREE.ZIP");
       }},
      {"orphans deleted, one of them twice",
       [](BbsTree& bbs) {
         areas(bbs, "Y");
         bbs.ticket("A.TIC", "Area NOWHERE", "File ORPHAN.ZIP");
         bbs.ticket("B.TIC", "Area NOWHERE", "File ORPHAN.ZIP");
         bbs.announce("ORPHAN.ZIP");
       }},
      {"an orphan deleted under its own spelling",
       [](BbsTree& bbs) {
         areas(bbs, "Y");
         bbs.ticket("A.TIC", "Area NOWHERE", "File ORPHAN.ZIP");
         // The ticket's spelling and the one on disk differ in case. That is one name to DOS but
         // two to a case-sensitive file system, so the deletion has to find the file under its own
         // spelling.
         bbs.announce("Orphan.Zip");
       }},
      {"a file replaced in its area, two spellings of one name",
       [](BbsTree& bbs) {
         areas(bbs);
         bbs.tree().write("FILES/AREA/ONE.ZIP", "the old one");
         bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
         bbs.announce("one.zip", "the new one");
         bbs.ticket("B.TIC", "Area ABCDEFGH", "File TWO.ZIP");
         bbs.announce("TWO.ZIP");
         // TWO.ZIP and two.zip lie side by side on disk while the ticket's name fits either, so
         // check and run must settle on the same one.
         bbs.announce("two.zip", "the other spelling");
       }},
      {"a ticket of two lines",
       [](BbsTree& bbs) {
         areas(bbs);
         // There is no fourth line to name a file. B.TIC after it shows whether anything still
         // follows such a ticket.
         bbs.tree().write("BBS/IN/A.TIC", crlf_lines({"Area ABCDEFGH", "Origin 2:292/854"}));
         bbs.ticket("B.TIC", "Area ABCDEFGH", "File N.ZIP");
       }},
      {"no jorlu.cfg", [](BbsTree& bbs) { bbs.ticket("A.TIC", "Area ABCDEFGH", "File N.ZIP"); }},
      {"no tickets", [](BbsTree& bbs) { areas(bbs); }},
      {"a directory named jotemp.bat in the inbound",
       [](BbsTree& bbs) {
         areas(bbs);
         bbs.tree().mkdir("BBS/IN/jotemp.bat");
         bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
         bbs.announce("ONE.ZIP");
       }},
      {"a FIFO named jotemp.bat in the inbound",
       [](BbsTree& bbs) {
         areas(bbs);
         // Opening a FIFO normally waits for the other end, so a prediction that opened this name
         // as if it were a plain file could hang.
         ASSERT_EQ(::mkfifo(bbs.tree().at("BBS/IN/jotemp.bat").c_str(), 0644), 0);
         bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
         bbs.announce("ONE.ZIP");
       }},
      {"a FIFO named jotemp in the inbound",
       [](BbsTree& bbs) {
         areas(bbs);
         ASSERT_EQ(::mkfifo(bbs.tree().at("BBS/IN/jotemp").c_str(), 0644), 0);
         bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
         bbs.announce("ONE.ZIP");
       }},
      {"a file named as the move batch",
       [](BbsTree& bbs) {
         areas(bbs);
         bbs.ticket("A.TIC", "Area ABCDEFGH", "File JOTEMP.BAT");
         // Apart from case this is the name jotemp.bat, which the run writes for its own moves, so
         // the announced file and the batch compete for one DOS name.
         bbs.announce("JOTEMP.BAT");
         bbs.ticket("B.TIC", "Area ABCDEFGH", "File ONE.ZIP");
         bbs.announce("ONE.ZIP");
       }},
      {"a ticket that announces itself",
       [](BbsTree& bbs) {
         areas(bbs);
         bbs.ticket("A.TIC", "Area ABCDEFGH", "File A.TIC");
       }},
      {"a ticket that announces another ticket",
       [](BbsTree& bbs) {
         areas(bbs);
         // B.TIC is both a ticket and an announced file. A.TIC sorts first, so its move can take
         // B.TIC away before its own turn.
         bbs.ticket("A.TIC", "Area ABCDEFGH", "File B.TIC");
         bbs.ticket("B.TIC", "Area ABCDEFGH", "File ONE.ZIP");
         bbs.announce("ONE.ZIP");
       }},
      {"the inbound is the home directory",
       [](BbsTree& bbs) {
         bbs.tree().mkdir("FILES/AREA");
         bbs.write_config({bbs.inbound(), bbs.inbound(), "Y", "ABCDEFGH", bbs.area("AREA")});
         // The home directory is now the inbound, so the configuration is copied there as well.
         // The orphan ticket, with the switch on, then announces that very file for deletion.
         bbs.tree().write("BBS/IN/jorlu.cfg", bbs.tree().read("BBS/jorlu.cfg"));
         bbs.ticket("A.TIC", "Area NOWHERE", "File JORLU.CFG");
       }},
      {"a destination like a>b",
       [](BbsTree& bbs) {
         bbs.tree().mkdir("FILES/AREA");
         // ">" is the redirection sign in a command line. The directory FILES/a>b is not created;
         // only FILES/AREA is.
         bbs.write_config({bbs.home(), bbs.inbound(), "N", "ABCDEFGH", bbs.tree().at("FILES/a>b")});
         bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
         bbs.announce("ONE.ZIP");
       }},
      {"a destination with a blank",
       [](BbsTree& bbs) {
         bbs.tree().mkdir("FILES/MY AREA");
         bbs.write_config(
             {bbs.home(), bbs.inbound(), "N", "ABCDEFGH", bbs.tree().at("FILES/MY AREA")});
         bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
         bbs.announce("ONE.ZIP");
       }},
      {"an inbound of mode 0555, run as an ordinary user",
       [](BbsTree& bbs) {
         areas(bbs);
         bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
         bbs.announce("ONE.ZIP");
         // Has to precede the chmod: nobody then owns an inbound without a write bit, in which
         // names can be neither created nor removed.
         owned_by_nobody(bbs);
         ::chmod(bbs.inbound().c_str(), 0555);
       },
       "", true},
      {"an area that cannot be written, run as an ordinary user",
       [](BbsTree& bbs) {
         areas(bbs);
         bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
         bbs.announce("ONE.ZIP");
         bbs.ticket("B.TIC", "Area OTHER", "File TWO.ZIP");
         bbs.announce("TWO.ZIP");
         // OTHER stays nobody's while AREA goes back to root with mode 0555, so one ticket meets a
         // closed area and the next an open one.
         owned_by_nobody(bbs);
         ::chown(bbs.area("AREA").c_str(), 0, 0);
         ::chmod(bbs.area("AREA").c_str(), 0555);
       },
       "", true},
      {"a file of mode 000, run as an ordinary user",
       [](BbsTree& bbs) {
         areas(bbs);
         bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
         bbs.announce("ONE.ZIP");
         bbs.ticket("B.TIC", "Area ABCDEFGH", "File TWO.ZIP");
         bbs.announce("TWO.ZIP");
         // The mode taken away next stops nobody from reading ONE.ZIP, though not from renaming
         // it, which depends on the directories. TWO.ZIP stays readable for contrast.
         owned_by_nobody(bbs);
         ::chmod(bbs.tree().at("BBS/IN/ONE.ZIP").c_str(), 0);
       },
       "", true},
      {"jorlu.cfg that cannot be read, run as an ordinary user",
       [](BbsTree& bbs) {
         areas(bbs);
         bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
         owned_by_nobody(bbs);
         ::chown(bbs.tree().at("BBS/jorlu.cfg").c_str(), 0, 0);
         ::chmod(bbs.tree().at("BBS/jorlu.cfg").c_str(), 0600);
       },
       "", true},
      {"jorlu.cfg of the home directory that cannot be read, run as an ordinary user",
       [](BbsTree& bbs) {
         bbs.tree().mkdir("FILES/AREA");
         bbs.tree().mkdir("HOME");
         bbs.write_config(
             {bbs.tree().at("HOME"), bbs.inbound(), "N", "ABCDEFGH", bbs.area("AREA")});
         // Two copies now exist, one where the run starts and one in the home directory it names.
         // The second alone is made unreadable, so the first reading succeeds.
         bbs.tree().write("HOME/jorlu.cfg", bbs.tree().read("BBS/jorlu.cfg"));
         bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
         bbs.announce("ONE.ZIP");
         owned_by_nobody(bbs);
         ::chown(bbs.tree().at("HOME/jorlu.cfg").c_str(), 0, 0);
         ::chmod(bbs.tree().at("HOME/jorlu.cfg").c_str(), 0600);
       },
       "", true},
      {"root on another user's tree",
       [](BbsTree& bbs) {
         areas(bbs);
         bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
         bbs.announce("ONE.ZIP");
         // Without root the chown would fail the setup, so the row then runs on a tree of the
         // user's own.
         if (::geteuid() == 0) owned_by_nobody(bbs);
       }},
      {"an area on a read-only mount",
       [](BbsTree& bbs) {
         areas(bbs);
         bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
         bbs.announce("ONE.ZIP");
         bbs.ticket("B.TIC", "Area OTHER", "File TWO.ZIP");
         bbs.announce("TWO.ZIP");
       },
       "mount --bind \"$T/FILES/AREA\" \"$T/FILES/AREA\" && "
       "mount -o remount,bind,ro \"$T/FILES/AREA\" || exit 99\n"},
      {"an area on a full file system",
       [](BbsTree& bbs) {
         areas(bbs);
         bbs.ticket("A.TIC", "Area ABCDEFGH", "File SMALL.ZIP");
         bbs.announce("SMALL.ZIP", std::string(10000, 's'));
         bbs.ticket("B.TIC", "Area ABCDEFGH", "File BIG.ZIP");
         bbs.announce("BIG.ZIP", std::string(100000, 'b'));
         bbs.ticket("C.TIC", "Area ABCDEFGH", "File FITS.ZIP");
         // On the 64k tmpfs with pages of 4096 bytes, SMALL.ZIP takes 3 pages and FITS.ZIP 5,
         // together 32768 of 65536 bytes. BIG.ZIP needs more than the whole, so FITS.ZIP has its
         // room provided that the failed copy leaves nothing behind.
         bbs.announce("FITS.ZIP", std::string(20000, 'f'));
       },
       "mount -t tmpfs -o size=64k tmpfs \"$T/FILES/AREA\" || exit 99\n"},
      {"an inbound on a full file system",
       [](BbsTree& bbs) {
         areas(bbs);
         bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
         // The filler first takes all the room that is left and is then cut by 4096 bytes, so a
         // small file can still be written to the inbound but not much more.
         bbs.announce("ONE.ZIP", std::string(10000, 'x'));
       },
       "mv \"$T/BBS/IN\" \"$T/stage\" && mkdir \"$T/BBS/IN\" || exit 99\n"
       "mount -t tmpfs -o size=64k tmpfs \"$T/BBS/IN\" || exit 99\n"
       "cp -a \"$T/stage/.\" \"$T/BBS/IN/\" && rm -r \"$T/stage\" || exit 98\n"
       "dd if=/dev/zero of=\"$T/BBS/IN/.filler\" bs=4096 2>/dev/null\n"
       "truncate -s -4096 \"$T/BBS/IN/.filler\"\n"},
  };
  for (const Case& c : cases) expect_prediction_holds(c);
}

// The trees of the checks before --check was the run itself, each held to the
// run, with the explanations that annotate its decisions.
TEST(DryCheck, PredictsTheRunAndExplainsItsReadings) {
  const Case cases[] = {
      {"a ticket that moves, an Area GAMES ticket against the tag GAMES",
       [](BbsTree& bbs) {
         bbs.tree().mkdir("FILES/GAMES");
         bbs.tree().mkdir("FILES/NODEDIFF");
         bbs.configure("N", {{"NODEDIFF", bbs.area("NODEDIFF")}, {"GAMES", bbs.area("GAMES")}});
         bbs.ticket("N1.TIC", "Area NODEDIFF", "File nodediff.a01");
         bbs.announce("nodediff.a01");
         // A tag of five letters is short for the reading by position: the last eight characters
         // of "Area GAMES" are "ea GAMES", the tag the expected explanation quotes, whereas "Area
         // NODEDIFF" gives NODEDIFF exactly.
         bbs.ticket("G1.TIC", "Area GAMES", "File GAMES1.ZIP");
         bbs.announce("GAMES1.ZIP");
       },
       "",
       false,
       {},
       {"G1.TIC\tGAMES\tGAMES1.ZIP\tmoved\t@/FILES/GAMES\t",
        "\tline 1 gives the tag \"ea GAMES\" by position, which is in no area line; its Area "
        "value \"GAMES\" is"}},
      {"a ticket by keyword, and one without an Area line",
       [](BbsTree& bbs) {
         bbs.tree().mkdir("FILES/FSX");
         bbs.configure("N", {{"FSX_INFO", bbs.area("FSX")}});
         bbs.tree().write("BBS/IN/A.TIC",
                          "Created by a ticker\nFile fsxinfo.zip\nArea fsx_info\n"
                          "Areadesc Weekly Infopacks\nFrom 21:1/100\n");
         bbs.announce("fsxinfo.zip");
         bbs.tree().write("BBS/IN/B.TIC", "Created by a ticker\nFile other.zip\n");
         bbs.announce("other.zip");
       }},
      {"an orphan with the switch on",
       [](BbsTree& bbs) {
         bbs.configure("Y", {{"NODEDIFF", bbs.area("NODEDIFF")}});
         bbs.ticket("O.TIC", "Area SDSGAMES", "File ORPHAN.ZIP");
         bbs.announce("ORPHAN.ZIP");
       }},
      {"orphans with the switch on whose files are not there",
       [](BbsTree& bbs) {
         bbs.configure("y", {{"NODEDIFF", bbs.area("NODEDIFF")}});
         bbs.ticket("O.TIC", "Area SDSGAMES", "File ORPHAN.ZIP");
         bbs.ticket("P.TIC", "Area SDSGAMES", "File OTHER.ZIP");
       }},
      {"an orphan with the switch off, a yes that reads off",
       [](BbsTree& bbs) {
         bbs.configure("yes", {{"NODEDIFF", bbs.area("NODEDIFF")}});
         bbs.ticket("O.TIC", "Area SDSGAMES", "File ORPHAN.ZIP");
         bbs.announce("ORPHAN.ZIP");
       }},
      {"a ticket of two lines, and one after it",
       [](BbsTree& bbs) {
         bbs.tree().mkdir("FILES/NODEDIFF");
         bbs.configure("N", {{"NODEDIFF", bbs.area("NODEDIFF")}});
         bbs.tree().write("BBS/IN/A.TIC", crlf_lines({"Area NODEDIFF", "Origin 2:292/854"}));
         bbs.ticket("B.TIC", "Area NODEDIFF", "File N.ZIP");
         bbs.announce("N.ZIP");
       }},
      {"a ticket whose lines end in LF alone",
       [](BbsTree& bbs) {
         bbs.tree().mkdir("FILES/NODEDIFF");
         bbs.configure("N", {{"NODEDIFF", bbs.area("NODEDIFF")}});
         // The same four-line layout as a classic ticket, with only the line ends changed, so the
         // expected note says it is still read by position.
         bbs.tree().write("BBS/IN/A.TIC", "Area NODEDIFF\nOrigin 1\nFrom 1\nFile N.ZIP\n");
         bbs.announce("N.ZIP");
       },
       "",
       false,
       {},
       {"\tread by position (lines 1 and 4)"}},
      {"a classic ticket whose tag by position ends in a blank",
       [](BbsTree& bbs) {
         bbs.tree().mkdir("FILES/SDS");
         bbs.configure("N", {{"SDS ", bbs.area("SDS")}});
         // The last eight characters are "    SDS "; with the leading blanks removed, "SDS "
         // remains, and its blank at the end matches the one in the configured tag.
         bbs.ticket("A.TIC", "Area    SDS ", "File S.ZIP");
         bbs.announce("S.ZIP");
       },
       "",
       false,
       {},
       {"\tthe tag \"SDS \" ends in a blank: only an area line that ends in it too matches"}},
      {"jorlu.cfg with LF line ends",
       [](BbsTree& bbs) {
         bbs.tree().write("BBS/jorlu.cfg", bbs.home() + "\n" + bbs.inbound() + "\nN\n");
         bbs.ticket("A.TIC", "Area NODEDIFF", "File N.ZIP");
       }},
      {"tags padded with blanks, an over-long tag",
       [](BbsTree& bbs) {
         bbs.configure("N", {{" GAMES", bbs.area("GAMES")},
                             {"SDS ", bbs.area("GAMES")},
                             {"PDF_FIDONEWS", bbs.area("GAMES")}});
         bbs.tree().mkdir("FILES/GAMES");
         bbs.ticket("F.TIC", "Area PDF_FIDONEWS", "File FNEWS.TXT");
         bbs.announce("FNEWS.TXT");
       },
       "",
       false,
       {},
       {"jorlu.cfg: line 4: tag \" GAMES\" has a blank before it: it never matches, as a "
        "ticket's tag has its leading blanks removed",
        "jorlu.cfg: line 6: tag \"SDS \" has a blank after it: it matches only a ticket whose "
        "tag ends in that blank"}},
      {"a destination that is not a directory",
       [](BbsTree& bbs) {
         bbs.configure("N", {{"NODEDIFF", bbs.area("NODEDIFF")}});
         bbs.ticket("N.TIC", "Area NODEDIFF", "File N.ZIP");
         bbs.announce("N.ZIP");
       }},
      {"an empty last line, a tag that is not in the table",
       [](BbsTree& bbs) {
         bbs.tree().mkdir("FILES/NODEDIFF");
         // The empty string becomes a sixth line, a tag position with no path after it.
         bbs.write_config({bbs.home(), bbs.inbound(), "N", "NODEDIFF", bbs.area("NODEDIFF"), ""});
         bbs.ticket("A.TIC", "Area NODEDIFF", "File N.ZIP");
         bbs.announce("N.ZIP");
         bbs.ticket("B.TIC", "Area SDSGAMES", "File S.ZIP");
         bbs.announce("S.ZIP");
       }},
      {"an orphan deletion that the name rules refuse, and a ticket after it",
       [](BbsTree& bbs) {
         bbs.configure("Y", {{"NODEDIFF", bbs.area("NODEDIFF")}});
         // Fifteen characters without a dot, so it cannot be an 8.3 name, although a file of
         // exactly that name is on disk.
         bbs.ticket("A.TIC", "Area SDSGAMES", "File LONGFILENAMEZIP");
         bbs.announce("LONGFILENAMEZIP");
         bbs.ticket("B.TIC", "Area SDSGAMES", "File B.ZIP");
       }},
      {"a device name announced, moved or deleted as an orphan",
       [](BbsTree& bbs) {
         bbs.tree().mkdir("FILES/NODEDIFF");
         bbs.configure("Y", {{"NODEDIFF", bbs.area("NODEDIFF")}});
         // DOS takes NUL for the device whatever extension follows, while on disk nul.zip is an
         // ordinary file that is really there.
         bbs.ticket("A.TIC", "Area NODEDIFF", "File nul.zip");
         bbs.announce("nul.zip");
         bbs.ticket("B.TIC", "Area SDSGAMES", "File Clock$.txt ");
       }},
      {"a file named as the move batch, an orphan after a move",
       [](BbsTree& bbs) {
         bbs.tree().mkdir("FILES/NODEDIFF");
         bbs.configure("Y", {{"NODEDIFF", bbs.area("NODEDIFF")}});
         bbs.ticket("A.TIC", "Area NODEDIFF", "File N.ZIP");
         bbs.announce("N.ZIP");
         // N.ZIP sorts ahead of this ticket and is moved first, so the batch for that move has
         // been needed by the time its own name comes up for deletion as an orphan.
         bbs.ticket("B.TIC", "Area SDSGAMES", "File JOTEMP.BAT");
         bbs.announce("JOTEMP.BAT");
       }},
      {"a read-only file moved",
       [](BbsTree& bbs) {
         bbs.tree().mkdir("FILES/NODEDIFF");
         bbs.configure("N", {{"NODEDIFF", bbs.area("NODEDIFF")}});
         bbs.ticket("A.TIC", "Area NODEDIFF", "File RO.ZIP");
         ::chmod(bbs.announce("RO.ZIP").c_str(), 0444);
       }},
      {"an inbound too deep for the move batch",
       [](BbsTree& bbs) {
         bbs.tree().mkdir("FILES/NODEDIFF");
         std::string base = bbs.tree().path() + "/";
         // Pads the name so that the whole path has 116 characters wherever the temporary tree
         // lies: a base of 20 gets 96 letters. The base must not exceed 116, as the subtraction is
         // unsigned.
         std::string inbound = base + std::string(118 - 2 - base.size(), 'i');
         ::rename(bbs.inbound().c_str(), inbound.c_str());
         bbs.write_config({bbs.home(), inbound, "N", "NODEDIFF", bbs.area("NODEDIFF")});
         // bbs.inbound() still names the directory as it was before the rename, so the ticket is
         // written through the new name, cut down to a path relative to the tree.
         bbs.tree().write(inbound.substr(base.size()) + "/A.TIC",
                          crlf_lines({"Area NODEDIFF", "O", "F", "File A.ZIP"}));
       }},
      {"two spellings of one name, announced twice",
       [](BbsTree& bbs) {
         bbs.tree().mkdir("FILES/NODEDIFF");
         bbs.configure("N", {{"NODEDIFF", bbs.area("NODEDIFF")}});
         bbs.ticket("A.TIC", "Area NODEDIFF", "File GAMES1.ZIP");
         bbs.ticket("B.TIC", "Area NODEDIFF", "File games1.zip");
         bbs.announce("GAMES1.ZIP");
         // Two files on disk that share one DOS name, each announced by a ticket in its own
         // spelling.
         bbs.announce("games1.zip");
       }},
      {"a home directory that is not there",
       [](BbsTree& bbs) {
         bbs.tree().write("BBS/jorlu.cfg",
                          crlf_lines({bbs.tree().at("HOME"), bbs.inbound(), "N", "X", "Y"}));
         bbs.ticket("A.TIC", "Area SDSGAMES", "File A.ZIP");
       }},
      {"two tickets announcing one orphan, the switch on",
       [](BbsTree& bbs) {
         bbs.configure("Y", {{"NODEDIFF", bbs.area("NODEDIFF")}});
         bbs.ticket("A.TIC", "Area SDSGAMES", "File TWICE.ZIP");
         bbs.ticket("B.TIC", "Area SDSGAMES", "File twice.zip");
         bbs.announce("TWICE.ZIP");
       }},
      {"files named as the list file and the move batch",
       [](BbsTree& bbs) {
         bbs.tree().mkdir("FILES/NODEDIFF");
         bbs.configure("N", {{"NODEDIFF", bbs.area("NODEDIFF")}});
         // No file is announced for this ticket: jotemp is the list the run itself writes into the
         // inbound.
         bbs.ticket("A.TIC", "Area NODEDIFF", "File jotemp");
         bbs.ticket("B.TIC", "Area NODEDIFF", "File N.ZIP");
         bbs.announce("N.ZIP");
       }},
      {"COMSPEC naming no interpreter",
       [](BbsTree& bbs) {
         bbs.configure("N", {{"NODEDIFF", bbs.area("NODEDIFF")}});
         bbs.ticket("A.TIC", "Area NODEDIFF", "File A.ZIP");
       },
       "",
       false,
       {{"COMSPEC", "C:\\NOWHERE\\COMMAND.COM"}}},
  };
  for (const Case& c : cases) expect_prediction_holds(c);
}

// The report in the order a run takes the tickets: by the name upper-cased
// (a.tic before B.TIC, which the bytes would put first), only valid 8.3
// names, only ordinary files.
TEST(DryCheck, ReportsTicketsInTheOrderOfTheRunsListing) {
  BbsTree bbs;
  bbs.tree().mkdir("FILES/NODEDIFF");
  bbs.configure("N", {{"NODEDIFF", bbs.area("NODEDIFF")}});
  bbs.ticket("B.TIC", "Area NODEDIFF", "File B.ZIP");
  bbs.announce("B.ZIP");
  bbs.ticket("a.tic", "Area SDSGAMES", "File A.ZIP");
  bbs.announce("A.ZIP");
  // Ten characters before the dot, two more than 8.3 allows, so this ticket must not appear in the
  // report; neither must D.TIC, which is a directory.
  bbs.ticket("LONGTICKET.TIC", "Area NODEDIFF", "File L.ZIP");
  bbs.tree().mkdir("BBS/IN/D.TIC");
  RunOptions options = bbs.run_options();
  options.args = {"--check"};
  RunResult r = run_program(jorlu_path(), options);
  EXPECT_EQ(r.exit_status, 0) << r.out;
  CheckPrediction p = read_prediction(r.out);
  // Stops here on a wrong count, as the lines below index both entries.
  ASSERT_EQ(p.tickets.size(), 2u) << r.out;
  EXPECT_EQ(p.tickets[0].ticket, "a.tic");
  EXPECT_EQ(p.tickets[0].outcome, "orphan kept");
  EXPECT_EQ(p.tickets[1].ticket, "B.TIC");
  EXPECT_EQ(p.tickets[1].outcome, "moved");
  EXPECT_EQ(p.tickets[1].destination, bbs.area("NODEDIFF"));
}

// The lock a run would meet: --check says who holds it, takes nothing, waits
// for nothing, and predicts what the run would then do; with another run
// already waiting, or no wait allowed, the run's own course follows at once.
TEST(DryCheck, SaysWhoHoldsTheInboundsLockAndWaitsForNothing) {
  // waiter adds a second lock, on the waiting place. arguments serves as a mere switch in the
  // body, which spells out the words itself, so another text here would not reach the program.
  struct LockCase {
    const char* what;
    bool waiter;
    const char* arguments;
  } cases[] = {
      {"held: a run would wait", false, ""},
      {"held, and another run waits", true, ""},
      {"held, and no wait allowed", false, "--lock-wait 0"},
  };
  for (const LockCase& c : cases) {
    SCOPED_TRACE(c.what);
    BbsTree bbs;
    node(bbs);
    // Held by this test process, which is why the note is expected to carry its own process id.
    // The optional lets the hold be dropped in the middle of a round.
    std::optional<DirectoryHold> hold(std::in_place, bbs.inbound());
    int waiting = -1;
    if (c.waiter) {
      // The waiting place, held as a waiting run holds it.
      waiting = ::open(waiting_mark_of(bbs.inbound()).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      ASSERT_GE(waiting, 0);
      ASSERT_EQ(::flock(waiting, LOCK_EX), 0);
    }
    const std::string before = bbs.tree().read("BBS/IN/ONE.ZIP");
    RunOptions options = bbs.run_options();
    options.args = {"--check"};
    if (*c.arguments) options.args = {"--check", "--lock-wait", "0"};
    auto started = std::chrono::steady_clock::now();
    RunResult check = run_program(jorlu_path(), options);
    // Generous for a slow machine; the bound is there to notice a --check that sits waiting for
    // the lock.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    CheckPrediction p = read_prediction(check.out);
    bool named = false;
    for (const std::string& note : p.notes)
      if (note.find(" is locked by process " + std::to_string(::getpid()) +
                    ": a run would wait for it") != std::string::npos)
        named = true;
    // The note belongs to the first case alone: with a waiter present or no wait allowed, a run
    // would not wait, and saying so would be wrong.
    EXPECT_EQ(named, !c.waiter && !*c.arguments) << check.out;
    EXPECT_EQ(bbs.tree().read("BBS/IN/ONE.ZIP"), before);
    // The run that would wait is run once the lock is free; the others meet it held.
    if (!c.waiter && !*c.arguments) hold.reset();
    // Drops "--check" from the front, leaving either nothing or "--lock-wait 0", so the run gets
    // the same options as the check.
    options.args.erase(options.args.begin());
    RunResult run = run_program(jorlu_path(), options);
    RunDone done{run.err, run.exit_status, paths_below(bbs.tree().path())};
    SCOPED_TRACE("the report:\n" + check.out + "the run:\n" + run.err);
    expect_agreement(p, check.exit_status, done, bbs.tree().path());
    // Closing the descriptor gives up the flock, so the next round starts without a waiter.
    if (waiting >= 0) ::close(waiting);
  }
}

}  // namespace
}  // namespace jorlu::test
