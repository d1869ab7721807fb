// Batch files through the real command.com: shown lines, '@', echo off,
// '%' expansion, reading whole, chaining.
#include <gtest/gtest.h>

#include "tests/shell/shell_run.h"

namespace jorlu::test {
namespace {

struct BatchCase {
  const char* batch;  // the text of t.bat
  const char* line;   // the command line that runs it
  const char* out;
};

TEST(Batch, ShownLinesAndExpansion) {
  const BatchCase cases[] = {
      // A shown line comes after the prompt, with an empty line before it.
      {"echo %1-%2\r\n", "t one two", "\r\nD:\\IN>echo one-two\r\none-two\r\n"},
      {"@echo %0 [%3]\r\n", "T.BAT a b", "T.BAT []\r\n"},
      {"@echo off\r\necho %%done%% %GREETING%,%UNSET%.\r\necho 50%% of %1\r\n", "t all",
       "%done% hello there,.\r\n50% of all\r\n"},
      {"echo off\r\necho on\r\n@echo\r\n", "t", "\r\nD:\\IN>echo off\r\nECHO is on\r\n"},
      // Empty lines and labels are neither shown nor run; LF alone ends a line too.
      {"\r\n:label\r\n   \n@echo last", "t", "last\r\n"},
      {"@echo off\nif \"%1\"==\"\" echo no argument\nif not \"%1\"==\"\" echo argument %1\n", "t",
       "no argument\r\n"},
      {"@echo before\r\n@exit\r\n@echo after\r\n", "t", "before\r\n"},
      // Ctrl-Z ends the batch.
      {"@echo one\r\n\x1a@echo two\r\n", "t", "one\r\n"},
  };
  for (const BatchCase& c : cases) {
    TempTree tree;
    tree.write("in/t.bat", c.batch);
    RunOptions options = on_drive_d(tree, "in");
    options.env["GREETING"] = "hello there";
    options.args = {std::string("/C ") + c.line};
    RunResult r = run_program(command_com_path(), options);
    EXPECT_EQ(r.out, c.out) << c.batch;
    EXPECT_EQ(r.err, "") << c.batch;
  }
}

TEST(Batch, ErrorlevelAcrossLines) {
  TempTree tree;
  tree.write("in/t.bat",
             "@del missing.txt\r\n@if errorlevel 1 echo failed\r\n@echo x > nul\r\n"
             "@if errorlevel 1 echo still failed\r\n");
  RunResult r = run_line(tree, "t", "in");
  EXPECT_EQ(r.out, "failed\r\nstill failed\r\n");
  EXPECT_EQ(r.err, "File not found - missing.txt\r\n");
  EXPECT_EQ(r.exit_status, 1);
}

TEST(Batch, ReadWholeWhenItStarts) {
  TempTree tree;
  tree.write("in/t.bat", "@echo off\r\ndel t.bat\r\necho still here\r\n");
  RunResult r = run_line(tree, "t.bat", "in");
  EXPECT_EQ(r.out, "still here\r\n");
  EXPECT_FALSE(tree.exists("in/t.bat"));
}

TEST(Batch, AnotherBatchTakesOverAndCommandReturns) {
  TempTree tree;
  tree.write("in/a.bat", "@echo in a\r\n@b\r\n@echo not reached\r\n");
  tree.write("in/b.bat", "@echo in b %0\r\n");
  tree.write("in/c.bat", "@echo off\r\ncommand /c b.bat\r\necho back in c\r\n");
  RunResult r = run_line(tree, "a", "in");
  EXPECT_EQ(r.out, "in a\r\nin b b\r\n");
  r = run_line(tree, "c", "in");
  EXPECT_EQ(r.out, "in b b.bat\r\nback in c\r\n");
  // The batch's redirection takes all it writes.
  r = run_line(tree, "a > out", "in");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(tree.read("in/out"), "in a\r\nin b b\r\n");
}

TEST(Batch, EchoStateComesBackAfterTheBatch) {
  TempTree tree;
  tree.write("in/quiet.bat", "echo off\r\n");
  RunOptions options = on_drive_d(tree, "in");
  options.stdin_bytes = "quiet\r\necho\r\n";
  RunResult r = run_program(command_com_path(), options);
  EXPECT_EQ(
      r.out,
      "D:\\IN>quiet\r\n\r\nD:\\IN>echo off\r\n\r\nD:\\IN>echo\r\nECHO is on\r\n\r\nD:\\IN>\r\n");
}

TEST(Batch, SelfCallingInterpreterStopsAtItsDepth) {
  TempTree tree;
  tree.write("in/loop.bat", "@command /c loop\r\n");
  RunResult r = run_line(tree, "loop", "in");
  EXPECT_EQ(r.err, "Insufficient memory\r\n");
  EXPECT_EQ(r.exit_status, 1);
}

}  // namespace
}  // namespace jorlu::test
