// The report of --check as a script reads it: six fields per ticket whatever
// the ticket holds, explanations apart from them, the summary and the exit
// status last; and what jorlu.cfg can never work with, read from real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/check/check_config_faults.h"
#include "app/check/check_report.h"
#include "tests/support/launch_place.h"
#include "tests/support/linux_system.h"
#include "tests/support/temp_tree.h"

namespace jorlu::test {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(CheckReport, EveryTicketIsOneLineOfSixFieldsInTheRunsOrder) {
  TempTree tree;
  LaunchPlace launch(tree.path());
  LinuxSystem system;
  RunRecord record;
  record.inbound_host = "/bbs/in";
  TicketRecord& moved = record.add_ticket("A.TIC");
  moved.reading = TicketReadingKind::kByKeyword;
  moved.read_from = "by keyword (Area on line 1, File on line 4)";
  moved.tag = "GAMES";
  moved.file = "GAMES1.ZIP";
  moved.area_found = true;
  moved.area_line = "GAMES";
  moved.destination = "D:\\GAMES";
  moved.destination_host = "/bbs/games";
  moved.stated_crc = 0x1234ABCD;
  moved.outcome = TicketOutcome::kMoved;
  // A tab and a line feed in what a ticket gave must not add a field or a line.
  TicketRecord& waiting = record.add_ticket("B.TIC");
  waiting.tag = "TAB\tBED";
  waiting.file = "LF\nFILE.ZIP";
  waiting.outcome = TicketOutcome::kWaiting;
  waiting.reason = "its file has not arrived";
  TicketRecord& orphan = record.add_ticket("C.TIC");
  orphan.tag = "NOWHERE";
  orphan.file = "X.ZIP";
  orphan.outcome = TicketOutcome::kOrphanKept;
  record.listed_beyond = {"D.TIC"};

  const std::vector<std::string> lines =
      lines_of(check_report(system, record, {"line 5: tag \" GAMES\" has a blank before it"},
                            {"the inbound is locked by process 7: a run would wait for it"}));
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[0], "jorlu.cfg: line 5: tag \" GAMES\" has a blank before it");
  EXPECT_EQ(lines[1], "jorlu --check: the inbound is locked by process 7: a run would wait for it");
  std::vector<CheckLine> tickets;
  for (const std::string& line : lines)
    if (std::optional<CheckLine> ticket = read_check_line(line)) tickets.push_back(*ticket);
  ASSERT_EQ(tickets.size(), 4u);
  EXPECT_EQ(tickets[0].ticket, "A.TIC");
  EXPECT_EQ(tickets[0].outcome, "moved");
  EXPECT_EQ(tickets[0].destination, "/bbs/games");
  EXPECT_EQ(tickets[0].reason, "");
  EXPECT_EQ(tickets[1].tag, "TAB\\x09BED");
  EXPECT_EQ(tickets[1].file, "LF\\x0aFILE.ZIP");
  EXPECT_EQ(tickets[1].outcome, "waiting");
  EXPECT_EQ(tickets[1].reason, "its file has not arrived");
  EXPECT_EQ(tickets[2].outcome, "orphan kept");
  EXPECT_EQ(tickets[2].destination, "");
  EXPECT_EQ(tickets[3].ticket, "D.TIC");
  EXPECT_EQ(tickets[3].outcome, "not reached");
  // The explanations of a ticket follow its line, each after a tab.
  EXPECT_EQ(lines[3], "\tread by keyword (Area on line 1, File on line 4)");
  EXPECT_EQ(lines[4], "\tthe area line \"GAMES\" is the tag; its directory is D:\\GAMES");
  EXPECT_EQ(lines[5], "\tthe ticket states CRC 1234ABCD");
  EXPECT_NE(lines[lines.size() - 2].find(" found 4, taken 2, moved 1,"), std::string::npos)
      << lines[lines.size() - 2];
  EXPECT_EQ(lines.back(), "exit status 3");  // a ticket waits
}

TEST(CheckConfigFaults, WhatNoRunCanUseIsNamedByItsLine) {
  TempTree tree;
  const std::string root = std::filesystem::canonical(tree.path()).string();
  tree.mkdir("in");
  tree.mkdir("games");
  // Line 4 a tag with a blank before it, line 6 one with a blank after it and
  // a destination that is no directory, line 8 an area line alone at the end.
  const std::string cfg = root + "\r\n" + root + "/in\r\nN\r\n GAMES\r\n" + root +
                          "/games\r\nFILES \r\n" + root + "/nowhere\r\nLAST\r\n";
  tree.write("jorlu.cfg", cfg);
  LaunchPlace launch(root);
  LinuxSystem system;
  const std::vector<std::string> faults = config_faults(system);
  ASSERT_EQ(faults.size(), 4u) << testing::PrintToString(faults);
  EXPECT_EQ(faults[0].rfind("line 4: tag \" GAMES\" has a blank before it", 0), 0u) << faults[0];
  EXPECT_EQ(faults[1].rfind("line 6: tag \"FILES \" has a blank after it", 0), 0u) << faults[1];
  EXPECT_EQ(faults[2].rfind("line 7: destination", 0), 0u) << faults[2];
  EXPECT_NE(faults[2].find("is not an existing directory"), std::string::npos);
  EXPECT_EQ(faults[3].rfind("line 8: area line \"LAST\" without a destination", 0), 0u)
      << faults[3];
  // The directory the run starts in is current again.
  EXPECT_EQ(std::filesystem::current_path().string(), root);
}

TEST(CheckConfigFaults, AHeaderOrAHomeARunCannotGetPastIsTheOnlyFault) {
  TempTree tree;
  const std::string root = std::filesystem::canonical(tree.path()).string();
  tree.mkdir("in");
  const std::pair<std::string, std::string> cases[] = {
      {"", "jorlu.cfg in the directory the run starts in is not there"},
      {root + "\n" + root + "/in\nN\n", "jorlu.cfg in the directory the run starts in has 1 line"},
      {root + "/nohome\r\n" + root + "/in\r\nN\r\n", "line 1: the home directory"},
      {root + "\r\n" + root + "/in\r\nN\r\n", "no area table after the header"},
  };
  for (const auto& [cfg, start] : cases) {
    std::filesystem::remove(root + "/jorlu.cfg");
    if (!cfg.empty()) tree.write("jorlu.cfg", cfg);
    LaunchPlace launch(root);
    LinuxSystem system;
    const std::vector<std::string> faults = config_faults(system);
    ASSERT_EQ(faults.size(), 1u) << cfg << testing::PrintToString(faults);
    EXPECT_EQ(faults[0].rfind(start, 0), 0u) << faults[0];
  }
}

}  // namespace
}  // namespace jorlu::test
