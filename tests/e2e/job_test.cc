// The real jorlu and command.com on real BBS trees, standard output redirected:
// the whole output byte for byte (date and time masked) and the files left.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sys/dos/drive_state.h"
#include "tests/e2e/bbs_tree.h"

namespace jorlu::test {
namespace {

// Builds a fresh BBS tree with a configuration, tickets and announced files, runs the real jorlu
// on it and checks what was printed and which files are left. A ticket that is handled gives one
// block: file, area, outcome and an empty line. The expectations fix the order of work: the
// inbound tickets are listed into jotemp, then one ticket at a time is read, deleted, looked up,
// reported and acted on. A run that completes removes jotemp and prints the closing lines, while
// one that ends in the trap after listing leaves jotemp behind, so the inbound listing tells how
// far a run came.
std::string ticket_block(const std::string& file, const std::string& area,
                         const std::string& outcome) {
  return crlf_lines({"File: " + file, "Area: " + area, outcome, ""});
}

TEST(Job, MovesEveryTicketsFileIntoItsArea) {
  BbsTree bbs;
  bbs.tree().mkdir("FILES/NODELIST");
  bbs.tree().mkdir("FILES/NEWS");
  bbs.configure("N", {{"NODEDIFF", bbs.area("NODELIST")}, {"FidoNews", bbs.area("NEWS")}});
  // Tickets are created in the order C, a, B with mixed case, while the blocks are expected as a,
  // B, C. Plain byte order would give B, C, a, so this pins an order that ignores case.
  bbs.ticket("C.TIC", "Area NODEDIFF", "File NODEDIFF.Z23");
  bbs.ticket("a.tic", "Area FIDONEWS", "File FNEWS412.ZIP");
  bbs.ticket("B.TIC", "Area fidonews", "File fnews413.zip");
  bbs.announce("NODEDIFF.Z23", "nodelist bytes");
  bbs.announce("FNEWS412.ZIP", "news 412");
  bbs.announce("fnews413.zip", "news 413");

  RunResult r = bbs.run();
  EXPECT_EQ(r.exit_status, 0);
  // Names are printed in upper case whatever the ticket holds: fnews413.zip is reported as
  // FNEWS413.ZIP, though the moved file keeps its own spelling in the area, as the reads below
  // show.
  EXPECT_EQ(mask_clock(r.out),
            banner_bytes() +
                ticket_block("FNEWS412.ZIP", "FIDONEWS", "Moving to " + bbs.area("NEWS")) +
                ticket_block("FNEWS413.ZIP", "FIDONEWS", "Moving to " + bbs.area("NEWS")) +
                ticket_block("NODEDIFF.Z23", "NODEDIFF", "Moving to " + bbs.area("NODELIST")) +
                closing_bytes());
  EXPECT_EQ(without_summary(r.err), "");
  EXPECT_EQ(bbs.tree().list("BBS/IN"), std::vector<std::string>{});
  EXPECT_EQ(bbs.tree().read("FILES/NEWS/FNEWS412.ZIP"), "news 412");
  EXPECT_EQ(bbs.tree().read("FILES/NEWS/fnews413.zip"), "news 413");
  EXPECT_EQ(bbs.tree().read("FILES/NODELIST/NODEDIFF.Z23"), "nodelist bytes");
}

TEST(Job, NothingToDo) {
  BbsTree bbs;
  bbs.configure("N", {{"NODEDIFF", bbs.area("NODELIST")}});
  RunResult r = bbs.run();
  EXPECT_EQ(mask_clock(r.out), banner_bytes() + "No TIC's to Process...\r\n" + closing_bytes());
  // The empty listing also shows that jotemp is removed when it named no tickets.
  EXPECT_EQ(bbs.tree().list("BBS/IN"), std::vector<std::string>{});
}

TEST(Job, OrphanSwitchWords) {
  // Only the single letter Y, in either case, turns deletion on. The word is neither trimmed nor
  // cut to its first letter, so "yes", " y" and "y " all keep the file.
  const std::pair<const char*, bool> cases[] = {{"Y", true},  {"y", true}, {"yes", false},
                                                {"N", false}, {"", false}, {" y", false},
                                                {"y ", false}};
  for (const auto& [word, deleted] : cases) {
    BbsTree bbs;
    bbs.configure(word, {{"NODEDIFF", bbs.area("NODELIST")}});
    bbs.ticket("ORPHAN.TIC", "Area SDSGAMES", "File doompak.zip");
    bbs.announce("doompak.zip");
    RunResult r = bbs.run();
    // An orphan's block names NODEDIFF, the one configured area, and not the ticket's own
    // SDSGAMES.
    EXPECT_EQ(mask_clock(r.out),
              banner_bytes() +
                  ticket_block("DOOMPAK.ZIP", "NODEDIFF",
                               deleted ? "Orphan File Deleted!" : "Orphan File Not Deleted...") +
                  closing_bytes())
        << word;
    EXPECT_EQ(bbs.tree().exists("BBS/IN/doompak.zip"), !deleted) << word;
    // The ticket goes in both settings; the switch decides only about the announced file.
    EXPECT_FALSE(bbs.tree().exists("BBS/IN/ORPHAN.TIC")) << word;
  }
}

// A ticket whose file has not arrived is not taken, orphan or not: it waits
// for its file, and the run goes on.
TEST(Job, TicketWhoseFileIsMissingWaitsForIt) {
  BbsTree bbs;
  bbs.configure("Y", {{"NODEDIFF", bbs.area("NODELIST")}});
  bbs.ticket("ORPHAN.TIC", "Area SDSGAMES", "File MISSING.ZIP");
  RunResult r = bbs.run();
  EXPECT_EQ(r.exit_status, 3);
  EXPECT_EQ(mask_clock(r.out), banner_bytes() + closing_bytes());
  EXPECT_EQ(bbs.tree().list("BBS/IN"), std::vector<std::string>{"ORPHAN.TIC"});
  EXPECT_NE(
      without_summary(r.err).find("waiting: ticket ORPHAN.TIC: its file is not in the inbound"),
      std::string::npos)
      << r.err;
  // Once the file is there, the next run takes the ticket.
  bbs.announce("MISSING.ZIP");
  r = bbs.run();
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(bbs.tree().list("BBS/IN"), std::vector<std::string>{});
}

TEST(Job, ReductionsOfAreaAndFileLines) {
  struct Case {
    const char* area_line;
    const char* configured;
    const char* file_line;
    const char* file;
    bool found;
  } cases[] = {
      {"Area ABCDEFGH", "abcdefgh", "File NAME.ZIP", "NAME.ZIP", true},
      // An Area value longer than 8 characters is the tag, not its last 8.
      {"Area ABCDEFGHIJ", "CDEFGHIJ", "File   NAME.ZIP", "NAME.ZIP", false},
      {"Area ABCDEFGHIJ", "abcdefghij", "File   NAME.ZIP", "NAME.ZIP", true},
      // The positional tag first, then the Area value.
      {"Area GAMES", "GAMES", "File NAME.ZIP", "NAME.ZIP", true},
      {"Area GAMES", "ea GAMES", "File NAME.ZIP", "NAME.ZIP", true},
      {"Area    GAMES", "GAMES", "File NAME.ZIP", "NAME.ZIP", true},
      {"Area SDS", "AREA SDS", "File NAME.ZIP", "NAME.ZIP", true},
      {"Area ABCDEFGH ", "BCDEFGH ", "File NAME.ZIP ", "NAME.ZIP ", true},
  };
  for (const auto& c : cases) {
    BbsTree bbs;
    bbs.tree().mkdir("FILES/AREA");
    bbs.configure("N", {{c.configured, bbs.area("AREA")}});
    bbs.ticket("ONE.TIC", c.area_line, c.file_line);
    bbs.announce("NAME.ZIP", "payload");
    RunResult r = bbs.run();
    std::string area = c.configured;
    for (char& ch : area) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(mask_clock(r.out),
              banner_bytes() +
                  ticket_block(c.file, area,
                               c.found ? "Moving to " + bbs.area("AREA")
                                       : std::string("Orphan File Not Deleted...")) +
                  closing_bytes())
        << c.area_line;
    EXPECT_EQ(bbs.tree().exists("FILES/AREA/NAME.ZIP"), c.found) << c.area_line;
  }
}

// A ticket of three lines is read by its keywords, one whose lines end in LF
// alone by position: each moves, and the run goes on after it.
TEST(Job, ShortAndLfOnlyTicketsAreRead) {
  BbsTree bbs;
  bbs.tree().mkdir("FILES/AREA");
  bbs.configure("N", {{"ABCDEFGH", bbs.area("AREA")}});
  bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
  bbs.announce("ONE.ZIP");
  bbs.tree().write("BBS/IN/B.TIC", "Area ABCDEFGH\r\nOrigin 1:2/3\r\nFile TWO.ZIP\r\n");
  bbs.ticket("C.TIC", "Area ABCDEFGH", "File THREE.ZIP");
  bbs.announce("TWO.ZIP");
  bbs.announce("THREE.ZIP");
  RunResult r = bbs.run();
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(mask_clock(r.out),
            banner_bytes() + ticket_block("ONE.ZIP", "ABCDEFGH", "Moving to " + bbs.area("AREA")) +
                ticket_block("TWO.ZIP", "ABCDEFGH", "Moving to " + bbs.area("AREA")) +
                ticket_block("THREE.ZIP", "ABCDEFGH", "Moving to " + bbs.area("AREA")) +
                closing_bytes());
  EXPECT_EQ(bbs.tree().list("BBS/IN"), std::vector<std::string>{});
  EXPECT_EQ(bbs.tree().list("FILES/AREA"),
            (std::vector<std::string>{"ONE.ZIP", "THREE.ZIP", "TWO.ZIP"}));

  bbs.tree().write("BBS/IN/B.TIC", "Area ABCDEFGH\nOrigin 1:2/3\nFrom 1:2/3\nFile FOUR.ZIP\n");
  bbs.announce("FOUR.ZIP", "four");
  r = bbs.run();
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(mask_clock(r.out),
            banner_bytes() + ticket_block("FOUR.ZIP", "ABCDEFGH", "Moving to " + bbs.area("AREA")) +
                closing_bytes());
  EXPECT_EQ(bbs.tree().list("BBS/IN"), std::vector<std::string>{});
  EXPECT_EQ(bbs.tree().read("FILES/AREA/FOUR.ZIP"), "four");
}

TEST(Job, FailuresOfTheSetupEndInTheTrap) {
  {  // no jorlu.cfg where jorlu is started
    BbsTree bbs;
    RunResult r = bbs.run();
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(mask_clock(r.out), banner_bytes() + kTrapBytes);
  }
  {  // the inbound directory is missing
    BbsTree bbs;
    bbs.write_config({bbs.home(), bbs.tree().at("NOWHERE"), "N", "A", "B"});
    RunResult r = bbs.run();
    EXPECT_EQ(mask_clock(r.out), banner_bytes() + kTrapBytes);
  }
  {  // no jorlu.cfg in the home directory: the lookup comes before the
     // ticket's deletion, so ticket and file stay
    BbsTree bbs;
    bbs.tree().mkdir("ELSEWHERE");
    bbs.write_config({bbs.tree().at("ELSEWHERE"), bbs.inbound(), "N", "A", "B"});
    bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
    bbs.announce("ONE.ZIP");
    RunResult r = bbs.run();
    EXPECT_EQ(mask_clock(r.out), banner_bytes() + kTrapBytes);
    EXPECT_EQ(bbs.tree().list("BBS/IN"), (std::vector<std::string>{"A.TIC", "ONE.ZIP", "jotemp"}));
  }
  {  // an LF-only configuration is one line: a short header
    BbsTree bbs;
    bbs.tree().write("BBS/jorlu.cfg", bbs.home() + "\n" + bbs.inbound() + "\nN\n");
    RunResult r = bbs.run();
    EXPECT_EQ(mask_clock(r.out), banner_bytes() + kTrapBytes);
  }
}

// The configuration is read twice: home, inbound directory and orphan word come from the copy
// where jorlu is started, the area table from the copy in the home directory. Both copies
// configure ABCDEFGH, so the area that receives ONE.ZIP tells which table was used.
TEST(Job, HeaderFromTheLaunchDirectoryTableFromTheHomeDirectory) {
  BbsTree bbs;
  bbs.tree().mkdir("FILES/RIGHT");
  bbs.tree().mkdir("FILES/WRONG");
  bbs.tree().mkdir("LAUNCH");
  bbs.tree().write("LAUNCH/jorlu.cfg",
                   crlf_lines({bbs.home(), bbs.inbound(), "N", "ABCDEFGH", bbs.area("WRONG")}));
  // The home copy's first three lines are skipped, whatever they hold.
  bbs.write_config({"ignored", "ignored", "ignored", "ABCDEFGH", bbs.area("RIGHT")});
  bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
  bbs.announce("ONE.ZIP", "one");
  RunResult r = bbs.run(bbs.tree().at("LAUNCH"));
  EXPECT_EQ(mask_clock(r.out),
            banner_bytes() + ticket_block("ONE.ZIP", "ABCDEFGH", "Moving to " + bbs.area("RIGHT")) +
                closing_bytes());
  EXPECT_EQ(bbs.tree().read("FILES/RIGHT/ONE.ZIP"), "one");
}

// DOSDRIVES maps D: to the tree, and DOS paths are matched to host names regardless of case:
// D:\AREAS\GAMES leads to areas/Games. The second entry names the same directory with a trailing
// backslash, which is printed as configured and must not change where the file arrives.
TEST(Job, DosDriveSetupWithMixedCaseAndLongHostNames) {
  BbsTree bbs;
  bbs.tree().mkdir("areas/Games");
  bbs.write_config({"D:\\BBS", "D:\\BBS\\IN", "N", "GAMESDOS", "D:\\AREAS\\GAMES", "LONGNAME",
                    "D:\\AREAS\\GAMES\\"});
  bbs.ticket("G1.TIC", "Area GAMESDOS", "File GAMES1.ZIP");
  bbs.ticket("G2.TIC", "Area LONGNAME", "File A-Long-Host-Name.zip");
  bbs.announce("games1.zip", "game one");
  bbs.announce("A-Long-Host-Name.zip", "long one");
  RunResult r = bbs.run("", {{"DOSDRIVES", "D:=" + bbs.tree().path()}});
  EXPECT_EQ(mask_clock(r.out),
            banner_bytes() + ticket_block("GAMES1.ZIP", "GAMESDOS", "Moving to D:\\AREAS\\GAMES") +
                ticket_block("A-LONG-HOST-NAME.ZIP", "LONGNAME", "Moving to D:\\AREAS\\GAMES\\") +
                closing_bytes());
  EXPECT_EQ(without_summary(r.err), "");
  EXPECT_EQ(bbs.tree().list("BBS/IN"), std::vector<std::string>{});
  // The files keep their host spelling on arrival, long name included, although tickets and blocks
  // spell them differently.
  EXPECT_EQ(bbs.tree().list("areas/Games"),
            (std::vector<std::string>{"A-Long-Host-Name.zip", "games1.zip"}));
  EXPECT_EQ(bbs.tree().read("areas/Games/games1.zip"), "game one");
}

// D: maps a symlink to the tree, as /srv/bbs often leads to /data/bbs: the
// run starts in the directory the link leads to, and D: is current there.
TEST(Job, DosDriveRootReachedThroughASymlink) {
  BbsTree bbs;
  bbs.tree().mkdir("FILES/AREA");
  ASSERT_EQ(::symlink(bbs.tree().path().c_str(), bbs.tree().at("srv").c_str()), 0);
  // These paths carry no drive letter, so they resolve only if D: is the current drive when the
  // run starts.
  bbs.write_config({"\\BBS", "\\BBS\\IN", "N", "ABCDEFGH", "\\FILES\\AREA"});
  bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
  bbs.announce("ONE.ZIP", "one");
  RunResult r = bbs.run("", {{"DOSDRIVES", "D:=" + bbs.tree().at("srv")}});
  EXPECT_EQ(mask_clock(r.out), banner_bytes() +
                                   ticket_block("ONE.ZIP", "ABCDEFGH", "Moving to \\FILES\\AREA") +
                                   closing_bytes());
  EXPECT_EQ(without_summary(r.err), "");
  EXPECT_EQ(bbs.tree().list("BBS/IN"), std::vector<std::string>{});
  EXPECT_EQ(bbs.tree().read("FILES/AREA/ONE.ZIP"), "one");
}

// A destination that is a drive alone is that drive's current directory:
// E:\\SUB here, handed down by the parent that starts the run. The file is
// copied there, and it is there that the batch looks before it deletes the
// inbound file.
TEST(Job, DestinationThatIsADriveAloneIsItsCurrentDirectory) {
  BbsTree bbs;
  bbs.tree().mkdir("CD/SUB");
  bbs.write_config({"D:\\BBS", "D:\\BBS\\IN", "N", "DRIVEONE", "E:"});
  bbs.ticket("A.TIC", "Area DRIVEONE", "File ONE.ZIP");
  bbs.announce("ONE.ZIP", "one");
  DriveTable drives;
  // Drives are indexed by letter from A, so C is 2, D is 3 and E is 4. A current directory is
  // given as path parts below the drive's root, here BBS on D: and SUB on E:.
  drives.drives['C' - 'A'].root = "/";
  drives.drives['D' - 'A'].root = bbs.tree().path();
  drives.drives['D' - 'A'].set_current({"BBS"});
  drives.drives['E' - 'A'].root = bbs.tree().at("CD");
  drives.drives['E' - 'A'].set_current({"SUB"});
  drives.current = 'D';
  // DOSDRIVES repeats the roots of D: and E: from the table; the current directories travel only
  // in JORLU_DOSSTATE.
  RunResult r =
      bbs.run("", {{"DOSDRIVES", "D:=" + bbs.tree().path() + ";E:=" + bbs.tree().at("CD")},
                   {"JORLU_DOSSTATE", encode_drive_state(drives)}});
  EXPECT_EQ(mask_clock(r.out),
            banner_bytes() + ticket_block("ONE.ZIP", "DRIVEONE", "Moving to E:") + closing_bytes());
  EXPECT_EQ(without_summary(r.err), "");
  EXPECT_EQ(bbs.tree().list("BBS/IN"), std::vector<std::string>{});
  EXPECT_EQ(bbs.tree().read("CD/SUB/ONE.ZIP"), "one");
  // This would be the root of E:, where the file would land if the current directory were dropped.
  EXPECT_FALSE(bbs.tree().exists("CD/ONE.ZIP"));
}

// An area whose directory is missing or is a file gets no batch: ticket and
// file wait, and nothing is made where the directory should be.
TEST(Job, AreaWithoutItsDirectoryGetsNoBatch) {
  BbsTree bbs;
  bbs.tree().write("FILES/ISAFILE", "already here");
  bbs.configure("N", {{"MISSING1", bbs.area("NOSUCH")}, {"ISAFILE1", bbs.area("ISAFILE")}});
  bbs.ticket("A.TIC", "Area MISSING1", "File ONE.ZIP");
  bbs.ticket("B.TIC", "Area ISAFILE1", "File TWO.ZIP");
  bbs.announce("ONE.ZIP", "one");
  bbs.announce("TWO.ZIP", "two");
  RunResult r = bbs.run();
  EXPECT_EQ(r.exit_status, 3);
  EXPECT_EQ(mask_clock(r.out), banner_bytes() + closing_bytes());
  EXPECT_EQ(bbs.tree().list("BBS/IN"),
            (std::vector<std::string>{"A.TIC", "B.TIC", "ONE.ZIP", "TWO.ZIP"}));
  EXPECT_FALSE(bbs.tree().exists("FILES/NOSUCH"));
  EXPECT_EQ(bbs.tree().read("FILES/ISAFILE"), "already here");
  std::string err = without_summary(r.err);
  EXPECT_NE(
      err.find("waiting: ticket A.TIC: its area's directory does not exist: " + bbs.area("NOSUCH")),
      std::string::npos)
      << err;
  EXPECT_NE(
      err.find("waiting: ticket B.TIC: its area's directory is a file: " + bbs.area("ISAFILE")),
      std::string::npos)
      << err;
}

// The area already holds a read-only file of the announced name: the copy
// refuses, and although that file exists the inbound file stays, since the
// copy failed.
TEST(Job, CopyRefusedOverAReadOnlyFileKeepsTheInboundFile) {
  BbsTree bbs;
  std::string there = bbs.tree().write("FILES/AREA/ONE.ZIP", "old");
  ASSERT_EQ(::chmod(there.c_str(), 0444), 0);
  bbs.configure("N", {{"ABCDEFGH", bbs.area("AREA")}});
  bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
  bbs.announce("ONE.ZIP", "new");
  RunResult r = bbs.run();
  EXPECT_EQ(mask_clock(r.out),
            banner_bytes() + ticket_block("ONE.ZIP", "ABCDEFGH", "Moving to " + bbs.area("AREA")) +
                closing_bytes());
  // The ticket, taken for the move, is put back beside its file.
  EXPECT_EQ(r.exit_status, 3);
  EXPECT_EQ(bbs.tree().list("BBS/IN"), (std::vector<std::string>{"A.TIC", "ONE.ZIP"}));
  EXPECT_EQ(bbs.tree().read("BBS/IN/ONE.ZIP"), "new");
  EXPECT_EQ(bbs.tree().list("FILES/AREA"), std::vector<std::string>{"ONE.ZIP"});
  EXPECT_EQ(bbs.tree().read("FILES/AREA/ONE.ZIP"), "old");
  EXPECT_NE(r.err.find("Access denied"), std::string::npos) << r.err;
}

// The move goes through a batch file, where a percent sign normally introduces a variable. Unless
// it is escaped there, %PATH%.ZIP would turn into the value of PATH and 50%OFF would lose
// characters.
TEST(Job, PercentInNamesAndDirectoriesArrivesAsWritten) {
  BbsTree bbs;
  bbs.tree().mkdir("FILES/50%OFF");
  bbs.configure("N", {{"SALEAREA", bbs.area("50%OFF")}});
  bbs.ticket("A.TIC", "Area SALEAREA", "File 50%OFF.ZIP");
  bbs.ticket("B.TIC", "Area SALEAREA", "File %PATH%.ZIP");
  bbs.announce("50%OFF.ZIP", "sale");
  bbs.announce("%PATH%.ZIP", "path");
  RunResult r = bbs.run();
  EXPECT_EQ(bbs.tree().list("BBS/IN"), std::vector<std::string>{}) << r.out << r.err;
  EXPECT_EQ(bbs.tree().list("FILES/50%OFF"),
            (std::vector<std::string>{"%PATH%.ZIP", "50%OFF.ZIP"}));
}

// The ticket, taken before the refusal, is put back as it was.
TEST(Job, UnsafeFileNamesEndInTheTrapAndTouchNothing) {
  const char* names[] = {"..\\x", "a>b", "*.zip", "c:x", "a b", ".hidden", "a\x1b[2Jb", "a/b", ""};
  for (const char* name : names) {
    BbsTree bbs;
    bbs.tree().mkdir("FILES/AREA");
    bbs.configure("N", {{"ABCDEFGH", bbs.area("AREA")}});
    bbs.ticket("A.TIC", "Area ABCDEFGH", std::string("File ") + name);
    bbs.announce("KEEP.ZIP", "keep");
    bbs.tree().write("BBS/x", "outside");
    RunResult r = bbs.run();
    std::string upper = name;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(mask_clock(r.out), banner_bytes() +
                                     crlf_lines({"File: " + upper, "Area: ABCDEFGH",
                                                 "Moving to " + bbs.area("AREA")}) +
                                     kTrapBytes)
        << name;
    EXPECT_EQ(bbs.tree().list("BBS/IN"), (std::vector<std::string>{"A.TIC", "KEEP.ZIP", "jotemp"}))
        << name;
    EXPECT_EQ(bbs.tree().list("FILES/AREA"), std::vector<std::string>{}) << name;
    EXPECT_EQ(bbs.tree().read("BBS/x"), "outside");
  }
}

TEST(Job, OverlongTicketLineEndsInTheTrap) {
  BbsTree bbs;
  bbs.configure("N", {{"ABCDEFGH", bbs.area("AREA")}});
  // All four lines are present, so the length of the first one alone causes the stop, and it comes
  // while reading, before the ticket is deleted.
  bbs.tree().write("BBS/IN/A.TIC", "Area " + std::string(40000, 'X') + "\r\nb\r\nc\r\nd\r\n");
  RunResult r = bbs.run();
  EXPECT_EQ(mask_clock(r.out), banner_bytes() + kTrapBytes);
  EXPECT_TRUE(bbs.tree().exists("BBS/IN/A.TIC"));
}

// A line of the list that names no readable ticket is a ticket that waits:
// the run goes its course and says so.
TEST(Job, ListLineThatNamesNoFileWaits) {
  BbsTree bbs;
  bbs.configure("N", {{"ABCDEFGH", bbs.area("AREA")}});
  bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
  // An interpreter that writes a message of its own into the list file.
  std::string fake = bbs.tree().write(
      "fake.sh",
      "#!/bin/sh\ncase \"$1\" in *dir/b*) printf 'Volume in drive C\\r\\n' > jotemp;; esac\n");
  chmod(fake.c_str(), 0755);
  RunResult r = bbs.run("", {{"COMSPEC", fake}});
  EXPECT_EQ(r.exit_status, 3);
  EXPECT_EQ(mask_clock(r.out), banner_bytes() + closing_bytes());
  EXPECT_EQ(bbs.tree().list("BBS/IN"), std::vector<std::string>{"A.TIC"});
  EXPECT_NE(r.err.find("waiting: ticket Volume in drive C: it is not in the inbound: "),
            std::string::npos)
      << r.err;
}

// Output into a pipe whose reader has gone: every write fails, and the run
// goes on (a sysop's `jorlu | head`): no file is left without its ticket, and
// the exit status says that output was lost.
TEST(Job, OutputWhoseReaderHasGoneIsIgnored) {
  BbsTree bbs;
  bbs.tree().mkdir("FILES/AREA");
  bbs.configure("N", {{"ABCDEFGH", bbs.area("AREA")}});
  for (const char* name : {"A", "B", "C"}) {
    bbs.ticket(std::string(name) + ".TIC", "Area ABCDEFGH", std::string("File ") + name + ".ZIP");
    bbs.announce(std::string(name) + ".ZIP");
  }
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  close(pipe_ends[0]);
  StandardHandles handles;
  handles.out = pipe_ends[1];
  pid_t pid = start_program(jorlu_path(), bbs.run_options(), handles);
  close(pipe_ends[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(bbs.tree().list("BBS/IN"), std::vector<std::string>{});
  EXPECT_EQ(bbs.tree().list("FILES/AREA"), (std::vector<std::string>{"A.ZIP", "B.ZIP", "C.ZIP"}));
}

TEST(Job, FewHundredTicketsStayByteExact) {
  BbsTree bbs;
  bbs.tree().mkdir("FILES/AREA");
  bbs.configure("N", {{"ABCDEFGH", bbs.area("AREA")}});
  std::string expected = banner_bytes();
  for (int i = 0; i < 300; ++i) {
    char name[16];
    // Zero padding makes name order equal to number order, F00000 to F00299, so the expected text
    // can be built in the same loop that creates the tickets. Six characters and the terminator
    // fit easily into the 16 bytes.
    std::snprintf(name, sizeof name, "F%05d", i);
    bbs.ticket(std::string(name) + ".TIC", "Area ABCDEFGH", std::string("File ") + name + ".ZIP");
    bbs.announce(std::string(name) + ".ZIP");
    expected +=
        ticket_block(std::string(name) + ".ZIP", "ABCDEFGH", "Moving to " + bbs.area("AREA"));
  }
  RunResult r = bbs.run();
  EXPECT_EQ(mask_clock(r.out), expected + closing_bytes());
  EXPECT_EQ(bbs.tree().list("BBS/IN"), std::vector<std::string>{});
  EXPECT_EQ(bbs.tree().list("FILES/AREA").size(), 300u);
}

}  // namespace
}  // namespace jorlu::test
