#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "sys/commands/commands.h"
#include "sys/failure.h"
#include "sys/host/host_system.h"
#include "tests/support/failure_of.h"
#include "tests/support/launch_place.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_tree.h"

namespace jorlu {
namespace {

using test::TempTree;

using test::failure_of;

// A host system started in `directory`, with DOSDRIVES as given; the test's
// working directory and environment come back afterwards.
class CommandsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    channels_.reset();
    console_.reset();
    system_.reset();
    place_.reset();
  }
  void start(const std::string& directory, const std::string& drives = "") {
    TearDown();
    place_ = std::make_unique<test::LaunchPlace>(directory, drives);
    system_ = std::make_unique<HostSystem>();
    console_ = std::make_unique<Console>(*system_);
    channels_ = std::make_unique<Channels>(*system_);
  }
  std::string current(char drive = 0) {
    std::string out;
    EXPECT_EQ(system_->current_directory(drive, out), dos::kOk);
    return out;
  }

  TempTree tree_;
  std::unique_ptr<test::LaunchPlace> place_;
  std::unique_ptr<HostSystem> system_;
  std::unique_ptr<Console> console_;
  std::unique_ptr<Channels> channels_;
};

TEST(CommandTail, PrefixAndLength) {
  EXPECT_EQ(command_tail(""), "");
  EXPECT_EQ(command_tail("dir/b *.tic > jotemp "), "/C dir/b *.tic > jotemp ");
  EXPECT_EQ(command_tail("dir/b *.tic > jotemp ").size(), 24u);
}

TEST(InterpreterPath, FirstExactComspecElseRootCommandCom) {
  EXPECT_EQ(interpreter_path({}), "\\COMMAND.COM");
  EXPECT_EQ(interpreter_path({"comspec=C:\\X.COM", "PATH=/bin"}), "\\COMMAND.COM");
  EXPECT_EQ(interpreter_path({"COMSPECX=1", "COMSPEC=D:\\A.COM", "COMSPEC=D:\\B.COM"}),
            "D:\\A.COM");
  EXPECT_EQ(interpreter_path({" COMSPEC=D:\\A.COM"}), "\\COMMAND.COM");
  EXPECT_EQ(interpreter_path({"COMSPEC="}), "");
}

TEST_F(CommandsTest, CommandTextLimitAndMissingInterpreter) {
  tree_.mkdir("in");
  start(tree_.at("in"));
  system_->set_environment_variable("COMSPEC", test::command_com_path());
  // 124 characters are run; 125 fail with 5 before anything starts.
  std::string text = "rem " + std::string(120, 'x');
  EXPECT_EQ(failure_of([&] { run_command(*system_, *console_, text); }), 0);
  EXPECT_EQ(failure_of([&] { run_command(*system_, *console_, text + "x"); }), 5);

  system_->set_environment_variable("COMSPEC", tree_.at("no-such-interpreter"));
  EXPECT_EQ(failure_of([&] { run_command(*system_, *console_, "rem"); }), 5);
  tree_.write("in/not-executable", "data");
  system_->set_environment_variable("COMSPEC", tree_.at("in/not-executable"));
  EXPECT_EQ(failure_of([&] { run_command(*system_, *console_, "rem"); }), 5);
}

TEST_F(CommandsTest, ChangeDirectoryAcrossDrives) {
  tree_.mkdir("c/home");
  tree_.mkdir("d/IN");
  start(tree_.at("c/home"), "C:=" + tree_.at("c") + ";D:=" + tree_.at("d"));
  EXPECT_EQ(system_->current_drive(), 'C');
  EXPECT_EQ(current(), "HOME");

  change_directory(*system_, "D:\\in");
  EXPECT_EQ(system_->current_drive(), 'C');
  EXPECT_EQ(current('C'), "HOME");
  EXPECT_EQ(current('D'), "IN");

  EXPECT_EQ(failure_of([&] { change_directory(*system_, "D:\\NOWHERE"); }), 76);
  EXPECT_EQ(failure_of([&] { change_directory(*system_, "\\home "); }), 76);
  EXPECT_EQ(failure_of([&] { change_directory(*system_, ""); }), 76);
  EXPECT_EQ(failure_of([&] { change_directory(*system_, "D:"); }), 76);
  EXPECT_EQ(current('D'), "IN");
  EXPECT_EQ(current('C'), "HOME");
}

TEST_F(CommandsTest, DeleteFilesEdgeCases) {
  tree_.mkdir("in");
  tree_.write("in/A.TMP", "");
  tree_.write("in/b.tmp", "");
  tree_.write("in/C.TMP", "");
  tree_.write("in/KEEP.ZIP", "");
  tree_.write("in/.HIDDEN", "");
  std::string read_only = tree_.write("in/RO.ZIP", "");
  chmod(read_only.c_str(), 0444);
  tree_.write("in/OPEN.TXT", "line\r\n");
  start(tree_.at("in"));

  // A hidden file has a dot name on the host, which resolution refuses before
  // any search; a wildcard search never finds it (see the listing below).
  const std::pair<const char*, int> refused[] = {
      {".HIDDEN", 64}, {"RO.ZIP", 75},      {"A.B.C", 64},       {"LONGFILENAME.ZIP", 64},
      {"", 53},        {"NOPE\\X.ZIP", 53}, {"MISSING.ZIP", 53},
  };
  for (const auto& [spec, number] : refused)
    EXPECT_EQ(failure_of([&] { delete_files(*system_, *channels_, spec); }), number) << spec;

  channels_->open_channel("OPEN.TXT", 1, Mode::kInput);
  EXPECT_EQ(failure_of([&] { delete_files(*system_, *channels_, "open.txt"); }), 55);
  channels_->close_channel(1);

  delete_files(*system_, *channels_, "*.TMP");
  EXPECT_EQ(tree_.list("in"),
            (std::vector<std::string>{".HIDDEN", "KEEP.ZIP", "OPEN.TXT", "RO.ZIP"}));
  EXPECT_EQ(failure_of([&] { delete_files(*system_, *channels_, "*.TMP"); }), 53);
  delete_files(*system_, *channels_, "open.txt");
  EXPECT_FALSE(tree_.exists("in/OPEN.TXT"));
}

TEST_F(CommandsTest, DotDotAtTheRootIsABadName) {
  tree_.mkdir("root");
  start(tree_.at("root"), "C:=" + tree_.at("root"));
  EXPECT_EQ(failure_of([&] { delete_files(*system_, *channels_, "..\\X"); }), 64);
}

// The program's three command lines through run_command and the real interpreter.
TEST_F(CommandsTest, TheProgramsCommandLinesThroughTheInterpreter) {
  tree_.mkdir("in");
  tree_.mkdir("files/games");
  start(tree_.at("in"));
  system_->set_environment_variable("COMSPEC", test::command_com_path());

  run_command(*system_, *console_, "if not exist *.tic echo No TIC's to Process...");
  run_command(*system_, *console_, "dir/b *.tic > jotemp ");
  EXPECT_EQ(tree_.read("in/jotemp"), "");

  tree_.write("in/b.tic", "x");
  tree_.write("in/A.TIC", "x");
  tree_.write("in/Long-Ticket-Name.tic", "x");
  tree_.mkdir("in/DIR.TIC");
  run_command(*system_, *console_, "dir/b *.tic > jotemp ");
  EXPECT_EQ(tree_.read("in/jotemp"), "A.TIC\r\nb.tic\r\n");

  tree_.write("in/Games1.zip", "game");
  tree_.write("in/jotemp.bat",
              "@echo off\r\ncopy " + tree_.at("in") + "\\Games1.zip " + tree_.at("files/games") +
                  " >nul\r\nif not errorlevel 1 if exist " + tree_.at("files/games") +
                  "\\Games1.zip del " + tree_.at("in") + "\\Games1.zip\r\n");
  run_command(*system_, *console_, "command /c jotemp.bat");
  EXPECT_FALSE(tree_.exists("in/Games1.zip"));
  EXPECT_EQ(tree_.read("files/games/Games1.zip"), "game");
}

}  // namespace
}  // namespace jorlu
