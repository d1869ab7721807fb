// copy through the real command.com on real directories.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/shell/shell_run.h"

namespace jorlu::test {
namespace {

constexpr const char* kOneCopied = "        1 file(s) copied\r\n";
constexpr const char* kNoneCopied = "        0 file(s) copied\r\n";

// umask has no way to read the mask without setting it, so this sets 022 for a moment and then
// puts the old mask back. The mask belongs to the whole process: a file created by another thread
// in between would get 022.
mode_t current_umask() {
  mode_t mask = umask(022);
  umask(mask);
  return mask;
}

// GoogleTest builds a new fixture for each test, so no test sees another's files. run_line maps
// drive D: onto this tree, which is why D:\IN below means in/.
class Copy : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.write("in/Games1.zip", "game");
    tree.mkdir("files");
  }
  TempTree tree;
};

TEST_F(Copy, IntoADirectoryUnderTheSourcesSpelling) {
  RunResult r = run_line(tree, "copy in\\GAMES1.ZIP files");
  EXPECT_EQ(r.out, kOneCopied);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_status, 0);
  // The command says GAMES1.ZIP, but the new file takes the spelling the host holds.
  EXPECT_EQ(tree.list("files"), std::vector<std::string>{"Games1.zip"});
  EXPECT_EQ(tree.read("files/Games1.zip"), "game");
  EXPECT_EQ(tree.read("in/Games1.zip"), "game");
  struct stat info;
  ASSERT_EQ(stat(tree.at("files/Games1.zip").c_str(), &info), 0);
  // With a umask of 022 the expected mode is 0666 & ~022 = 0644.
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~current_umask());
}

TEST_F(Copy, ReplacesTheFileTheMappingNames) {
  // The directory already holds the name in another case: that file is replaced.
  tree.write("files/GAMES1.ZIP", "old");
  EXPECT_EQ(run_line(tree, "copy D:\\IN\\Games1.zip D:\\FILES\\").out, kOneCopied);
  // One entry in its old spelling shows that no second file, differing only in case, was made
  // beside it.
  EXPECT_EQ(tree.list("files"), std::vector<std::string>{"GAMES1.ZIP"});
  EXPECT_EQ(tree.read("files/GAMES1.ZIP"), "game");
}

TEST_F(Copy, OntoAFileName) {
  EXPECT_EQ(run_line(tree, "copy in\\Games1.zip files\\new.zip").out, kOneCopied);
  EXPECT_EQ(tree.read("files/new.zip"), "game");
  // No destination: the current directory.
  EXPECT_EQ(run_line(tree, "copy ..\\in\\Games1.zip", "files").out, kOneCopied);
  // The second copy ran from files, so it landed beside new.zip. The extra parentheses keep the
  // preprocessor from splitting the macro arguments at the comma inside the braces.
  EXPECT_EQ(tree.list("files"), (std::vector<std::string>{"Games1.zip", "new.zip"}));
}

TEST_F(Copy, LongNameThroughTheMappingWildcardsThroughASearch) {
  tree.write("in/Long-Named-File.zip", "long");
  tree.write("in/b.zip", "b");
  EXPECT_EQ(run_line(tree, "copy in\\long-named-file.zip files").out, kOneCopied);
  // Three files in the folder end in .zip, but the search passes over Long-Named-File.zip, which
  // is no 8.3 name, so the count is 2.
  EXPECT_EQ(run_line(tree, "copy in\\*.zip files").out, "        2 file(s) copied\r\n");
  EXPECT_EQ(tree.list("files"),
            (std::vector<std::string>{"Games1.zip", "Long-Named-File.zip", "b.zip"}));
  // A directory as the source copies its files.
  tree.mkdir("more");
  EXPECT_EQ(run_line(tree, "copy in more").out, "        2 file(s) copied\r\n");
}

TEST_F(Copy, RefusalsLeaveEverythingAsItWas) {
  tree.write("files/ro.zip", "read-only");
  chmod(tree.at("files/ro.zip").c_str(), 0444);
  // A second match for in\*.zip is what turns the copy onto files\one.zip into several files onto
  // one.
  tree.write("in/other.zip", "other");
  // The lines run in turn on one tree with no reset, and the checks below cover them all. A
  // refused copy still prints its zero count on standard output; a wrong parameter or switch
  // prints the error alone.
  expect_lines(tree, {
                         {"copy in\\Games1.zip IN\\games1.zip", kNoneCopied, 1,
                          "File cannot be copied onto itself - in\\Games1.zip\r\n"},
                         {"copy in\\nothing.zip files", kNoneCopied, 1,
                          "File not found - in\\nothing.zip\r\n"},
                         {"copy in\\*.exe files", kNoneCopied, 1, "File not found - in\\*.exe\r\n"},
                         {"copy in\\Games1.zip nowhere\\x.zip", kNoneCopied, 1,
                          "Path not found - nowhere\\x.zip\r\n"},
                         {"copy in\\Games1.zip files\\ro.zip", kNoneCopied, 1,
                          "Access denied - files\\ro.zip\r\n"},
                         {"copy in\\*.zip files\\one.zip", kNoneCopied, 1,
                          "Cannot copy several files onto one file - files\\one.zip\r\n"},
                         {"copy in\\Games1.zip files\\*.bak", kNoneCopied, 1,
                          "Invalid destination - files\\*.bak\r\n"},
                         {"copy", "", 1, "Required parameter missing\r\n"},
                         {"copy a b c", "", 1, "Too many parameters - c\r\n"},
                         {"copy /q a b", "", 1, "Invalid switch - /q\r\n"},
                     });
  EXPECT_EQ(tree.list("in"), (std::vector<std::string>{"Games1.zip", "other.zip"}));
  EXPECT_EQ(tree.read("in/Games1.zip"), "game");
  EXPECT_EQ(tree.list("files"), std::vector<std::string>{"ro.zip"});
  EXPECT_EQ(tree.read("files/ro.zip"), "read-only");
}

TEST_F(Copy, CountGoesToStandardOutputSoNulHidesIt) {
  RunResult r = run_line(tree, "copy in\\Games1.zip files >nul");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.exit_status, 0);
  r = run_line(tree, "copy in\\missing.zip files >nul");
  EXPECT_EQ(r.out, "");
  // >nul takes standard output only, so the error still arrives.
  EXPECT_EQ(r.err, "File not found - in\\missing.zip\r\n");
}

}  // namespace
}  // namespace jorlu::test
