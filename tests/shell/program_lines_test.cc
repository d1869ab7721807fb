// The three command lines the program hands the interpreter, on real
// directories, through the real command.com.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "tests/shell/shell_run.h"

namespace jorlu::test {
namespace {

constexpr const char* kNothingToDo = "if not exist *.tic echo No TIC's to Process...";
constexpr const char* kListTickets = "dir/b *.tic > jotemp ";

TEST(NothingToDo, ShownOnlyWhenNoTicketMatches) {
  TempTree tree;
  tree.mkdir("in/DIR.TIC");
  tree.write("in/Long-Ticket-Name.tic", "");  // not an 8.3 name: no search sees it
  tree.write("in/.hidden.tic", "");
  tree.write("in/x.tick", "");
  RunResult r = run_line(tree, kNothingToDo, "in");
  EXPECT_EQ(r.out, "No TIC's to Process...\r\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_status, 0);

  tree.write("in/b.TiC", "");
  r = run_line(tree, kNothingToDo, "in");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(tree.list("in"), (std::vector<std::string>{".hidden.tic", "DIR.TIC",
                                                       "Long-Ticket-Name.tic", "b.TiC", "x.tick"}));
}

TEST(ListTickets, BareNamesSortedWithCrLf) {
  TempTree tree;
  for (const char* name : {"zz.tic", "b.tic", "a.tic", "A.TIC", "D.Tic", "Long-Ticket-Name.tic",
                           ".hidden.tic", "x.tick", "c.txt", "TIC"})
    tree.write(std::string("in/") + name, "x");
  tree.mkdir("in/C.TIC");
  RunResult r = run_line(tree, kListTickets, "in");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_status, 0);
  // By the name upper-cased, ties by the host bytes; no directory, no long name.
  EXPECT_EQ(tree.read("in/jotemp"), "A.TIC\r\na.tic\r\nb.tic\r\nD.Tic\r\nzz.tic\r\n");
}

TEST(ListTickets, NoTicketLeavesAnEmptyList) {
  TempTree tree;
  tree.write("in/jotemp", "left from an earlier run\r\n");
  tree.write("in/Long-Ticket-Name.tic", "x");
  RunResult r = run_line(tree, kListTickets, "in");
  EXPECT_EQ(tree.read("in/jotemp"), "");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "File not found\r\n");
}

// The move batch as the program writes it, run as the program runs it.
class MoveBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.write("in/X.ZIP", "announced file");
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 123456789}};
    utimensat(AT_FDCWD, tree.at("in/X.ZIP").c_str(), times, 0);
  }
  RunResult run_batch(const std::string& destination) {
    tree.write("in/jotemp.bat", "@echo off\r\ncopy D:\\IN\\X.ZIP " + destination +
                                    " >nul\r\nif not errorlevel 1 if exist " + destination +
                                    "\\X.ZIP del D:\\IN\\X.ZIP\r\n");
    return run_line(tree, "command /c jotemp.bat", "in");
  }
  TempTree tree;
};

TEST_F(MoveBatch, FileMoved) {
  tree.mkdir("files/a");
  RunResult r = run_batch("D:\\FILES\\A");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_FALSE(tree.exists("in/X.ZIP"));
  EXPECT_EQ(tree.list("files/a"), std::vector<std::string>{"X.ZIP"});
  EXPECT_EQ(tree.read("files/a/X.ZIP"), "announced file");
  struct stat info;
  ASSERT_EQ(stat(tree.at("files/a/X.ZIP").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(info.st_mtim.tv_nsec, 123456789);
}

TEST_F(MoveBatch, MissingDestinationKeepsTheFile) {
  // No FILES at all: the copy fails and says so on the screen despite >nul.
  RunResult r = run_batch("D:\\FILES\\A");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Path not found - D:\\FILES\\A\r\n");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(tree.read("in/X.ZIP"), "announced file");
  EXPECT_FALSE(tree.exists("files"));

  // FILES without A: the copy makes the file A, which is no directory to find X.ZIP in.
  tree.mkdir("files");
  r = run_batch("D:\\FILES\\A");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(tree.read("in/X.ZIP"), "announced file");
  EXPECT_EQ(tree.list("files"), std::vector<std::string>{"A"});
}

TEST_F(MoveBatch, DestinationNamingAFileGetsTheCopyAndTheFileStays) {
  tree.write("files/a", "an old file");
  RunResult r = run_batch("D:\\FILES\\A");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(tree.read("files/a"), "announced file");
  EXPECT_EQ(tree.read("in/X.ZIP"), "announced file");
  EXPECT_EQ(tree.list("files"), std::vector<std::string>{"a"});
}

TEST_F(MoveBatch, MixedCaseHostNamesAndPercentNames) {
  // The batch names X.ZIP; the host holds x.zip, as a DOS name means one host file.
  tree.mkdir("files/games");
  std::rename(tree.at("in/X.ZIP").c_str(), tree.at("in/x.zip").c_str());
  RunResult r = run_batch("D:\\FILES\\GAMES");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(tree.list("in"), std::vector<std::string>{"jotemp.bat"});
  EXPECT_EQ(tree.list("files/games"), std::vector<std::string>{"x.zip"});

  // A '%' reaches the command doubled, as the program writes it.
  tree.write("in/50%OFF.ZIP", "sale");
  tree.write(
      "in/jotemp.bat",
      "@echo off\r\ncopy D:\\IN\\50%%OFF.ZIP D:\\FILES\\GAMES >nul\r\n"
      "if not errorlevel 1 if exist D:\\FILES\\GAMES\\50%%OFF.ZIP del D:\\IN\\50%%OFF.ZIP\r\n");
  r = run_line(tree, "command /c jotemp.bat", "in");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(tree.read("files/games/50%OFF.ZIP"), "sale");
  EXPECT_FALSE(tree.exists("in/50%OFF.ZIP"));
}

TEST_F(MoveBatch, HostPathsInTheBatch) {
  tree.mkdir("files/a");
  std::string in = tree.at("in"), a = tree.at("files/a");
  tree.write("in/jotemp.bat", "@echo off\r\ncopy " + in + "\\X.ZIP " + a +
                                  "/ >nul\r\nif not errorlevel 1 if exist " + a + "/X.ZIP del " +
                                  in + "\\X.ZIP\r\n");
  // Without DOSDRIVES, C: is the host root.
  RunOptions options = on_drive_d(tree, "in");
  options.env["DOSDRIVES"] = std::nullopt;
  options.args = {"/C command /c jotemp.bat"};
  RunResult r = run_program(command_com_path(), options);
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(tree.exists("in/X.ZIP"));
  EXPECT_EQ(tree.read("files/a/X.ZIP"), "announced file");
}

}  // namespace
}  // namespace jorlu::test
