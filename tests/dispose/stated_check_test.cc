// What the ticket states of its file reaches the move batch's copy in the
// interpreter's environment, for that batch alone: in memory, what each run
// was handed and what the program keeps after it; on the real disk, through
// the real command.com, a file that differs stays in the inbound and the
// area's older file stays as it was, and its found size and CRC are read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "dispose/copy_report_file.h"
#include "dispose/dispose_ticket.h"
#include "dispose/stated_check.h"
#include "sys/checksum/crc32.h"
#include "tests/support/failure_of.h"
#include "tests/support/linux_system.h"
#include "tests/support/memory_system.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_tree.h"
#include "tests/support/terminal_fake.h"
#include "tests/sys/files/drive_d.h"

namespace jorlu {
namespace {

using test::failure_of;
using test::TempTree;

constexpr std::string_view kEntry = "JORLU_STATED=";

// The JORLU_STATED entries of an environment block.
std::vector<std::string> stated_entries(const std::vector<std::string>& environment) {
  std::vector<std::string> entries;
  for (const std::string& variable : environment)
    if (variable.compare(0, kEntry.size(), kEntry) == 0) entries.push_back(variable);
  return entries;
}

// A start the host refuses, as a missing loader or a full process table.
HostStatus refused_start() {
  return HostError{ENOEXEC, HostCall::kRun, "/COMMAND.COM"};
}

class StatedInMemory : public ::testing::Test {
 protected:
  StatedInMemory() {
    memory.disk.add_program("/COMMAND.COM");
    memory.add_file("/BBS/IN/Games1.zip", "game");
    memory.add_directory("/FILES/GAMES");
    memory.disk.on_run = [this](test::MemoryHost&, const test::MemoryHost::Run& run) {
      handed.push_back(stated_entries(run.environment));
      return start_refused ? refused_start() : HostStatus{};
    };
    // Left in the program's environment by whoever started it: no batch
    // may take it for the ticket's.
    memory.set_environment_variable("JORLU_STATED", "1 00000000 C:\\BBS\\IN\\Games1.zip");
  }
  int dispose(std::string_view name, std::optional<std::uint64_t> size,
              std::optional<std::uint32_t> crc) {
    Disposition d{true, "C:\\FILES\\GAMES", name, "C:\\BBS\\IN", false, size, crc};
    return failure_of([&] { dispose_ticket(memory, console, channels, d); });
  }

  test::MemorySystem memory{"", "/BBS/IN"};
  test::TerminalFake terminal{false};
  Console console{terminal};
  Channels channels{memory};
  std::vector<std::vector<std::string>> handed;  // each run's JORLU_STATED entries
  bool start_refused = false;
};

TEST_F(StatedInMemory, TheBatchAloneIsToldWhatTheTicketStates) {
  const struct {
    const char* name;
    std::optional<std::uint64_t> size;
    std::optional<std::uint32_t> crc;
    std::vector<std::string> handed;
  } cases[] = {
      {"Games1.zip", 4, 0x232B318Cu, {"JORLU_STATED=4 232B318C C:\\BBS\\IN\\Games1.zip"}},
      {"Games1.zip", 4, std::nullopt, {"JORLU_STATED=4 - C:\\BBS\\IN\\Games1.zip"}},
      {"Games1.zip", std::nullopt, 0xABCu, {"JORLU_STATED=- 00000ABC C:\\BBS\\IN\\Games1.zip"}},
      // The source as the copy gets it: the host spelling, the padding gone.
      {"games1.zip  ", 4, 0x232B318Cu, {"JORLU_STATED=4 232B318C C:\\BBS\\IN\\Games1.zip"}},
      {"50%OFF.ZIP", 0, std::nullopt, {"JORLU_STATED=0 - C:\\BBS\\IN\\50%OFF.ZIP"}},
      // Nothing stated: nothing checked, whatever the program was started with.
      {"Games1.zip", std::nullopt, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    handed.clear();
    ASSERT_EQ(dispose(c.name, c.size, c.crc), 0);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], c.handed);
    EXPECT_EQ(stated_entries(memory.environment()), std::vector<std::string>{});
  }
  EXPECT_EQ(crc32_update(0, "game", 4), 0x232B318Cu);
}

TEST_F(StatedInMemory, ClearedAlsoWhenTheBatchDoesNotStart) {
  start_refused = true;
  EXPECT_NE(dispose("Games1.zip", 4, 0x232B318Cu), 0);
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0], std::vector<std::string>{"JORLU_STATED=4 232B318C C:\\BBS\\IN\\Games1.zip"});
  EXPECT_EQ(stated_entries(memory.environment()), std::vector<std::string>{});
}

// The real interpreter and the real disk: D: is the tree, the inbound D:\IN
// current, the area D:\FILES holding an older version.
class StatedOnTheDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.write("FILES/Games1.zip", "the older version");
    tree.write("IN/Games1.zip", announced);
    tree.write("IN/50%OFF.ZIP", announced);
  }
  int dispose(std::string_view name, std::optional<std::uint64_t> size,
              std::optional<std::uint32_t> crc) {
    test::DriveD drive(tree, "IN");
    test::LinuxSystem system;
    system.set_environment_variable("COMSPEC", "C:" + test::command_com_path());
    test::TerminalFake terminal(false);
    Console console(terminal);
    Channels channels(system);
    Disposition d{true, "D:\\FILES", name, "D:\\IN", false, size, crc};
    int failure = failure_of([&] { dispose_ticket(system, console, channels, d); });
    // As the run does after a copy that did not deliver.
    (void)take_copy_report(system, "D:\\IN");
    found = found_size_and_crc(system, "D:\\IN", name);
    return failure;
  }

  TempTree tree;
  const std::string announced = std::string(300000, 'a') + "the end";
  const std::uint32_t crc = crc32_update(0, announced.data(), announced.size());
  std::optional<FoundValues> found;
};

TEST_F(StatedOnTheDisk, AFileThatDiffersStaysAndIsFoundAsItIs) {
  tree.write("IN/Games1.zip", announced.substr(0, 4096));
  ASSERT_EQ(dispose("Games1.zip", announced.size(), crc), 0);
  EXPECT_EQ(tree.read("FILES/Games1.zip"), "the older version");
  EXPECT_EQ(tree.list("FILES"), std::vector<std::string>{"Games1.zip"});
  EXPECT_EQ(tree.read("IN/Games1.zip"), announced.substr(0, 4096));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->size, 4096u);
  EXPECT_EQ(found->crc, crc32_update(0, announced.data(), 4096));

  // The whole file arrives: the next move takes it.
  tree.write("IN/Games1.zip", announced);
  ASSERT_EQ(dispose("Games1.zip", announced.size(), crc), 0);
  EXPECT_EQ(tree.read("FILES/Games1.zip"), announced);
  EXPECT_FALSE(tree.exists("IN/Games1.zip"));
  EXPECT_FALSE(found);  // nothing there to read
}

// The source stated is the one the copy reads, '%' and padding as they come.
TEST_F(StatedOnTheDisk, TheCopyChecksTheSourceTheBatchNames) {
  for (const char* name : {"50%OFF.ZIP", "games1.zip "}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(dispose(name, announced.size(), crc ^ 1), 0);
    EXPECT_EQ(tree.read("FILES/Games1.zip"), "the older version");
    EXPECT_EQ(tree.list("IN"), (std::vector<std::string>{"50%OFF.ZIP", "Games1.zip"}));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size, announced.size());
    EXPECT_EQ(found->crc, crc);
  }
  ASSERT_EQ(dispose("50%OFF.ZIP", announced.size(), crc), 0);
  EXPECT_EQ(tree.read("FILES/50%OFF.ZIP"), announced);
  EXPECT_EQ(tree.list("IN"), std::vector<std::string>{"Games1.zip"});
}

// The found values count a sparse file's holes as the zeros they read as,
// its name padded as a ticket may pad it.
TEST_F(StatedOnTheDisk, FoundValuesOfASparseFileCountItsHoles) {
  tree.write("IN/SPARSE.DAT", "");
  ASSERT_EQ(::truncate(tree.at("IN/SPARSE.DAT").c_str(), 3 << 20), 0);
  {
    FILE* f = std::fopen(tree.at("IN/SPARSE.DAT").c_str(), "r+");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 1 << 20, SEEK_SET);
    std::fputs("data in the middle", f);
    std::fclose(f);
  }
  const std::string bytes = tree.read("IN/SPARSE.DAT");
  test::DriveD drive(tree, "IN");
  test::LinuxSystem system;
  std::optional<FoundValues> sparse = found_size_and_crc(system, "D:\\IN", "sparse.dat  ");
  ASSERT_TRUE(sparse);
  EXPECT_EQ(sparse->size, bytes.size());
  EXPECT_EQ(sparse->crc, crc32_update(0, bytes.data(), bytes.size()));
  EXPECT_FALSE(found_size_and_crc(system, "D:\\IN", "MISSING.ZIP"));
}

}  // namespace
}  // namespace jorlu
