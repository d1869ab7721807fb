// Internal commands, redirections and the prompt, through the real
// command.com on a real directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/shell/shell_run.h"

namespace jorlu::test {
namespace {

TEST(If, ExistErrorlevelNotAndNesting) {
  TempTree tree;
  tree.write("a.txt", "");
  tree.write("LongFileName.txt", "");
  tree.mkdir("sub");
  expect_lines(tree,
               {
                   {"if exist a.txt echo yes", "yes\r\n"},
                   {"if exist A.TXT echo yes", "yes\r\n"},  // through the mapping
                   {"if exist D:\\a.txt echo yes", "yes\r\n"},
                   {"if not exist a.txt echo no", ""},
                   {"if exist sub echo yes", ""},              // a directory is no file
                   {"if exist sub\\nul echo yes", "yes\r\n"},  // ... but holds the null device
                   // Only the bare NUL tests a directory: a device name is no file.
                   {"if exist D:\\SUB\\NUL.EXT echo yes", ""},
                   {"if exist nul echo yes", "yes\r\n"},               // the current directory's
                   {"if exist missing\\nul echo yes", ""},  // a missing directory holds none
                   {"if not exist missing\\NUL echo no", "no\r\n"},
                   {"if exist missing\\sub\\nul echo yes", ""},
                   {"if exist a.txt\\nul echo yes", ""},  // a file holds none either
                   {"if exist LongFileName.txt echo yes", "yes\r\n"},
                   {"if exist l*.txt echo yes", ""},  // a search sees 8.3 names only
                   {"if exist *.txt echo yes", "yes\r\n"},
                   {"if exist missing\\a.txt echo yes", ""},
                   {"if errorlevel 0 echo yes", "yes\r\n"},
                   {"if errorlevel 1 echo yes", ""},
                   {"IF NOT ERRORLEVEL 1 echo yes", "yes\r\n"},
                   {"if not errorlevel 1 if exist a.txt echo both", "both\r\n"},
                   {"if not errorlevel 1 if not exist a.txt echo both", ""},
                   {"if exist a.txt if exist sub\\nul if not exist b.txt echo three", "three\r\n"},
                   {"if a==a echo same", "same\r\n"},
                   {"if not a == b echo differ", "differ\r\n"},
                   {"if exist", "Syntax error\r\n", 1},
                   {"if exist a.txt", "Syntax error\r\n", 1},
                   {"if errorlevel x echo y", "Syntax error\r\n", 1},
                   {"if errorlevel 1", "Syntax error\r\n", 1},
                   {"if nonsense", "Syntax error\r\n", 1},
               });
}

TEST(Echo, StatesTextAndRedirections) {
  TempTree tree;
  expect_lines(tree, {
                         {"echo", "ECHO is on\r\n"},
                         {"echo.", "\r\n"},
                         {"echo.hi there", "hi there\r\n"},
                         {"echo   spaced  ", "spaced  \r\n"},
                         {"ECHO Off", ""},
                         {"echo/x", "/x\r\n"},
                         {"echo x >NUL.TXT", ""},
                         {"echo x > nul", ""},
                         {"echo x | echo y", "y\r\n"},
                         {"@echo hidden", "hidden\r\n"},
                         {"rem > made | nothing", ""},
                         {"echo x >", "Syntax error\r\n", 1},
                         {"echo x < missing", "", 1, "File not found - missing\r\n"},
                         {"bogus", "Bad command or file name\r\n", 1},
                         {"bogus.exe /x", "Bad command or file name\r\n", 1},
                         // The word ends at the '/': an empty word before text is no command.
                         {"/x", "Bad command or file name\r\n", 1},
                         {"/srv/bbs/run", "Bad command or file name\r\n", 1},
                         {"if exist nul /x", "Bad command or file name\r\n", 1},
                     });
  EXPECT_EQ(tree.list(), std::vector<std::string>{});  // nul and rem made nothing

  run_line(tree, "echo>f x");
  EXPECT_EQ(tree.read("f"), "x\r\n");
  run_line(tree, "echo y >>f");
  run_line(tree, "echo z>>new");
  EXPECT_EQ(tree.read("f"), "x\r\ny \r\n");
  EXPECT_EQ(tree.read("new"), "z\r\n");
}

TEST(Command, InputRedirectedAndPipedLinesShowAfterThePrompt) {
  TempTree tree;
  tree.mkdir("in");
  tree.write("in/script", "@echo off\r\necho from file\r\n");
  RunResult r = run_line(tree, "command < script", "in");
  EXPECT_EQ(r.out, "D:\\IN>@echo off\r\nfrom file\r\n");
  r = run_line(tree, "echo exit| command", "in");
  EXPECT_EQ(r.out, "D:\\IN>exit\r\n");
  // The nested interpreter's ERRORLEVEL is the outer one's.
  r = run_line(tree, "command /c bogus", "in");
  EXPECT_EQ(r.exit_status, 1);
}

TEST(Interactive, PromptUntilExit) {
  TempTree tree;
  tree.mkdir("In");
  RunOptions options = on_drive_d(tree, "In");
  options.stdin_bytes = "echo hi\r\n\nbogus\nexit\r\necho never\r\n";
  RunResult r = run_program(command_com_path(), options);
  EXPECT_EQ(r.out,
            "D:\\IN>echo hi\r\nhi\r\n\r\nD:\\IN>\r\nD:\\IN>bogus\r\nBad command or file name\r\n"
            "\r\nD:\\IN>exit\r\n");
  EXPECT_EQ(r.exit_status, 1);

  // The end of the input ends it too; echo off hides the prompt.
  options.stdin_bytes = "echo off\r\necho quiet";
  r = run_program(command_com_path(), options);
  EXPECT_EQ(r.out, "D:\\IN>echo off\r\nquiet\r\n");
  EXPECT_EQ(r.exit_status, 0);
}

TEST(Invocation, TailSplitOverSeveralArguments) {
  TempTree tree;
  tree.write("a.tic", "");
  RunOptions options = on_drive_d(tree);
  options.args = {"/c", "dir/b", "*.tic", ">", "jotemp"};
  RunResult r = run_program(command_com_path(), options);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(tree.read("jotemp"), "a.tic\r\n");
}

TEST(Dir, BareAndColumns) {
  TempTree tree;
  tree.write("in/Games1.zip", std::string(12345, 'x'));
  tree.write("in/A.TXT", "abc");
  tree.write("in/Long-File-Name.zip", "");
  tree.mkdir("in/AREA1");
  expect_lines(tree, {
                         {"dir /b in", "A.TXT\r\nGames1.zip\r\n"},
                         {"dir/b D:\\IN\\*.zip", "Games1.zip\r\n"},
                         {"dir /B in\\", "A.TXT\r\nGames1.zip\r\n"},
                         {"dir in",
                          "\r\n Directory of D:\\in\r\n\r\n"
                          "A        TXT             3\r\n"
                          "AREA1           <DIR>\r\n"
                          "Games1   zip        12,345\r\n"
                          "        2 file(s)         12,348 bytes\r\n"},
                         {"dir /b in\\*.exe", "", 1, "File not found\r\n"},
                         {"dir /w", "", 1, "Invalid switch - /w\r\n"},
                     });
}

// By the name upper-cased: a name that is a case-blind prefix of another goes
// first whatever its case ("a" before "AB", where byte order puts "AB" first);
// names equal but for case go by their bytes.
TEST(Dir, CaseBlindPrefixGoesFirst) {
  TempTree tree;
  for (const char* name : {"abc1", "ABC", "ab", "AB", "a"})
    tree.write(std::string("in/") + name, "");
  expect_lines(tree, {{"dir /b in", "a\r\nAB\r\nab\r\nABC\r\nabc1\r\n"}});
}

TEST(Del, MatchesReadOnlyAndMissing) {
  TempTree tree;
  tree.write("a.tmp", "");
  tree.write("B.TMP", "");
  tree.write("Long-Name.tmp", "");
  tree.write("keep.txt", "");
  tree.write("X.ZIP", "");
  tree.write("x.zip", "");
  std::string read_only = tree.write("ro.txt", "");
  chmod(read_only.c_str(), 0444);
  expect_lines(tree, {
                         {"del *.tmp", ""},
                         {"erase X.ZIP", ""},  // the exact spelling: only that one file
                         {"del ro.txt", "", 1, "Access denied - ro.txt\r\n"},
                         {"del nothing.txt", "", 1, "File not found - nothing.txt\r\n"},
                         {"del *.tmp", "", 1, "File not found - *.tmp\r\n"},
                         {"del", "", 1, "Required parameter missing\r\n"},
                     });
  EXPECT_EQ(tree.list(),
            (std::vector<std::string>{"Long-Name.tmp", "keep.txt", "ro.txt", "x.zip"}));
  expect_lines(tree, {{"del Long-Name.tmp", ""}});
  EXPECT_FALSE(tree.exists("Long-Name.tmp"));
}

// A dot name is no DOS name: neither named nor by a wildcard does del reach
// it. The copy's own temporaries are such names.
TEST(Del, HiddenFilesAreNotFoundAndStay) {
  TempTree tree;
  tree.write(".keep", "kept");
  tree.write(".copy-1a2b3c4d.tmp", "temporary");
  tree.write("a.txt", "");
  expect_lines(tree,
               {
                   {"del .keep", "", 1, "File not found - .keep\r\n"},
                   {"del .copy-1a2b3c4d.tmp", "", 1, "File not found - .copy-1a2b3c4d.tmp\r\n"},
                   {"del *.*", ""},
               });
  // The failed del leaves ERRORLEVEL 1 for the next line of a batch.
  tree.write("CHECK.BAT", "@echo off\r\ndel .keep\r\nif errorlevel 1 echo level 1\r\n");
  expect_lines(tree, {{"CHECK.BAT", "level 1\r\n", 1, "File not found - .keep\r\n"}});
  EXPECT_EQ(tree.list(), (std::vector<std::string>{".copy-1a2b3c4d.tmp", ".keep", "CHECK.BAT"}));
  EXPECT_EQ(tree.read(".keep"), "kept");
}

}  // namespace
}  // namespace jorlu::test
