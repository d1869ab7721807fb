// Tickets as their writers lay them out, through the real jorlu and
// command.com: the classic layout read by position, every other read by its
// keywords, whatever the line ends; a ticket without an Area or a File line
// left waiting with its file; the mends of the classic tag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/bbs_tree.h"

namespace jorlu::test {
namespace {

std::string ticket_block(const std::string& file, const std::string& area,
                         const std::string& outcome) {
  return crlf_lines({"File: " + file, "Area: " + area, outcome, ""});
}

// Lines joined with `end` after each.
std::string joined(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

const std::vector<std::string> kCreatedBy = {"Created by a ticker, written by its author",
                                             "File fsxinfo.zip",
                                             "Area fsx_info",
                                             "Areadesc Weekly Infopacks",
                                             "Desc Weekly infopack",
                                             "From 21:1/100",
                                             "To All, 21:1/2",
                                             "Size 15"};

const std::vector<std::string> kClassic = {"Area FSX_INFO", "Origin 21:1/100", "From 21:1/100",
                                           "File fsxinfo.zip", "Desc Weekly infopack"};

// Each ticket announces fsxinfo.zip; its tag finds the area line, the file
// moves into the area and the ticket is gone, with the screen as for any
// move.
TEST(TicketLayouts, EachLayoutMovesItsFileIntoItsArea) {
  const struct {
    const char* what;
    std::string ticket;
    const char* area_line;  // the table's, for the FSX area
  } cases[] = {
      {"Created by first, CR LF", joined(kCreatedBy, "\r\n"), "FSX_INFO"},
      {"Created by first, LF alone", joined(kCreatedBy, "\n"), "FSX_INFO"},
      {"Created by first, CR alone", joined(kCreatedBy, "\r"), "FSX_INFO"},
      {"classic, LF alone", joined(kClassic, "\n"), "FSX_INFO"},
      {"classic, the last line without its end",
       joined(kClassic, "\r\n") + "Path 21:1/100 1766456400", "FSX_INFO"},
      {"To before File, on line 5",
       joined({"Area FSX_INFO", "Origin 21:1/100", "From 21:1/100", "To All, 21:1/2",
               "File fsxinfo.zip", "Desc Weekly infopack"},
              "\r\n"),
       "FSX_INFO"},
      {"Areadesc on line 2",
       joined({"Area FSX_INFO", "Areadesc Weekly Infopacks", "Origin 21:1/100", "From 21:1/100",
               "File fsxinfo.zip"},
              "\r\n"),
       "FSX_INFO"},
      {"three lines", joined({"Area FSX_INFO", "Origin 21:1/100", "File fsxinfo.zip"}, "\r\n"),
       "FSX_INFO"},
      {"lower-case keywords, classic",
       joined({"area fsx_info", "origin 21:1/100", "from 21:1/100", "file fsxinfo.zip"}, "\r\n"),
       "FSX_INFO"},
      {"lower-case keywords",
       joined({"created by someone", "file fsxinfo.zip", "area fsx_info", "size 15"}, "\n"),
       "FSX_INFO"},
      {"a tab between keyword and value",
       joined({"Created by someone", "File\tfsxinfo.zip", "Area\t\tfsx_info\t", "Desc\tx"}, "\r\n"),
       "FSX_INFO"},
      {"a tab between keyword and value, classic",
       joined({"Area\tFSX_INFO", "Origin\t21:1/100", "From\t21:1/100", "File\tfsxinfo.zip"},
              "\r\n"),
       "FSX_INFO"},
      {"a tag of 12 characters",
       joined({"Created by someone", "File fsxinfo.zip", "Area FSX_INFOPACK", "Desc x"}, "\n"),
       "FSX_INFOPACK"},
      {"a tag of 12 characters, classic",
       joined({"Area FSX_INFOPACK", "Origin 1", "From 1", "File fsxinfo.zip"}, "\r\n"),
       "fsx_infopack"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BbsTree bbs;
    bbs.tree().mkdir("FILES/FSX");
    bbs.tree().mkdir("FILES/OTHER");
    bbs.configure("Y", {{"OTHER", bbs.area("OTHER")}, {c.area_line, bbs.area("FSX")}});
    bbs.tree().write("BBS/IN/FSX.TIC", c.ticket);
    bbs.announce("fsxinfo.zip", "weekly infopack");
    RunResult r = bbs.run();
    EXPECT_EQ(r.exit_status, 0) << r.err;
    std::string area = c.area_line;
    for (char& ch : area) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(mask_clock(r.out),
              banner_bytes() + ticket_block("FSXINFO.ZIP", area, "Moving to " + bbs.area("FSX")) +
                  closing_bytes());
    EXPECT_EQ(without_summary(r.err), "");
    EXPECT_EQ(summary_of(r.err), summary_counts(1, 1, 1, 0, 0, 0, 0, 0, 0) + "; completed");
    EXPECT_EQ(bbs.tree().list("BBS/IN"), std::vector<std::string>{});
    EXPECT_EQ(bbs.tree().read("FILES/FSX/fsxinfo.zip"), "weekly infopack");
  }
}

// A ticket that names no area or no file is not taken: ticket and file stay
// as they are, the screen shows nothing of it, standard error names it, and
// the run goes on with the next ticket and ends with exit status 3. Mended,
// it moves on the next run.
TEST(TicketLayouts, ATicketWithoutAreaOrFileWaitsWithItsFile) {
  const struct {
    const char* what;
    std::string ticket;
    const char* why;
  } cases[] = {
      {"no Area line",
       joined({"Created by someone", "File fsxinfo.zip", "Areadesc Weekly Infopacks"}, "\n"),
       "it has no Area line; ticket and file stay in the inbound"},
      {"no File line",
       joined({"Area FSX_INFO", "Origin 21:1/100", "From 21:1/100", "Desc x"}, "\r\n"),
       "it has no File line; the ticket stays in the inbound"},
      {"a fourth line without its keyword",
       joined({"Area FSX_INFO", "Origin 21:1/100", "From 21:1/100", "fsxinfo.zip"}, "\r\n"),
       "it has no File line; the ticket stays in the inbound"},
      {"an Area line without a value",
       joined({"Created by someone", "Area", "File fsxinfo.zip"}, "\r\n"),
       "it has no value on its Area line (line 2); ticket and file stay in the inbound"},
      {"neither", joined({"Created by someone", "Desc x"}, "\r\n"),
       "it has no Area line and no File line; the ticket stays in the inbound"},
      {"an empty ticket", "",
       "it has no Area line and no File line; the ticket stays in the inbound"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BbsTree bbs;
    bbs.tree().mkdir("FILES/FSX");
    bbs.configure("Y", {{"FSX_INFO", bbs.area("FSX")}});
    bbs.tree().write("BBS/IN/A.TIC", c.ticket);
    bbs.announce("fsxinfo.zip", "weekly infopack");
    bbs.ticket("B.TIC", "Area FSX_INFO", "File other.zip");
    bbs.announce("other.zip", "other");
    RunResult r = bbs.run();
    EXPECT_EQ(r.exit_status, 3);
    EXPECT_EQ(mask_clock(r.out),
              banner_bytes() +
                  ticket_block("OTHER.ZIP", "FSX_INFO", "Moving to " + bbs.area("FSX")) +
                  closing_bytes());
    EXPECT_EQ(without_summary(r.err), "jorlu: waiting: ticket A.TIC: " + std::string(c.why) + "\n");
    EXPECT_EQ(summary_of(r.err),
              summary_counts(2, 1, 1, 0, 0, 0, 0, 1, 0) + "; went its course, work left undone");
    EXPECT_EQ(bbs.tree().list("BBS/IN"), (std::vector<std::string>{"A.TIC", "fsxinfo.zip"}));
    EXPECT_EQ(bbs.tree().read("BBS/IN/A.TIC"), c.ticket);
    EXPECT_EQ(bbs.tree().read("BBS/IN/fsxinfo.zip"), "weekly infopack");
    EXPECT_EQ(bbs.tree().list("FILES/FSX"), std::vector<std::string>{"other.zip"});

    bbs.tree().write("BBS/IN/A.TIC", joined(kCreatedBy, "\n"));
    r = bbs.run();
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(bbs.tree().list("BBS/IN"), std::vector<std::string>{});
    EXPECT_EQ(bbs.tree().read("FILES/FSX/fsxinfo.zip"), "weekly infopack");
  }
}

// The classic tag, mended: a cut tag never names another area, and a tag
// that by position finds no area is tried as the Area value. Where the
// positional tag finds an area, nothing changes.
TEST(TicketLayouts, ClassicTagMends) {
  const struct {
    const char* what;
    const char* line1;
    std::vector<std::pair<std::string, std::string>> table;  // tag, area below FILES
    const char* orphan_switch;
    const char* area_shown;
    const char* moved_to;  // the area below FILES, or "" for an orphan kept
  } cases[] = {
      {"another network's NODEDIFF is no NODEDIFF",
       "Area AGORA_NODEDIFF",
       {{"NODEDIFF", "NODEDIFF"}},
       "N",
       "NODEDIFF",
       ""},
      {"Area GAMES finds GAMES",
       "Area GAMES",
       {{"NODEDIFF", "NODEDIFF"}, {"GAMES", "GAMES"}},
       "Y",
       "GAMES",
       "GAMES"},
      {"a trailing blank",
       "Area NODEDIFF ",
       {{"NODEDIFF", "NODEDIFF"}, {"GAMES", "GAMES"}},
       "Y",
       "NODEDIFF",
       "NODEDIFF"},
      {"ea GAMES as before",
       "Area GAMES",
       {{"ea GAMES", "GAMES"}, {"GAMES", "NODEDIFF"}},
       "Y",
       "EA GAMES",
       "GAMES"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BbsTree bbs;
    std::vector<std::pair<std::string, std::string>> table;
    for (const auto& [tag, area] : c.table) {
      if (!bbs.tree().exists("FILES/" + area)) bbs.tree().mkdir("FILES/" + area);
      table.emplace_back(tag, bbs.area(area));
    }
    bbs.configure(c.orphan_switch, table);
    // A file of the announced name already in every area stays there, but
    // in the area the ticket names.
    for (const auto& [tag, area] : c.table) bbs.tree().write("FILES/" + area + "/DIFF.A23", "old");
    bbs.ticket("N.TIC", c.line1, "File DIFF.A23");
    bbs.announce("DIFF.A23", "new");
    RunResult r = bbs.run();
    EXPECT_EQ(r.exit_status, 0);
    const std::string moved_to = c.moved_to;
    EXPECT_EQ(mask_clock(r.out),
              banner_bytes() +
                  ticket_block("DIFF.A23", c.area_shown,
                               moved_to.empty() ? std::string("Orphan File Not Deleted...")
                                                : "Moving to " + bbs.area(moved_to)) +
                  closing_bytes());
    EXPECT_FALSE(bbs.tree().exists("BBS/IN/N.TIC"));
    EXPECT_EQ(bbs.tree().exists("BBS/IN/DIFF.A23"), moved_to.empty());
    for (const auto& [tag, area] : c.table)
      EXPECT_EQ(bbs.tree().read("FILES/" + area + "/DIFF.A23"), area == moved_to ? "new" : "old")
          << area;
  }
}

}  // namespace
}  // namespace jorlu::test
