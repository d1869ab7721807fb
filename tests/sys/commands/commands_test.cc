/*
 * Checks how a command line is handed to an interpreter, how directories are changed and files
 * deleted in DOS terms, and which failure number a refusal carries. The cases that need a system
 * use a MemorySystem, except the last one; its disk records programs run and files removed, so a
 * test can also assert that nothing happened. failure_of reduces an action to its number, 0 when
 * it succeeds. The last case goes through the fixture to a temporary tree on disk, and must call
 * start before it touches the system or console.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include "sys/commands/commands.h"
#include "sys/failure.h"
#include "tests/support/failure_of.h"
#include "tests/support/launch_place.h"
#include "tests/support/linux_system.h"
#include "tests/support/memory_system.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_tree.h"
#include "tests/support/terminal_fake.h"

namespace jorlu {
namespace {

using test::TempTree;

using test::failure_of;

// A host system started in `directory`, with DOSDRIVES as given; the test's
// working directory and environment come back afterwards. Only a case that
// runs the real interpreter, which works on the disk, needs it.
class CommandsTest : public ::testing::Test {
 protected:
  // Goes in reverse order of construction: the channels and the console were built on the system,
  // so they go before it, and the launch place goes last. Resetting an empty pointer does nothing,
  // so this also works before the first start.
  void TearDown() override {
    channels_.reset();
    console_.reset();
    system_.reset();
    place_.reset();
  }
  void start(const std::string& directory, const std::string& drives = "") {
    // Lets a case start again: the earlier system and place are gone before new ones are made.
    TearDown();
    place_ = std::make_unique<test::LaunchPlace>(directory, drives);
    system_ = std::make_unique<test::LinuxSystem>();
    console_ = std::make_unique<Console>(system_->terminal());
    channels_ = std::make_unique<Channels>(*system_);
  }

  // Declared first, so it is destroyed last and the directory a case was started in outlives the
  // place that entered it.
  TempTree tree_;
  std::unique_ptr<test::LaunchPlace> place_;
  std::unique_ptr<test::LinuxSystem> system_;
  std::unique_ptr<Console> console_;
  std::unique_ptr<Channels> channels_;
};

TEST(CommandTail, PrefixAndLength) {
  // An empty command gives an empty tail, not a bare "/C ".
  EXPECT_EQ(command_tail(""), "");
  EXPECT_EQ(command_tail("dir/b *.tic > jotemp "), "/C dir/b *.tic > jotemp ");
  // The 21 characters of the command, its trailing blank included, plus 3 for "/C ".
  EXPECT_EQ(command_tail("dir/b *.tic > jotemp ").size(), 24u);
}

TEST(InterpreterPath, FirstExactComspecElseRootCommandCom) {
  EXPECT_EQ(interpreter_path({}), "\\COMMAND.COM");
  // The name has to match exactly: lower case, a longer name such as COMSPECX or a leading blank
  // does not count. Of two exact entries the first wins, and one with an empty value still counts,
  // giving an empty path instead of the default.
  EXPECT_EQ(interpreter_path({"comspec=C:\\X.COM", "PATH=/bin"}), "\\COMMAND.COM");
  EXPECT_EQ(interpreter_path({"COMSPECX=1", "COMSPEC=D:\\A.COM", "COMSPEC=D:\\B.COM"}),
            "D:\\A.COM");
  EXPECT_EQ(interpreter_path({" COMSPEC=D:\\A.COM"}), "\\COMMAND.COM");
  EXPECT_EQ(interpreter_path({"COMSPEC="}), "");
}

// The command line goes to the interpreter that COMSPEC names, as one tail;
// what the start answers becomes the failure.
TEST(RunCommand, TextLimitAndWhatTheStartAnswers) {
  test::MemorySystem system("", "/in");
  test::TerminalFake terminal(false);
  Console console(terminal);
  system.disk.add_program("/bin/command.com");
  system.set_environment_variable("COMSPEC", "C:\\bin\\command.com");
  // 124 characters are run; 125 fail with 5 before anything starts.
  std::string text = "rem " + std::string(120, 'x');
  EXPECT_EQ(failure_of([&] { run_command(system, console, text); }), 0);
  EXPECT_EQ(failure_of([&] { run_command(system, console, text + "x"); }), 5);
  // One run for two calls shows that the 125-character text was refused before any start. This has
  // to be checked here, before the cases below try further runs.
  ASSERT_EQ(system.disk.runs.size(), 1u);
  EXPECT_EQ(system.disk.runs[0].program, "/bin/command.com");
  EXPECT_EQ(system.disk.runs[0].arguments,
            (std::vector<std::string>{"/bin/command.com", "/C " + text}));

  system.set_environment_variable("COMSPEC", "C:\\no-such-interpreter");
  // An interpreter that is not there gives 5, the same number as a text that is too long.
  EXPECT_EQ(failure_of([&] { run_command(system, console, "rem"); }), 5);

  system.set_environment_variable("COMSPEC", "C:\\bin\\command.com");
  // What keeps the interpreter from starting: nothing, no right to run it,
  // no memory, a file that is no program.
  const std::pair<int, int> answers[] = {{0, 0}, {EACCES, 5}, {ENOMEM, 7}, {ENOEXEC, 5}};
  for (const auto& [error_number, failure] : answers) {
    // The init-capture copies the number into the handler, which stays installed on the disk after
    // this statement; a structured binding cannot be captured by its plain name before C++20.
    system.disk.on_run = [error_number = error_number](test::MemoryHost&, const auto&) {
      return error_number == 0 ? HostStatus{}
                               : HostStatus{HostError{error_number, HostCall::kRun, ""}};
    };
    EXPECT_EQ(failure_of([&] { run_command(system, console, "rem"); }), failure) << error_number;
  }
}

TEST(ChangeDirectory, AcrossDrives) {
  test::MemorySystem system("C:=/c;D:=/d", "/c/home");
  system.add_directory("/d/IN");
  // Drive 0 asks for the current drive. The answer has neither drive letter nor leading backslash,
  // so /c/home under C:=/c reads as HOME.
  auto current = [&](char drive = 0) {
    std::string out;
    EXPECT_EQ(system.current_directory(drive, out), dos::kOk);
    return out;
  };
  EXPECT_EQ(system.current_drive(), 'C');
  EXPECT_EQ(current(), "HOME");

  change_directory(system, "D:\\in");
  // Changing directory on D: moves only D:'s own current directory; the current drive stays C:.
  EXPECT_EQ(system.current_drive(), 'C');
  EXPECT_EQ(current('C'), "HOME");
  EXPECT_EQ(current('D'), "IN");

  EXPECT_EQ(failure_of([&] { change_directory(system, "D:\\NOWHERE"); }), 76);
  // The trailing blank is part of the name, so this does not find HOME.
  EXPECT_EQ(failure_of([&] { change_directory(system, "\\home "); }), 76);
  EXPECT_EQ(failure_of([&] { change_directory(system, ""); }), 76);
  EXPECT_EQ(failure_of([&] { change_directory(system, "D:"); }), 76);
  // After the four refusals both drives are still where they were.
  EXPECT_EQ(current('D'), "IN");
  EXPECT_EQ(current('C'), "HOME");
}

TEST(DeleteFiles, EdgeCases) {
  test::MemorySystem system("", "/in");
  Channels channels(system);
  for (const char* name : {"A.TMP", "b.tmp", "C.TMP", "KEEP.ZIP", ".HIDDEN"})
    system.add_file(std::string("/in/") + name, "");
  system.add_file("/in/RO.ZIP", "", /*read_only=*/true);
  system.add_file("/in/OPEN.TXT", "line\r\n");

  // A hidden file has a dot name on the host, which resolution refuses before
  // any search; a wildcard search never finds it (see the listing below).
  const std::pair<const char*, int> refused[] = {
      {".HIDDEN", 64}, {"RO.ZIP", 75},      {"A.B.C", 64},       {"LONGFILENAME.ZIP", 64},
      {"", 53},        {"NOPE\\X.ZIP", 53}, {"MISSING.ZIP", 53},
  };
  // A missing directory in the path gives 53 just as a missing file does, while the read-only file
  // is found and refused with 75.
  for (const auto& [spec, number] : refused)
    EXPECT_EQ(failure_of([&] { delete_files(system, channels, spec); }), number) << spec;
  EXPECT_EQ(system.disk.removed, std::vector<std::string>{});

  channels.open_channel("OPEN.TXT", 1, Mode::kInput);
  // The open file is recognised although the name is spelled in another case here. Once the
  // channel is closed, the same name deletes it below.
  EXPECT_EQ(failure_of([&] { delete_files(system, channels, "open.txt"); }), 55);
  channels.close_channel(1);

  delete_files(system, channels, "*.TMP");
  EXPECT_EQ(system.list("/in"),
            (std::vector<std::string>{".HIDDEN", "KEEP.ZIP", "OPEN.TXT", "RO.ZIP"}));
  // The first call took all the matches, so the same pattern now fails with 53 rather than quietly
  // deleting nothing.
  EXPECT_EQ(failure_of([&] { delete_files(system, channels, "*.TMP"); }), 53);
  delete_files(system, channels, "open.txt");
  EXPECT_FALSE(system.exists("/in/OPEN.TXT"));
  // Removal went in byte order, upper case before lower: C.TMP precedes b.tmp although it was
  // added after it.
  EXPECT_EQ(system.disk.removed,
            (std::vector<std::string>{"/in/A.TMP", "/in/C.TMP", "/in/b.tmp", "/in/OPEN.TXT"}));
}

TEST(DeleteFiles, DotDotAtTheRootIsABadName) {
  // The drive's root is also the current directory, so ".." has nothing above it to name.
  test::MemorySystem system("C:=/root", "/root");
  Channels channels(system);
  EXPECT_EQ(failure_of([&] { delete_files(system, channels, "..\\X"); }), 64);
}

// The program's three command lines through run_command and the real interpreter.
// A failure names what it was about, for a developer; the screen shows only
// what its number says.
TEST(Failures, CarryTheOperationAndTheName) {
  test::MemorySystem system("", "/in");
  Channels channels(system);
  // Gives number and text as one string, so a single comparison checks both. An action that does
  // not fail yields a text no failure can match, since those begin with a number.
  auto about = [](auto&& action) {
    try {
      action();
    } catch (const Failure& failure) {
      return std::to_string(failure.number()) + " " + failure.about();
    }
    return std::string("no failure");
  };
  EXPECT_EQ(about([&] { delete_files(system, channels, "GONE.ZIP"); }), "53 delete GONE.ZIP");
  EXPECT_EQ(about([&] { change_directory(system, "\\NOWHERE"); }),
            "76 change directory to \\NOWHERE");
  EXPECT_EQ(about([&] { channels.open_channel("jotemp", 1, Mode::kInput); }),
            "53 open for input jotemp");
}

TEST_F(CommandsTest, TheProgramsCommandLinesThroughTheInterpreter) {
  tree_.mkdir("in");
  tree_.mkdir("files/games");
  start(tree_.at("in"));
  // Has to follow start, which creates the system this variable is set on.
  system_->set_environment_variable("COMSPEC", test::command_com_path());

  run_command(*system_, *console_, "if not exist *.tic echo No TIC's to Process...");
  run_command(*system_, *console_, "dir/b *.tic > jotemp ");
  EXPECT_EQ(tree_.read("in/jotemp"), "");

  tree_.write("in/b.tic", "x");
  tree_.write("in/A.TIC", "x");
  tree_.write("in/Long-Ticket-Name.tic", "x");
  tree_.mkdir("in/DIR.TIC");
  run_command(*system_, *console_, "dir/b *.tic > jotemp ");
  // The directory DIR.TIC is left out, and so is the long name, whose 16 characters before the dot
  // do not fit 8.3. Names keep their case on disk, and each line ends in CR LF.
  EXPECT_EQ(tree_.read("in/jotemp"), "A.TIC\r\nb.tic\r\n");

  tree_.write("in/Games1.zip", "game");
  // The batch deletes the source only if the copy reported no error and the target exists, so a
  // failed copy cannot lose the file.
  tree_.write("in/jotemp.bat",
              "@echo off\r\ncopy " + tree_.at("in") + "\\Games1.zip " + tree_.at("files/games") +
                  " >nul\r\nif not errorlevel 1 if exist " + tree_.at("files/games") +
                  "\\Games1.zip del " + tree_.at("in") + "\\Games1.zip\r\n");
  // run_command puts its own "/C " in front, so the interpreter starts a second one, which runs
  // the batch.
  run_command(*system_, *console_, "command /c jotemp.bat");
  EXPECT_FALSE(tree_.exists("in/Games1.zip"));
  EXPECT_EQ(tree_.read("files/games/Games1.zip"), "game");
}

}  // namespace
}  // namespace jorlu
