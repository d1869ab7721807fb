// Faults met for real: a full disk and a read-only inbound directory (tmpfs and
// read-only mounts inside a private mount namespace, never in the machine's
// own), a refused interpreter, destinations that cannot take the file, and a
// long run. Every case: exit 0, the announced file whole somewhere, no partial
// file in an area.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "tests/e2e/bbs_tree.h"
#include "tests/support/private_mounts.h"

namespace jorlu::test {
namespace {

// Runs `script` in a private mount namespace, with the tree as $T and jorlu
// as $JORLU.
RunResult run_in_private_mounts(const BbsTree& bbs, const std::string& script) {
  return run_in_private_mounts(
      script, bbs.run_options("", {{"T", bbs.tree().path()}, {"JORLU", jorlu_path()}}));
}

// Moves the prepared inbound directory onto a tmpfs of `kib` KiB mounted in its
// place, then fills it up to all but `spare_pages` pages.
std::string full_inbound_script(int kib, int spare_pages) {
  char text[1024];
  std::snprintf(text, sizeof text,
                "mv \"$T/BBS/IN\" \"$T/stage\" && mkdir \"$T/BBS/IN\" || exit 99\n"
                "mount -t tmpfs -o size=%dk tmpfs \"$T/BBS/IN\" || exit 99\n"
                "cp -a \"$T/stage/.\" \"$T/BBS/IN/\" || exit 98\n"
                "dd if=/dev/zero of=\"$T/BBS/IN/.filler\" bs=4096 2>/dev/null\n"
                "truncate -s -%d \"$T/BBS/IN/.filler\"\n",
                kib, spare_pages * 4096);
  return text;
}

// Runs jorlu and keeps what the inbound directory held afterwards in $T/after.
constexpr const char* kRunAndKeep =
    "cd \"$T/BBS\" && \"$JORLU\" > \"$T/out\" 2> \"$T/err\"\n"
    "echo $? > \"$T/status\"\n"
    "rm -f \"$T/BBS/IN/.filler\" \"$T/BBS/IN/.keep/\"*\n"
    "mkdir \"$T/after\" && cp -a \"$T/BBS/IN/.\" \"$T/after/\"\n";

TEST(Faults, FullDiskWhileTheMoveBatchIsWritten) {
  BbsTree bbs;
  bbs.tree().mkdir("FILES/AREA");
  bbs.configure("N", {{"ABCDEFGH", bbs.area("AREA")}});
  bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
  bbs.announce("ONE.ZIP", std::string(10000, 'x'));
  // The ticket is linked a second time, so deleting it frees no page: the one
  // spare page goes to jotemp and the batch finds the disk full.
  std::string script = full_inbound_script(256, 1);
  script += "mkdir \"$T/BBS/IN/.keep\" && ln \"$T/BBS/IN/A.TIC\" \"$T/BBS/IN/.keep/A.TIC\"\n";
  script += kRunAndKeep;
  RunResult r = run_in_private_mounts(bbs, script);
  if (skipped_for_mounts(r)) GTEST_SKIP() << "no private mounts here: " << r.err;
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(bbs.tree().read("status"), "1\n");
  std::string out = mask_clock(bbs.tree().read("out"));
  EXPECT_EQ(out,
            banner_bytes() +
                crlf_lines({"File: ONE.ZIP", "Area: ABCDEFGH", "Moving to " + bbs.area("AREA")}) +
                kTrapBytes);
  // The cause, on standard error, names the batch and the ticket in hand,
  // which not even its own room is left for: that is said, not hidden.
  const std::string err = bbs.tree().read("err");
  EXPECT_NE(err.find("jorlu: cannot write (the disk took fewer bytes than were written) to C:"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("\\JOTEMP.BAT (" + bbs.inbound() +
                     "/jotemp.bat): No space left on device; the run ended in the trap; ticket "
                     "A.TIC could not be put back (its bytes could not be written again (No space "
                     "left on device)): its file waits in the inbound without it"),
            std::string::npos)
      << err;
  EXPECT_NE(
      err.find(
          "jorlu: while moving the file of ticket A.TIC: Disk full (failure 61, from the host's "
          "write)"),
      std::string::npos)
      << err;
  EXPECT_NE(err.find("; ended in the trap; "), std::string::npos) << err;
  EXPECT_EQ(bbs.tree().read("after/ONE.ZIP"), std::string(10000, 'x'));
  EXPECT_TRUE(bbs.tree().exists("after/jotemp.bat"));  // what reached it: nothing
  EXPECT_EQ(bbs.tree().read("after/jotemp.bat"), "");
  EXPECT_EQ(bbs.tree().list("FILES/AREA"), std::vector<std::string>{});
}

TEST(Faults, FullDiskBeforeTheListIsWritten) {
  BbsTree bbs;
  bbs.tree().mkdir("FILES/AREA");
  bbs.configure("N", {{"ABCDEFGH", bbs.area("AREA")}});
  bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
  bbs.announce("ONE.ZIP", "one");
  RunResult r = run_in_private_mounts(bbs, full_inbound_script(256, 0) + kRunAndKeep);
  if (skipped_for_mounts(r)) GTEST_SKIP() << "no private mounts here: " << r.err;
  ASSERT_EQ(r.exit_status, 0) << r.err;
  std::string out = mask_clock(bbs.tree().read("out"));
  // The interpreter cannot fill the list: the run ends in the trap, or finds
  // no ticket to handle; either way the ticket and its file stay untouched.
  bool trap = out.ends_with(kTrapBytes);
  bool clean = out.ends_with(closing_bytes());
  EXPECT_TRUE(trap || clean) << out;
  EXPECT_EQ(bbs.tree().read("after/A.TIC").substr(0, 13), "Area ABCDEFGH");
  EXPECT_EQ(bbs.tree().read("after/ONE.ZIP"), "one");
  EXPECT_EQ(bbs.tree().list("FILES/AREA"), std::vector<std::string>{});
}

TEST(Faults, FullAreaMidCopyKeepsTheInboundFileAndLeavesNoPartialFile) {
  BbsTree bbs;
  bbs.tree().mkdir("FILES/SMALL");
  bbs.tree().mkdir("FILES/BIG");
  bbs.configure("N", {{"SMALLARE", bbs.area("SMALL")}, {"BIGAREA1", bbs.area("BIG")}});
  bbs.ticket("A.TIC", "Area SMALLARE", "File HUGE.ZIP");
  bbs.ticket("B.TIC", "Area BIGAREA1", "File FITS.ZIP");
  std::string huge(200 * 1024, 'h');
  bbs.announce("HUGE.ZIP", huge);
  bbs.announce("FITS.ZIP", "fits");
  std::string script =
      "mount -t tmpfs -o size=64k,mode=0755 tmpfs \"$T/FILES/SMALL\" || exit 99\n"
      "cd \"$T/BBS\" && \"$JORLU\" > \"$T/out\" 2> \"$T/err\"\n"
      "mkdir \"$T/small-after\" && cp -a \"$T/FILES/SMALL/.\" \"$T/small-after/\"\n";
  RunResult r = run_in_private_mounts(bbs, script);
  if (skipped_for_mounts(r)) GTEST_SKIP() << "no private mounts here: " << r.err;
  ASSERT_EQ(r.exit_status, 0) << r.err;
  std::string out = mask_clock(bbs.tree().read("out"));
  EXPECT_EQ(out, banner_bytes() +
                     crlf_lines({"File: HUGE.ZIP", "Area: SMALLARE",
                                 "Moving to " + bbs.area("SMALL"), "", "File: FITS.ZIP",
                                 "Area: BIGAREA1", "Moving to " + bbs.area("BIG"), ""}) +
                     closing_bytes());
  EXPECT_NE(bbs.tree().read("err"), "");  // the copy's error reached the screen
  // The ticket, taken for the move, is put back beside its file.
  EXPECT_EQ(bbs.tree().list("BBS/IN"), (std::vector<std::string>{"A.TIC", "HUGE.ZIP"}));
  EXPECT_EQ(bbs.tree().read("BBS/IN/HUGE.ZIP"), huge);
  EXPECT_EQ(bbs.tree().list("small-after"), std::vector<std::string>{});
  EXPECT_EQ(bbs.tree().read("FILES/BIG/FITS.ZIP"), "fits");
}

TEST(Faults, ReadOnlyInboundDirectoryEndsInTheTrapTouchingNothing) {
  BbsTree bbs;
  bbs.tree().mkdir("FILES/AREA");
  bbs.configure("N", {{"ABCDEFGH", bbs.area("AREA")}});
  bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
  bbs.announce("ONE.ZIP", "one");
  std::string script =
      "mount --bind \"$T/BBS/IN\" \"$T/BBS/IN\" && "
      "mount -o remount,bind,ro \"$T/BBS/IN\" || exit 99\n"
      "cd \"$T/BBS\" && \"$JORLU\" > \"$T/out\" 2> \"$T/err\"\n";
  RunResult r = run_in_private_mounts(bbs, script);
  if (skipped_for_mounts(r)) GTEST_SKIP() << "no private mounts here: " << r.err;
  ASSERT_EQ(r.exit_status, 1) << r.err;
  std::string out = mask_clock(bbs.tree().read("out"));
  EXPECT_EQ(out.substr(out.size() - std::string(kTrapBytes).size()), kTrapBytes) << out;
  EXPECT_EQ(bbs.tree().list("BBS/IN"), (std::vector<std::string>{"A.TIC", "ONE.ZIP"}));
  EXPECT_EQ(bbs.tree().list("FILES/AREA"), std::vector<std::string>{});
}

TEST(Faults, InterpreterThatCannotBeStartedEndsInTheTrap) {
  BbsTree bbs;
  bbs.configure("N", {{"ABCDEFGH", bbs.area("AREA")}});
  bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
  bbs.announce("ONE.ZIP", "one");
  std::string not_executable = bbs.tree().write("shell.com", "#!/bin/sh\n");
  chmod(not_executable.c_str(), 0644);
  for (const std::string& comspec :
       {not_executable, bbs.tree().at("missing.com"), std::string("Q:\\COMMAND.COM")}) {
    RunResult r = bbs.run("", {{"COMSPEC", comspec}});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(mask_clock(r.out), banner_bytes() + kTrapBytes) << comspec;
    EXPECT_EQ(bbs.tree().list("BBS/IN"), (std::vector<std::string>{"A.TIC", "ONE.ZIP"}));
  }
}

TEST(Faults, DestinationsThatCannotTakeTheFileKeepIt) {
  BbsTree bbs;
  bbs.tree().write("FILES/ISAFILE", "already here");
  bbs.tree().mkdir("FILES/AREA");
  bbs.configure("N", {{"NODRIVE1", "Q:\\FILES\\AREA"},
                      {"ISAFILE1", bbs.area("ISAFILE")},
                      {"READONLY", bbs.area("AREA")}});
  bbs.ticket("A.TIC", "Area NODRIVE1", "File ONE.ZIP");
  bbs.ticket("B.TIC", "Area ISAFILE1", "File TWO.ZIP");
  bbs.ticket("C.TIC", "Area READONLY", "File THREE.ZIP");
  bbs.announce("ONE.ZIP", "one");
  bbs.announce("TWO.ZIP", "two");
  std::string three = bbs.announce("THREE.ZIP", "three");
  chmod(three.c_str(), 0444);
  RunResult r = bbs.run();
  EXPECT_EQ(r.exit_status, 3);
  EXPECT_EQ(mask_clock(r.out).substr(mask_clock(r.out).size() - closing_bytes().size()),
            closing_bytes());
  EXPECT_EQ(bbs.tree().read("BBS/IN/ONE.ZIP"), "one");
  EXPECT_EQ(bbs.tree().read("BBS/IN/TWO.ZIP"), "two");
  // A destination on no drive, or that names a file, gets no batch: the
  // tickets wait with their files, and the file there is untouched.
  EXPECT_TRUE(bbs.tree().exists("BBS/IN/A.TIC"));
  EXPECT_TRUE(bbs.tree().exists("BBS/IN/B.TIC"));
  EXPECT_EQ(bbs.tree().read("FILES/ISAFILE"), "already here");
  // A read-only announced file is copied; its deletion is refused, so it stays.
  EXPECT_EQ(bbs.tree().read("FILES/AREA/THREE.ZIP"), "three");
  EXPECT_EQ(bbs.tree().read("BBS/IN/THREE.ZIP"), "three");
}

TEST(Faults, FiveThousandTicketsInOrderWithFlatMemory) {
  auto run_with = [](int tickets) {
    BbsTree bbs;
    bbs.tree().mkdir("FILES/AREA");
    bbs.configure("N", {{"ABCDEFGH", bbs.area("AREA")}});
    for (int i = 0; i < tickets; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "T%06d", i);
      bbs.ticket(std::string(name) + ".TIC", "Area ABCDEFGH", std::string("File ") + name + ".ZIP");
      bbs.announce(std::string(name) + ".ZIP", name);
    }
    RunResult r = bbs.run();
    EXPECT_EQ(bbs.tree().list("BBS/IN"), std::vector<std::string>{});
    EXPECT_EQ(bbs.tree().list("FILES/AREA").size(), static_cast<std::size_t>(tickets));
    // In order: each File line follows the one before in the list's order.
    std::size_t at = 0;
    for (int i = 0; i < tickets; ++i) {
      char line[32];
      std::snprintf(line, sizeof line, "File: T%06d.ZIP\r\n", i);
      std::size_t found = r.out.find(line, at);
      EXPECT_NE(found, std::string::npos) << line;
      if (found == std::string::npos) break;
      at = found;
    }
    EXPECT_NE(r.out.find(closing_bytes()), std::string::npos);
    return r.max_rss_kb;
  };
  long small = run_with(50);
  long large = run_with(5000);
#ifndef JORLU_SANITIZED
  // Nothing grows with the number of tickets: a few hundred KiB of slack for
  // the allocator's own bookkeeping.
  EXPECT_LE(large, small + small / 4 + 512) << small << " KiB at 50, " << large << " at 5000";
#else
  std::printf("peak memory (instrumented build): %ld KiB at 50, %ld KiB at 5000\n", small, large);
#endif
}

}  // namespace
}  // namespace jorlu::test
