// What becomes of an announced file, on the in-memory system: the move batch
// handed to the interpreter, or the orphan deleted or left.
#include "dispose/dispose_ticket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_file.h"
#include "tests/support/failure_of.h"
#include "tests/support/memory_system.h"
#include "tests/support/temp_tree.h"
#include "tests/support/terminal_fake.h"

namespace jorlu {
namespace {

using test::crlf_lines;
using test::failure_of;

class Dispose : public ::testing::Test {
 protected:
  Dispose() {
    memory.disk.add_program("/COMMAND.COM");
    memory.add_file("/BBS/IN/Games1.zip", "game");
    // The batch is gone after the run: the interpreter's view of it is kept.
    memory.disk.on_run = [this](test::MemoryHost& disk, const auto&) {
      batch_seen = disk.file("/BBS/IN/jotemp.bat");
      return HostStatus{};
    };
  }
  int dispose(std::string_view area_line, std::string_view name, std::string_view orphan_switch) {
    Disposition d{area_found(area_line, "GAMES"), "C:\\FILES\\GAMES", name, "C:\\BBS\\IN",
                  orphan_switch_on(orphan_switch)};
    return failure_of([&] { dispose_ticket(memory, console, channels, d); });
  }

  // The inbound directory is current, as the job makes it.
  test::MemorySystem memory{"", "/BBS/IN"};
  test::TerminalFake terminal{false};
  Console console{terminal};
  Channels channels{memory};
  std::string batch_seen;
};

TEST_F(Dispose, AFoundAreaMovesThroughTheBatch) {
  ASSERT_EQ(dispose("games", "Games1.zip", "Y"), 0);
  EXPECT_EQ(terminal.out(), "Moving to C:\\FILES\\GAMES\r\n");
  EXPECT_EQ(batch_seen,
            crlf_lines({"@echo off", "copy C:\\BBS\\IN\\Games1.zip C:\\FILES\\GAMES >nul",
                        "if not errorlevel 1 if exist C:\\FILES\\GAMES\\Games1.zip del "
                        "C:\\BBS\\IN\\Games1.zip"}));
  ASSERT_EQ(memory.disk.runs.size(), 1u);
  EXPECT_EQ(memory.disk.runs[0].program, "/COMMAND.COM");
  EXPECT_EQ(memory.disk.runs[0].arguments,
            (std::vector<std::string>{"/COMMAND.COM", "/C command /c jotemp.bat"}));
  // The batch goes afterwards; the file itself is the interpreter's to move.
  EXPECT_EQ(memory.disk.removed, std::vector<std::string>{"/BBS/IN/jotemp.bat"});
  EXPECT_EQ(memory.file("/BBS/IN/Games1.zip"), "game");
}

TEST_F(Dispose, AnOrphanIsDeletedOnlyWhenTheSwitchIsOn) {
  const struct {
    const char* orphan_switch;
    const char* line;
    bool deleted;
  } cases[] = {
      {"Y", "Orphan File Deleted!\r\n", true},
      {"N", "Orphan File Not Deleted...\r\n", false},
      {"YES", "Orphan File Not Deleted...\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orphan_switch);
    memory.add_file("/BBS/IN/Games1.zip", "game");
    terminal.take();  // what the case before wrote
    memory.disk.removed.clear();
    ASSERT_EQ(dispose("OTHER", "games1.zip", c.orphan_switch), 0);
    EXPECT_EQ(terminal.take(), c.line);
    EXPECT_EQ(memory.exists("/BBS/IN/Games1.zip"), !c.deleted);
    EXPECT_EQ(memory.disk.removed.size(), c.deleted ? 1u : 0u);
  }
  EXPECT_EQ(memory.disk.runs.size(), 0u);
}

// A name that is no plain file name in the inbound directory ends the run
// after its line, with nothing written, started or deleted.
TEST_F(Dispose, AnUnsafeNameIsABadName) {
  for (const char* name : {"..\\Games1.zip", ".HIDDEN", "*.ZIP", "C:X"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(dispose("GAMES", name, "Y"), 64);
    EXPECT_EQ(dispose("OTHER", name, "Y"), 64);
  }
  EXPECT_EQ(memory.disk.writes, std::vector<std::string>{});
  EXPECT_EQ(memory.disk.runs.size(), 0u);
  EXPECT_EQ(memory.disk.removed, std::vector<std::string>{});
}

}  // namespace
}  // namespace jorlu
