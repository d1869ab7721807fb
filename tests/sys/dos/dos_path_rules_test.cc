// The two ways a directory and a name are put together above the seam: the
// interpreter's join, which copy uses for its target and the move batch's
// guard to find the copy, and the run's, which names a file of the inbound
// directory exactly as the batch's copy and deletion then name it.
#include <gtest/gtest.h>

#include "sys/dos/dos_path_rules.h"

namespace jorlu {
namespace {

struct Join {
  const char* directory;
  const char* name;
  const char* by_the_interpreter;  // join_path
  const char* by_the_run;          // file_in
};

TEST(DosPathRules, JoinADirectoryAndAName) {
  const Join joins[] = {
      {"D:\\FILES", "A.ZIP", "D:\\FILES\\A.ZIP", "D:\\FILES\\A.ZIP"},
      // A final separator: the interpreter adds none, the run its own.
      {"D:\\FILES\\", "A.ZIP", "D:\\FILES\\A.ZIP", "D:\\FILES\\\\A.ZIP"},
      {"D:\\FILES/", "A.ZIP", "D:\\FILES/A.ZIP", "D:\\FILES/\\A.ZIP"},
      // A root.
      {"D:\\", "A.ZIP", "D:\\A.ZIP", "D:\\\\A.ZIP"},
      {"\\", "A.ZIP", "\\A.ZIP", "\\\\A.ZIP"},
      // A drive alone is its current directory to the interpreter.
      {"D:", "A.ZIP", "D:A.ZIP", "D:\\A.ZIP"},
      // No directory: the current one.
      {"", "A.ZIP", "A.ZIP", "\\A.ZIP"},
      // A relative directory, a host path, and a name with blanks after it.
      {"IN", "A.ZIP", "IN\\A.ZIP", "IN\\A.ZIP"},
      {"/srv/bbs/in", "a.zip", "/srv/bbs/in\\a.zip", "/srv/bbs/in\\a.zip"},
      {"D:\\IN", "A.ZIP  ", "D:\\IN\\A.ZIP  ", "D:\\IN\\A.ZIP  "},
  };
  for (const Join& j : joins) {
    SCOPED_TRACE(std::string(j.directory) + " + " + j.name);
    EXPECT_EQ(join_path(j.directory, j.name), j.by_the_interpreter);
    EXPECT_EQ(file_in(j.directory, j.name), j.by_the_run);
    // What the interpreter's join made splits back into its parts.
    std::string joined = join_path(j.directory, j.name);
    EXPECT_EQ(split_path(joined).name, j.name);
  }
}

}  // namespace
}  // namespace jorlu
