// jorlu --check is the run itself over a host that changes nothing: on each
// tree of a table, --check runs, the tree is as it was afterwards (names,
// kinds, modes, owners, links, sizes, times to the change time, bytes), then
// the real run runs on it; the screen --check says the run would show is the
// run's, the operator's lines it says the run would write are the run's, and
// the exit status it predicts is the run's. Trees that end in the trap are
// among them, and trees that need another user, a read-only mount or a full
// file system, each in a private mount namespace of its own.
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>

#include "tests/e2e/bbs_tree.h"
#include "tests/support/private_mounts.h"
#include "tests/support/temp_tree.h"

namespace jorlu::test {
namespace {

constexpr const char* kPrefix = "jorlu --check: ";
constexpr const char* kAsNobody = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups ";

// The tree as find and md5sum see it, the results directory left out.
constexpr const char* kSnapshot =
    "snap() { (cd \"$T\" && find . -printf '%p %y %m %U:%G %n %s %T@ %C@ %l\\n' | LC_ALL=C sort &&"
    " find . -type f -perm -u=r -exec md5sum {} + 2>/dev/null | LC_ALL=C sort); }\n";

struct Case {
  const char* what;
  std::function<void(BbsTree&)> setup;
  std::string mounts = {};  // script lines run before, in the namespace ("$T" the tree)
  bool as_nobody = false;   // the tree is nobody's, and both runs are nobody's
};

// The time of every operator line's summary, which differs between the runs.
std::string without_times(const std::string& err) {
  static const std::regex summary_time("jorlu: \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d ");
  return std::regex_replace(err, summary_time, "jorlu: TIME ");
}

void check_then_run(const Case& c) {
  SCOPED_TRACE(c.what);
  BbsTree bbs;
  ASSERT_NO_FATAL_FAILURE(c.setup(bbs));
  TempTree results;
  std::string as = c.as_nobody ? kAsNobody : "";
  if (c.as_nobody) {
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) {
      std::cout << "[  SKIPPED ] " << c.what << ": needs root and setpriv\n";
      return;
    }
  }
  std::string script = c.mounts + kSnapshot + (c.as_nobody ? "chmod 0755 \"$T\"\n" : "") +
                       "cd \"$T/BBS\" || exit 98\n"
                       "snap > \"$R/before\"\n" +
                       as + "\"$JORLU\" --check > \"$R/check.out\" 2> \"$R/check.err\"\n" +
                       "echo $? > \"$R/check.status\"\n"
                       "snap > \"$R/after\"\n" +
                       as + "\"$JORLU\" > \"$R/run.out\" 2> \"$R/run.err\"\n" +
                       "echo $? > \"$R/run.status\"\n";
  RunOptions options = bbs.run_options(
      "", {{"T", bbs.tree().path()}, {"R", results.path()}, {"JORLU", jorlu_path()}});
  RunResult r = run_in_private_mounts(script, options);
  if (skipped_for_mounts(r)) {
    std::cout << "[  SKIPPED ] " << c.what << ": no private mounts here\n";
    return;
  }
  ASSERT_EQ(r.exit_status, 0) << r.err;

  EXPECT_EQ(results.read("before"), results.read("after")) << "--check changed the tree";
  const std::string report = results.read("check.out");
  const std::string run_status = results.read("run.status");
  std::size_t own = report.find(kPrefix);
  ASSERT_NE(own, std::string::npos) << report;
  EXPECT_EQ(mask_clock(report.substr(0, own)), mask_clock(results.read("run.out")));
  EXPECT_EQ(without_times(results.read("check.err")), without_times(results.read("run.err")));
  EXPECT_NE(
      report.find(std::string(kPrefix) + "a run here would end with exit status " + run_status),
      std::string::npos)
      << report << "the run: " << run_status;
  EXPECT_EQ(results.read("check.status"), run_status);
}

// A tree of areas, for the cases that need only one or two.
void areas(BbsTree& bbs, const std::string& orphan_switch = "N") {
  bbs.tree().mkdir("FILES/AREA");
  bbs.tree().mkdir("FILES/OTHER");
  bbs.configure(orphan_switch, {{"ABCDEFGH", bbs.area("AREA")}, {"OTHER", bbs.area("OTHER")}});
}

void owned_by_nobody(BbsTree& bbs) {
  ASSERT_EQ(std::system(("chown -R 65534:65534 '" + bbs.tree().path() + "'").c_str()), 0);
}

TEST(DryCheck, PredictsTheRunAndTouchesNothing) {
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
      {"a file replaced in its area, two spellings of one name",
       [](BbsTree& bbs) {
         areas(bbs);
         bbs.tree().write("FILES/AREA/ONE.ZIP", "the old one");
         bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
         bbs.announce("one.zip", "the new one");
         bbs.ticket("B.TIC", "Area ABCDEFGH", "File TWO.ZIP");
         bbs.announce("TWO.ZIP");
         bbs.announce("two.zip", "the other spelling");
       }},
      {"a ticket of two lines",
       [](BbsTree& bbs) {
         areas(bbs);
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
      {"a file named as the move batch",
       [](BbsTree& bbs) {
         areas(bbs);
         bbs.ticket("A.TIC", "Area ABCDEFGH", "File JOTEMP.BAT");
         bbs.announce("JOTEMP.BAT");
         bbs.ticket("B.TIC", "Area ABCDEFGH", "File ONE.ZIP");
         bbs.announce("ONE.ZIP");
       }},
      {"a ticket that announces itself",
       [](BbsTree& bbs) {
         areas(bbs);
         bbs.ticket("A.TIC", "Area ABCDEFGH", "File A.TIC");
       }},
      {"the inbound is the home directory",
       [](BbsTree& bbs) {
         bbs.tree().mkdir("FILES/AREA");
         bbs.write_config({bbs.inbound(), bbs.inbound(), "Y", "ABCDEFGH", bbs.area("AREA")});
         bbs.tree().write("BBS/IN/jorlu.cfg", bbs.tree().read("BBS/jorlu.cfg"));
         bbs.ticket("A.TIC", "Area NOWHERE", "File JORLU.CFG");
       }},
      {"a destination like a>b",
       [](BbsTree& bbs) {
         bbs.tree().mkdir("FILES/AREA");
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
         owned_by_nobody(bbs);
         ::chown(bbs.area("AREA").c_str(), 0, 0);
         ::chmod(bbs.area("AREA").c_str(), 0555);
       },
       "", true},
      {"a file of mode 000 and an unreadable ticket, run as an ordinary user",
       [](BbsTree& bbs) {
         areas(bbs);
         bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
         bbs.announce("ONE.ZIP");
         bbs.ticket("B.TIC", "Area ABCDEFGH", "File TWO.ZIP");
         bbs.announce("TWO.ZIP");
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
      {"root on another user's tree",
       [](BbsTree& bbs) {
         areas(bbs);
         bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
         bbs.announce("ONE.ZIP");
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
         bbs.announce("FITS.ZIP", std::string(20000, 'f'));
       },
       "mount -t tmpfs -o size=64k tmpfs \"$T/FILES/AREA\" || exit 99\n"},
      {"an inbound on a full file system",
       [](BbsTree& bbs) {
         areas(bbs);
         bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
         bbs.announce("ONE.ZIP", std::string(10000, 'x'));
       },
       "mv \"$T/BBS/IN\" \"$T/stage\" && mkdir \"$T/BBS/IN\" || exit 99\n"
       "mount -t tmpfs -o size=64k tmpfs \"$T/BBS/IN\" || exit 99\n"
       "cp -a \"$T/stage/.\" \"$T/BBS/IN/\" && rm -r \"$T/stage\" || exit 98\n"
       "dd if=/dev/zero of=\"$T/BBS/IN/.filler\" bs=4096 2>/dev/null\n"
       "truncate -s -4096 \"$T/BBS/IN/.filler\"\n"},
  };
  for (const Case& c : cases) check_then_run(c);
}

// The lock a run would wait for: --check says who holds it, takes nothing and
// waits for nothing.
TEST(DryCheck, SaysWhoHoldsTheInboundsLock) {
  BbsTree bbs;
  areas(bbs);
  bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
  bbs.announce("ONE.ZIP");
  TempTree results;
  std::string script = std::string(kSnapshot) +
                       "flock \"$T/BBS/IN\" sleep 30 & holder=$!\n"
                       "inode=$(stat -c %i \"$T/BBS/IN\")\n"
                       "until grep -q \"FLOCK.*:$inode \" /proc/locks; do sleep 0.01; done\n"
                       "snap > \"$R/before\"\n"
                       "cd \"$T/BBS\" && timeout 20 \"$JORLU\" --check > \"$R/out\" 2> \"$R/err\"\n"
                       "echo $? > \"$R/status\"\n"
                       "snap > \"$R/after\"\n"
                       "kill $holder; wait\n";
  RunOptions options = bbs.run_options(
      "", {{"T", bbs.tree().path()}, {"R", results.path()}, {"JORLU", jorlu_path()}});
  RunResult r = run_in_private_mounts(script, options);
  if (skipped_for_mounts(r)) GTEST_SKIP() << "no private mounts here";
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(results.read("status"), "0\n") << results.read("err");
  EXPECT_EQ(results.read("before"), results.read("after"));
  std::string out = results.read("out");
  EXPECT_TRUE(std::regex_search(out, std::regex(std::string(kPrefix) + "D?.*IN is locked by " +
                                                "(process [0-9]+|another process): a run would "
                                                "wait for it\n")))
      << out;
}

}  // namespace
}  // namespace jorlu::test
