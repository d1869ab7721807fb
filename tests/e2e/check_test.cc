// jorlu --check through the real executable: what it says a run would do,
// that it leaves the tree exactly as it was, and that a real run afterwards
// does what it said (ends in the trap or completes).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>
#include <functional>
#include <map>

#include "tests/e2e/bbs_tree.h"

namespace jorlu::test {
namespace {

namespace fs = std::filesystem;

// Every entry below `root`: its kind, its bytes (files) and its modification
// time to the nanosecond, directories included (an entry made and removed
// again changes its directory's time).
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> entries;
  auto add = [&](const fs::path& path) {
    // lstat describes a symbolic link itself, not what it points to.
    struct stat info;
    ::lstat(path.c_str(), &info);
    std::string state = std::to_string(info.st_mode) + " " + std::to_string(info.st_mtim.tv_sec) +
                        "." + std::to_string(info.st_mtim.tv_nsec);
    // Only regular files have their bytes recorded; a directory or a link is compared by mode and
    // time alone.
    if (S_ISREG(info.st_mode)) state += " " + read_host_file(path);
    entries[fs::relative(path, root).string()] = state;
  };
  // The iterator does not yield the root itself, so it is added by hand, under the key ".". An
  // entry made and removed directly below the root shows only in the root's own time.
  add(root);
  for (const auto& entry : fs::recursive_directory_iterator(root)) add(entry.path());
  return entries;
}

// Runs the program with --check on the tree as it stands. The environment changes are the ones the
// real run gets later, so both work under the same conditions.
RunResult check(const BbsTree& bbs, std::map<std::string, std::optional<std::string>> env = {}) {
  RunOptions options = bbs.run_options("", std::move(env));
  options.args = {"--check"};
  return run_program(jorlu_path(), options);
}

bool ends_with(const std::string& text, const std::string& end) {
  // The size is compared first, because the subtraction would wrap around for a text shorter than
  // the ending.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// An expected line with its "@" standing for the tree's path.
std::string in_tree(std::string line, const BbsTree& bbs) {
  for (std::size_t at = line.find('@'); at != std::string::npos; at = line.find('@', at))
    line.replace(at, 1, bbs.tree().path());
  return line;
}

// Matched as a whole line, so it does not match the report of a run that leaves tickets waiting:
// that line goes on with ", leaving 1 ticket waiting in the inbound".
constexpr const char* kCompletes = "Outcome: a run would complete";

// One tree and what must come of it. The lines are looked for one by one and in no particular
// order, so a case names only those that matter to it.
struct Case {
  const char* what;
  std::function<void(BbsTree&)> setup;
  // Expected from the check and from the real run alike: 0 for a run that completes, 3 for one
  // that completes with tickets left waiting, 1 for one that ends in the trap.
  int status;
  std::vector<std::string> lines;  // each a whole line of the report, "@" the tree
  std::map<std::string, std::optional<std::string>> env = {};
};

TEST(Check, SaysWhatARunWouldDoAndTouchesNothing) {
  const Case cases[] = {
      {"a ticket that moves, an Area GAMES ticket against the tag GAMES",
       [](BbsTree& bbs) {
         bbs.tree().mkdir("FILES/GAMES");
         bbs.tree().mkdir("FILES/NODEDIFF");
         bbs.configure("N", {{"NODEDIFF", bbs.area("NODEDIFF")}, {"GAMES", bbs.area("GAMES")}});
         bbs.ticket("N1.TIC", "Area NODEDIFF", "File nodediff.a01");
         bbs.announce("nodediff.a01");
         bbs.ticket("G1.TIC", "Area GAMES", "File GAMES1.ZIP");
         bbs.announce("GAMES1.ZIP");
       },
       0,
       {"G1.TIC", "  read by position (lines 1 and 4)",
        "  line 1, tag: \"ea GAMES\", then its Area value \"GAMES\"",
        "  line 4, file: \"GAMES1.ZIP\"",
        "  area: line 6, \"GAMES\", is the tag, as the Area value; the tag by position, \"ea "
        "GAMES\", is in no area line",
        "  run: moves \"GAMES1.ZIP\" to \"@/FILES/GAMES\", an existing directory; the file is "
        "there",
        "  area: line 4, \"NODEDIFF\", is the tag", kCompletes}},
      {"a ticket by keyword, and one without an Area line",
       [](BbsTree& bbs) {
         bbs.tree().mkdir("FILES/FSX");
         bbs.configure("N", {{"FSX_INFO", bbs.area("FSX")}});
         bbs.tree().write("BBS/IN/A.TIC",
                          "Created by a ticker\nFile fsxinfo.zip\nArea fsx_info\n"
                          "Areadesc Weekly Infopacks\nFrom 21:1/100\n");
         bbs.announce("fsxinfo.zip");
         // There is no Area line at all, so this ticket waits. That alone makes the status 3,
         // although A.TIC is delivered.
         bbs.tree().write("BBS/IN/B.TIC", "Created by a ticker\nFile other.zip\n");
         bbs.announce("other.zip");
       },
       3,
       {"A.TIC", "  read by keyword (Area on line 3, File on line 2)",
        "  line 3, tag: \"fsx_info\"", "  line 2, file: \"fsxinfo.zip\"",
        "  area: line 4, \"FSX_INFO\", is the tag",
        "  run: moves \"fsxinfo.zip\" to \"@/FILES/FSX\", an existing directory; the file is "
        "there",
        "B.TIC", "  read by keyword (Area on no line, File on line 2)",
        "  run: waiting: it has no Area line; the ticket stays in the inbound, and so does any "
        "file it announces",
        "Outcome: a run would complete, leaving 1 ticket waiting in the inbound"}},
      {"an orphan with the switch on",
       [](BbsTree& bbs) {
         // The table holds only NODEDIFF, so the tag SDSGAMES makes the ticket an orphan, and the
         // switch "Y" has its file deleted.
         bbs.configure("Y", {{"NODEDIFF", bbs.area("NODEDIFF")}});
         bbs.ticket("O.TIC", "Area SDSGAMES", "File ORPHAN.ZIP");
         bbs.announce("ORPHAN.ZIP");
       },
       0,
       {"  line 3, orphan switch: \"Y\", on: orphans are deleted",
        "  run: orphan deleted (Orphan File Deleted!)", kCompletes}},
      {"an orphan with the switch on whose file is not there",
       [](BbsTree& bbs) {
         bbs.configure("y", {{"NODEDIFF", bbs.area("NODEDIFF")}});
         // ORPHAN.ZIP is not put in the inbound, so deleting it fails and ends the run. P.TIC
         // comes later in the order and must be reported as not reached.
         bbs.ticket("O.TIC", "Area SDSGAMES", "File ORPHAN.ZIP");
         bbs.ticket("P.TIC", "Area SDSGAMES", "File OTHER.ZIP");
       },
       1,
       {"  run: ends in the trap after Orphan File Deleted!: no file \"ORPHAN.ZIP\" in the inbound "
        "to delete (failure 53, File not found)",
        "P.TIC: not reached, the run ends at O.TIC"}},
      {"an orphan with the switch off, a yes that reads off",
       [](BbsTree& bbs) {
         // Only the whole value counts: "Y" and "y" in the cases above switch deletion on, while
         // "yes" reads as off and the orphan is kept.
         bbs.configure("yes", {{"NODEDIFF", bbs.area("NODEDIFF")}});
         bbs.ticket("O.TIC", "Area SDSGAMES", "File ORPHAN.ZIP");
       },
       0,
       {"  line 3, orphan switch: \"yes\", off: orphans stay in the inbound", kCompletes}},
      {"a ticket of two lines, and one after it",
       [](BbsTree& bbs) {
         bbs.configure("N", {{"NODEDIFF", bbs.area("NODEDIFF")}});
         bbs.tree().write("BBS/IN/A.TIC", crlf_lines({"Area NODEDIFF", "Origin 2:292/854"}));
         bbs.ticket("B.TIC", "Area NODEDIFF", "File N.ZIP");
       },
       3,
       {"A.TIC", "  read by keyword (Area on line 1, File on no line)",
        "  line 1, tag: \"NODEDIFF\"",
        "  run: waiting: it has no File line; the ticket stays in the inbound, and so does any "
        "file it announces",
        "B.TIC", "  line 4, file: \"N.ZIP\"",
        "Outcome: a run would complete, leaving 1 ticket waiting in the inbound"}},
      {"a ticket whose lines end in LF alone",
       [](BbsTree& bbs) {
         bbs.configure("N", {{"NODEDIFF", bbs.area("NODEDIFF")}});
         // A ticket may end its lines in LF alone and is still read by position. This is the
         // counterpart of the next case, where the same line ends in jorlu.cfg end the run.
         bbs.tree().write("BBS/IN/A.TIC", "Area NODEDIFF\nOrigin 1\nFrom 1\nFile N.ZIP\n");
       },
       0,
       {"  read by position (lines 1 and 4)", "  line 1, tag: \"NODEDIFF\"",
        "  line 4, file: \"N.ZIP\"", "  area: line 4, \"NODEDIFF\", is the tag", kCompletes}},
      {"jorlu.cfg with LF line ends",
       [](BbsTree& bbs) {
         // Written directly to get LF line ends. Only CR or CR LF ends a line of this file, so the
         // three lines read as one and the run fails before it looks at a ticket.
         bbs.tree().write("BBS/jorlu.cfg", bbs.home() + "\n" + bbs.inbound() + "\nN\n");
         bbs.ticket("A.TIC", "Area NODEDIFF", "File N.ZIP");
       },
       1,
       {"Outcome: a run would end in the trap at once: jorlu.cfg has 1 line(s), a run reads 3 "
        "(failure 62, Input past end of file); its lines end in LF alone, and a run takes only "
        "CR or CR LF as a line end, so it reads as one line"}},
      {"no jorlu.cfg", [](BbsTree&) {}, 1, {"  missing: a run needs it for its header"}},
      {"tags padded with blanks, an over-long tag",
       [](BbsTree& bbs) {
         bbs.configure("N", {{" GAMES", bbs.area("GAMES")},
                             {"SDS ", bbs.area("GAMES")},
                             {"PDF_FIDONEWS", bbs.area("GAMES")}});
         bbs.tree().mkdir("FILES/GAMES");
         bbs.ticket("F.TIC", "Area PDF_FIDONEWS", "File FNEWS.TXT");
       },
       0,
       {"  line 4: tag \" GAMES\" has a blank before it: it never matches, a ticket's tag has its "
        "leading blanks removed",
        "  line 6: tag \"SDS \" has a blank after it: it matches only a ticket whose line 1 ends "
        "in that blank",
        "  line 1, tag: \"PDF_FIDONEWS\"", "  area: line 8, \"PDF_FIDONEWS\", is the tag",
        kCompletes}},
      {"a destination that is not a directory",
       [](BbsTree& bbs) {
         // FILES/NODEDIFF is not created here, unlike in the cases where the file arrives. A copy
         // that does not deliver is not a trap, so the run still completes with status 0.
         bbs.configure("N", {{"NODEDIFF", bbs.area("NODEDIFF")}});
         bbs.ticket("N.TIC", "Area NODEDIFF", "File N.ZIP");
         bbs.announce("N.ZIP");
       },
       0,
       {"  run: moves \"N.ZIP\" to \"@/FILES/NODEDIFF\"; that is not an existing directory, so the "
        "copy does not deliver and the file stays in the inbound",
        "  line 5: destination \"@/FILES/NODEDIFF\" is not an existing directory: a copy there "
        "does not deliver, the file stays in the "
        "inbound",
        kCompletes}},
      {"an empty last line, a tag that is not in the table",
       [](BbsTree& bbs) {
         bbs.tree().mkdir("FILES/NODEDIFF");
         bbs.write_config({bbs.home(), bbs.inbound(), "N", "NODEDIFF", bbs.area("NODEDIFF"), ""});
         bbs.ticket("A.TIC", "Area NODEDIFF", "File N.ZIP");
         bbs.ticket("B.TIC", "Area SDSGAMES", "File S.ZIP");
       },
       1,
       {"  line 6: the last line is empty; read as an area line without a destination after it, "
        "so every ticket whose tag is not found before it ends the run",
        "  area: line 4, \"NODEDIFF\", is the tag",
        "  run: ends in the trap: the lookup of \"SDSGAMES\" reaches the end of jorlu.cfg within "
        "a pair (line 6 has no destination after it) (failure 62, Input past end of file); the "
        "ticket is deleted first, its file stays"}},
      {"an orphan deletion that the name rules refuse, and a ticket after it",
       [](BbsTree& bbs) {
         bbs.configure("Y", {{"NODEDIFF", bbs.area("NODEDIFF")}});
         // The name has 15 characters and no dot, so the 8.3 rules would shorten it to the name of
         // another file. The deletion is refused although the file is there, and B.TIC is not
         // reached.
         bbs.ticket("A.TIC", "Area SDSGAMES", "File LONGFILENAMEZIP");
         bbs.announce("LONGFILENAMEZIP");
         bbs.ticket("B.TIC", "Area SDSGAMES", "File B.ZIP");
       },
       1,
       {"  run: ends in the trap while resolving the orphan \"LONGFILENAMEZIP\": failure 64, Bad "
        "file name: delete a name the 8.3 rules would shorten (so naming another file) "
        "LONGFILENAMEZIP",
        "B.TIC: not reached, the run ends at A.TIC"}},
      {"a device name announced, moved or deleted as an orphan",
       [](BbsTree& bbs) {
         bbs.tree().mkdir("FILES/NODEDIFF");
         bbs.configure("Y", {{"NODEDIFF", bbs.area("NODEDIFF")}});
         // A device name stays one with an extension after it, so "nul.zip" names NUL. The file
         // exists on the host under that very name, yet the move ends the run.
         bbs.ticket("A.TIC", "Area NODEDIFF", "File nul.zip");
         bbs.announce("nul.zip");
         bbs.ticket("B.TIC", "Area SDSGAMES", "File Clock$.txt ");
       },
       1,
       {"  run: ends in the trap: the file name \"nul.zip\" is the DOS device NUL's name, which "
        "names no file (failure 64, Bad file name); the file stays in the inbound",
        "B.TIC: not reached, the run ends at A.TIC"}},
      {"a file named as the move batch, an orphan after a move",
       [](BbsTree& bbs) {
         bbs.tree().mkdir("FILES/NODEDIFF");
         bbs.configure("Y", {{"NODEDIFF", bbs.area("NODEDIFF")}});
         bbs.ticket("A.TIC", "Area NODEDIFF", "File N.ZIP");
         bbs.announce("N.ZIP");
         // A.TIC goes first, and its move uses a batch of this same name in the inbound. By the
         // time the orphan is to be deleted, the announced JOTEMP.BAT is gone, so the deletion
         // fails with failure 53.
         bbs.ticket("B.TIC", "Area SDSGAMES", "File JOTEMP.BAT");
         bbs.announce("JOTEMP.BAT");
       },
       1,
       {"  run: ends in the trap after Orphan File Deleted!: no file \"JOTEMP.BAT\" in the inbound "
        "to delete (failure 53, File not found)"}},
      {"a read-only file moved",
       [](BbsTree& bbs) {
         // The file is made read-only after it is put in the inbound. It can be copied but not
         // deleted, so it ends up in both places, and the run still completes.
         bbs.tree().mkdir("FILES/NODEDIFF");
         bbs.configure("N", {{"NODEDIFF", bbs.area("NODEDIFF")}});
         bbs.ticket("A.TIC", "Area NODEDIFF", "File RO.ZIP");
         ::chmod(bbs.announce("RO.ZIP").c_str(), 0444);
       },
       0,
       {"  run: moves \"RO.ZIP\" to \"@/FILES/NODEDIFF\", an existing directory; the file is "
        "there, but read-only: it is copied and the deletion refuses it, so it also stays in the "
        "inbound"}},
      {"an inbound too deep for the move batch",
       [](BbsTree& bbs) {
         bbs.tree().mkdir("FILES/NODEDIFF");
         std::string base = bbs.tree().path() + "/";
         // Fills the last directory name with as many "i" as bring the host path to 116
         // characters, wherever the tree lies: a base of 40 characters gets 76 of them. The base
         // must be shorter than 116, or the count wraps around.
         std::string inbound = base + std::string(118 - 2 - base.size(), 'i');
         ::rename(bbs.inbound().c_str(), inbound.c_str());
         // The configuration has to be written with the new path, since the inbound has just been
         // renamed.
         bbs.write_config({bbs.home(), inbound, "N", "NODEDIFF", bbs.area("NODEDIFF")});
         // The path is cut back to the part below the tree's root, which is what write takes.
         bbs.tree().write(inbound.substr(base.size()) + "/A.TIC",
                          crlf_lines({"Area NODEDIFF", "O", "F", "File A.ZIP"}));
       },
       1,
       {"Outcome: a run would end in the trap before the tickets: the inbound directory's DOS "
        "path leaves no room for the move batch JOTEMP.BAT (failure 64, Bad file name)"}},
      {"a destination with a blank",
       [](BbsTree& bbs) {
         // The directory exists, so the blank in its name is the only reason why the copy does not
         // deliver. The file stays in the inbound and the status is 0.
         bbs.tree().mkdir("FILES/MY AREA");
         bbs.configure("N", {{"NODEDIFF", bbs.area("MY AREA")}});
         bbs.ticket("A.TIC", "Area NODEDIFF", "File A.ZIP");
         bbs.announce("A.ZIP");
       },
       0,
       {"  line 5: destination \"@/FILES/MY AREA\" holds a blank: the move batch's copy line "
        "splits it, so a copy there does not deliver, the file stays in the inbound",
        "  run: moves \"A.ZIP\" to \"@/FILES/MY AREA\"; a blank in the inbound or the "
        "destination directory splits the batch's copy line, so the copy does not deliver and "
        "the file stays in the inbound"}},
      {"two spellings of one name, announced twice",
       [](BbsTree& bbs) {
         bbs.tree().mkdir("FILES/NODEDIFF");
         bbs.configure("N", {{"NODEDIFF", bbs.area("NODEDIFF")}});
         bbs.ticket("A.TIC", "Area NODEDIFF", "File GAMES1.ZIP");
         // Both files are there, which needs a host file system that tells the spellings apart.
         // A.TIC moves GAMES1.ZIP, and B.TIC must still find games1.zip, its own spelling, and not
         // be reported as having no file.
         bbs.ticket("B.TIC", "Area NODEDIFF", "File games1.zip");
         bbs.announce("GAMES1.ZIP");
         bbs.announce("games1.zip");
       },
       0,
       {"B.TIC",
        "  run: moves \"games1.zip\" to \"@/FILES/NODEDIFF\", an existing directory; the "
        "file is there"}},
      {"a home directory that is not there",
       [](BbsTree& bbs) {
         bbs.tree().write("BBS/jorlu.cfg",
                          crlf_lines({bbs.tree().at("HOME"), bbs.inbound(), "N", "X", "Y"}));
         bbs.ticket("A.TIC", "Area SDSGAMES", "File A.ZIP");
       },
       1,
       {"  run: ends in the trap: the home directory \"@/HOME\" (line 1) cannot be made current "
        "(failure 76, Path not found); the ticket is deleted first, its file stays"}},
      {"two tickets announcing one orphan, the switch on",
       [](BbsTree& bbs) {
         bbs.configure("Y", {{"NODEDIFF", bbs.area("NODEDIFF")}});
         bbs.ticket("A.TIC", "Area SDSGAMES", "File TWICE.ZIP");
         // The spelling differs, but there is only one file. A.TIC deletes TWICE.ZIP, so nothing
         // is left for B.TIC to delete and the run ends there.
         bbs.ticket("B.TIC", "Area SDSGAMES", "File twice.zip");
         bbs.announce("TWICE.ZIP");
       },
       1,
       {"  run: ends in the trap after Orphan File Deleted!: no file \"twice.zip\" in the inbound "
        "to delete (failure 53, File not found)"}},
      {"files named as the list file and the move batch",
       [](BbsTree& bbs) {
         bbs.tree().mkdir("FILES/NODEDIFF");
         bbs.configure("N", {{"NODEDIFF", bbs.area("NODEDIFF")}});
         // No file of this name is announced: the listing itself writes jotemp, and the move takes
         // that away. N.ZIP is still delivered, because the loss shows only after the tickets,
         // when the list file is to be deleted.
         bbs.ticket("A.TIC", "Area NODEDIFF", "File jotemp");
         bbs.ticket("B.TIC", "Area NODEDIFF", "File N.ZIP");
         bbs.announce("N.ZIP");
       },
       1,
       {"  run: moves \"jotemp\" to \"@/FILES/NODEDIFF\"; the file is named as the list file, "
        "which the listing wrote over it and which is moved in its place",
        "  run: moves \"N.ZIP\" to \"@/FILES/NODEDIFF\", an existing directory; the file is "
        "there",
        "Outcome: a run would end in the trap after the tickets: the list file jotemp was moved "
        "away by a ticket, so deleting it fails (failure 53, File not found)"}},
      {"a file named as the move batch",
       [](BbsTree& bbs) {
         bbs.tree().mkdir("FILES/NODEDIFF");
         bbs.configure("N", {{"NODEDIFF", bbs.area("NODEDIFF")}});
         // The batch moves itself to the destination, so it is no longer in the inbound when it is
         // to be deleted. Unlike the moved list file, this ends the run at the ticket.
         bbs.ticket("A.TIC", "Area NODEDIFF", "File JOTEMP.BAT");
       },
       1,
       {"  run: moves \"JOTEMP.BAT\" to \"@/FILES/NODEDIFF\"; the file is named as the move "
        "batch, which is written over it and moved in its place; deleting the batch then fails "
        "(failure 53, File not found)"}},
      {"no tickets",
       [](BbsTree& bbs) {
         // An inbound without tickets is no failure: the report counts 0 and the run completes.
         bbs.configure("N", {{"NODEDIFF", bbs.area("NODEDIFF")}});
       },
       0,
       {"Tickets: 0, in the order a run takes them", kCompletes}},
      {"COMSPEC naming no interpreter",
       [](BbsTree& bbs) {
         // The table and the ticket are in order, so the COMSPEC given at the end of this case is
         // the only cause of the trap. It comes before the tickets, since listing them already
         // needs the interpreter.
         bbs.configure("N", {{"NODEDIFF", bbs.area("NODEDIFF")}});
         bbs.ticket("A.TIC", "Area NODEDIFF", "File A.ZIP");
       },
       1,
       {"Outcome: a run would end in the trap before the tickets: COMSPEC names "
        "\"C:\\NOWHERE\\COMMAND.COM\", no program there, so the interpreter cannot list the "
        "tickets (failure 5, Illegal function call)"},
       {{"COMSPEC", "C:\\NOWHERE\\COMMAND.COM"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new tree for each case, so that nothing a run moved or deleted reaches the next one.
    BbsTree bbs;
    c.setup(bbs);
    // Taken after the setup and before the check, so a difference later can only come from the
    // check.
    auto before = snapshot(bbs.tree().path());
    RunResult r = check(bbs, c.env);
    EXPECT_EQ(r.exit_status, c.status) << r.out;
    // The report goes to standard output even when it predicts a trap.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(snapshot(bbs.tree().path()), before);
    // With a line end in front, the first line of the report can also be found as "\n" + line +
    // "\n". Only whole lines match that way, not a part of a longer one.
    std::string report = "\n" + r.out;
    for (const std::string& line : c.lines)
      EXPECT_NE(report.find("\n" + in_tree(line, bbs) + "\n"), std::string::npos) << line << "\n"
                                                                                  << r.out;
    // A real run on the same tree does what the check said.
    RunResult run = bbs.run("", c.env);
    // The real run comes last because it changes the tree. Status 3 expects the closing bytes as
    // status 0 does: a run that leaves tickets waiting still completes.
    EXPECT_TRUE(ends_with(run.out, c.status == 1 ? kTrapBytes : closing_bytes())) << run.out;
    EXPECT_EQ(run.exit_status, c.status);
  }
}

// The whole report, in the order a run takes the tickets: by the name
// upper-cased (a.tic before B.TIC, which the bytes would put first), only
// valid 8.3 names, only ordinary files.
TEST(Check, ReportsTicketsInTheOrderOfTheRunsListing) {
  BbsTree bbs;
  bbs.tree().mkdir("FILES/NODEDIFF");
  bbs.configure("N", {{"NODEDIFF", bbs.area("NODEDIFF")}});
  bbs.ticket("B.TIC", "Area NODEDIFF", "File B.ZIP");
  bbs.announce("B.ZIP");
  // Its tag is not in the table and the switch is "N", so the orphan is kept and the status stays
  // 0.
  bbs.ticket("a.tic", "Area SDSGAMES", "File A.ZIP");
  // The name before the dot has ten characters, more than 8.3 allows, so the ticket must not be
  // listed.
  bbs.ticket("LONGTICKET.TIC", "Area NODEDIFF", "File L.ZIP");
  // A directory with a ticket's name must not be listed either. That leaves two of the four
  // entries, as "Tickets: 2" below says.
  bbs.tree().mkdir("BBS/IN/D.TIC");
  auto before = snapshot(bbs.tree().path());
  RunResult r = check(bbs);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(snapshot(bbs.tree().path()), before);
  // Unlike the cases above, this is the complete report: an added, missing or reordered line makes
  // the comparison fail.
  std::vector<std::string> lines = {
      "jorlu.cfg in the launch directory @/BBS",
      "  line 1, home directory: \"@/BBS\"",
      "  line 2, inbound directory: \"@/BBS/IN\"",
      "  line 3, orphan switch: \"N\", off: orphans stay in the inbound",
      "  area table: lines 4 to 5 of @/BBS/jorlu.cfg",
      "Never works in jorlu.cfg:",
      "  nothing found",
      "Tickets: 2, in the order a run takes them",
      "a.tic",
      "  read by position (lines 1 and 4)",
      "  line 1, tag: \"SDSGAMES\"",
      "  line 4, file: \"A.ZIP\"",
      "  area: no area line is the tag; a run shows the last one, \"NODEDIFF\"",
      "  run: orphan kept (Orphan File Not Deleted...), the file stays in the inbound",
      "B.TIC",
      "  read by position (lines 1 and 4)",
      "  line 1, tag: \"NODEDIFF\"",
      "  line 4, file: \"B.ZIP\"",
      "  area: line 4, \"NODEDIFF\", is the tag",
      "  run: moves \"B.ZIP\" to \"@/FILES/NODEDIFF\", an existing directory; the file is there",
      kCompletes};
  std::string expected;
  for (const std::string& line : lines) expected += in_tree(line, bbs) + "\n";
  EXPECT_EQ(r.out, expected);
}

}  // namespace
}  // namespace jorlu::test
