#include "sys/files/file_name.h"

#include <gtest/gtest.h>

#include <string>

#include "sys/failure.h"
#include "tests/support/memory_system.h"

namespace jorlu {
namespace {

using test::MemorySystem;

// What a name resolves to: the full name and the system's spelling, or the
// failure number.
struct Case {
  std::string name;
  std::string full = "";          // empty when `failure` is expected
  std::string spelled_name = "";  // checked when not empty
  bool wildcard = false;
  int failure = 0;
};

int failure_of(System& system, const std::string& name, ResolvedName& out,
               bool for_deletion = false) {
  try {
    out = resolve_file_name(system, name, for_deletion);
    return 0;
  } catch (const Failure& failure) {
    return failure.number();
  }
}

void check(System& system, const Case& c) {
  SCOPED_TRACE("name: " + c.name);
  ResolvedName out;
  int failure = failure_of(system, c.name, out);
  ASSERT_EQ(failure, c.failure) << "resolved to " << out.absolute_name;
  if (c.failure) return;
  EXPECT_EQ(out.absolute_name, c.full);
  EXPECT_EQ(out.wildcard, c.wildcard);
  if (!c.spelled_name.empty()) {
    EXPECT_EQ(out.spelled_name, c.spelled_name);
  }
  EXPECT_EQ(out.absolute_name.substr(0, out.last_component),
            c.full.substr(0, c.full.find_last_of('\\') + 1));
  std::size_t separator = out.spelled_name.find_last_of('\\');
  std::size_t last = separator != std::string::npos                               ? separator + 1
                     : out.spelled_name.size() >= 2 && out.spelled_name[1] == ':' ? 2
                                                                                  : 0;
  EXPECT_EQ(out.spelled_last_component, last);
}

std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(ResolveFileName, RulesAgainstTheCurrentDirectory) {
  MemorySystem system("D:=/d", "/d/bbs");
  system.add_directory("/d/bbs/sub");

  // "D:\" and 15 components of 7 letters and a backslash: 123 characters.
  std::string deep = "\\" + repeated("abcdefg\\", 15);
  std::string deep_full = "D:\\" + repeated("ABCDEFG\\", 15);
  const Case cases[] = {
      {"jorlu.cfg", "D:\\BBS\\JORLU.CFG", "jorlu.cfg"},
      {"Jorlu.Cfg", "D:\\BBS\\JORLU.CFG", "Jorlu.Cfg"},
      {"d:jotemp", "D:\\BBS\\JOTEMP", "D:jotemp"},
      {"D:", "D:\\BBS\\", "D:"},
      {"\\in\\x.tic", "D:\\IN\\X.TIC", "\\in\\x.tic"},
      {"/in/x.tic", "D:\\IN\\X.TIC", "\\in\\x.tic"},
      {"D:/In\\x.TIC", "D:\\IN\\X.TIC", "D:\\In\\x.TIC"},
      {"C:\\tmp\\a", "C:\\TMP\\A", "C:\\tmp\\a"},
      // "." and "..": within the name, and climbing into the current directory.
      {".\\x", "D:\\BBS\\X", "x"},
      {"sub\\..\\x", "D:\\BBS\\X", "x"},
      {"sub\\.\\x", "D:\\BBS\\SUB\\X", "sub\\x"},
      {"..\\in\\x", "D:\\IN\\X", "..\\in\\x"},
      {".", "D:\\BBS\\", ""},
      {"..", "D:\\", "..\\"},
      {"sub\\..", "D:\\BBS\\", ""},
      {"..\\..\\x", "", "", false, 64},
      {"\\..\\x", "", "", false, 64},
      {"...", "", "", false, 64},
      {".a", "", "", false, 64},
      {"..a\\x", "", "", false, 64},
      {"a\\\\b", "", "", false, 64},
      // 8.3 shortening.
      {"abcdefgh.txt", "D:\\BBS\\ABCDEFGH.TXT"},
      {"longfilename", "D:\\BBS\\LONGFILE.NAM", "longfile.nam"},
      {"longfilename.zip", "", "", false, 64},
      {"file.text", "D:\\BBS\\FILE.TEX", "file.tex"},
      {"abc.", "D:\\BBS\\ABC."},
      {"a.b.c", "", "", false, 64},
      {"verylongdir\\x", "D:\\BBS\\VERYLONG.DIR\\X"},
      // Forbidden bytes, a colon after the drive among them.
      {"a+b", "", "", false, 64},
      {"a,b", "", "", false, 64},
      {"a;b", "", "", false, 64},
      {"a<b", "", "", false, 64},
      {"a=b", "", "", false, 64},
      {"a>b", "", "", false, 64},
      {"a[b", "", "", false, 64},
      {"a]b", "", "", false, 64},
      {"a|b", "", "", false, 64},
      {"a\"b", "", "", false, 64},
      {"d:a:b", "", "", false, 64},
      {std::string("a\x1f"
                   "b"),
       "", "", false, 64},
      {"a b~!%", "D:\\BBS\\A B~!%"},
      {"\x80\xff", "D:\\BBS\\\x80\xff"},
      // Wildcards: marked in the last component only, outside the 8.3 count.
      {"*.tic", "D:\\BBS\\*.TIC", "*.tic", true},
      {"x?.t*", "D:\\BBS\\X?.T*", "", true},
      {"*\\x", "D:\\BBS\\*\\X", "", false},
      {"abcdefgh*", "D:\\BBS\\ABCDEFGH*", "", true},
      // 128 characters in all, and one more.
      {deep + "abcde", deep_full + "ABCDE"},
      {deep + "abcdef", "", "", false, 64},
      {deep + "abcd\\..\\x", "", "", false, 64},  // too long on the way
      // Every character of the name counts when it comes, also one that goes
      // again: the separator after "..", an extension's fourth character.
      {deep + "ab\\..\\x", "", "", false, 64},
      {deep + "a\\..\\x", deep_full + "X"},
      {deep + "a.bcde", "", "", false, 64},
      {deep + "a.bcd", deep_full + "A.BCD"},
      // An unknown drive has no current directory; its root needs none.
      {"Q:x", "", "", false, 68},
      {"q:\\x", "Q:\\X"},
      {"", "", "", false, 52},
  };
  for (const Case& c : cases) check(system, c);

  ResolvedName out;
  ASSERT_EQ(failure_of(system, "", out, /*for_deletion=*/true), 0);
  EXPECT_EQ(out.absolute_name, "D:\\BBS\\");
  EXPECT_EQ(out.last_component, out.absolute_name.size());
}

// Blanks at the end of a name part or an extension are padding, as in a DOS
// directory entry; elsewhere a blank is a character of the name.
TEST(ResolveFileName, BlanksEndingAPartArePadding) {
  MemorySystem system("D:=/d", "/d/bbs");
  const Case cases[] = {
      {"README  ", "D:\\BBS\\README", "README"},
      {"readme   ", "D:\\BBS\\README", "readme"},  // no dot put in for a ninth blank
      {"abcdefgh   ", "D:\\BBS\\ABCDEFGH", "abcdefgh"},
      {"a.zip  ", "D:\\BBS\\A.ZIP", "a.zip"},
      {"a   .zip", "D:\\BBS\\A.ZIP", "a.zip"},
      {"abcdefgh  .zi ", "D:\\BBS\\ABCDEFGH.ZI", "abcdefgh.zi"},
      {"sub \\x ", "D:\\BBS\\SUB\\X", "sub\\x"},
      {"a b", "D:\\BBS\\A B", "a b"},
      {" a", "D:\\BBS\\ A", " a"},
      {" .a", "D:\\BBS\\ .A", " .a"},
      {"a.b c", "D:\\BBS\\A.B C", "a.b c"},
      // Inner blanks count; those a shortening leaves at the end of a part go.
      {"abcdefg  x", "D:\\BBS\\ABCDEFG. X", "abcdefg. x"},
      {"abcdefg x", "D:\\BBS\\ABCDEFG.X", "abcdefg.x"},
      {"abcdefgh x", "D:\\BBS\\ABCDEFGH. X", "abcdefgh. x"},
      {"a.bc  d", "D:\\BBS\\A.BC", "a.bc"},
      {"a.bc  d\\x", "D:\\BBS\\A.BC\\X", "a.bc\\x"},
      {"        z", "D:\\BBS\\        .Z", "        .z"},  // blanks alone are the name
      {"   \\x", "", "", false, 64},                       // a directory of blanks is an empty one
      {". ", "", "", false, 64},
      {"a. b.c", "", "", false, 64},
  };
  for (const Case& c : cases) check(system, c);
}

// A name given for deletion is refused when the 8.3 rules would change its
// last component: on the host the long and the short spelling are two files.
TEST(ResolveFileName, DeletionRefusesANameTheRulesShorten) {
  MemorySystem system("D:=/d", "/d/bbs");
  const std::pair<std::string, int> cases[] = {
      {"a.zipper", 64},
      {"LONGFILENAMEZIP", 64},
      {"abcdefghi", 64},
      {"a.zip ", 0},
      {"README  ", 0},
      {"abcdefgh", 0},
      {"abcdefgh.zip", 0},
      {"abcdefgh   .zip ", 0},
      {"longdirectory\\a.zip", 0},
      {"*.tic", 0},
      {"abcdefgh*", 0},
      {"abcdefghi*", 64},
      {"a.zi p", 64},
      {"", 0},
  };
  for (const auto& [name, failure] : cases) {
    ResolvedName out;
    EXPECT_EQ(failure_of(system, name, out, /*for_deletion=*/true), failure) << name;
    // Opening resolves the same names, shortened.
    if (!name.empty()) {
      EXPECT_EQ(failure_of(system, name, out), 0) << name;
    }
  }
}

TEST(ResolveFileName, DotDotInTheRootDirectory) {
  MemorySystem system("D:=/d", "/d");
  check(system, {"x", "D:\\X", "x"});
  check(system, {"..\\x", "", "", false, 64});
  check(system, {"..", "", "", false, 64});
}

// The current directory enters as the system reports it: upper-cased, not
// shortened, and counted toward the 128 characters.
TEST(ResolveFileName, CurrentDirectoryEntersUnshortened) {
  std::string long_dir = "Long Directory Name." + repeated("x", 80);
  MemorySystem system("D:=/d", "/d/" + long_dir);
  std::string upper = "LONG DIRECTORY NAME." + repeated("X", 80);
  // 3 + 100 + 1 characters so far; 24 more fit.
  check(system, {"jorlu.cfg", "D:\\" + upper + "\\JORLU.CFG", "jorlu.cfg"});
  check(system, {"abcdefg\\abcdefg\\abcdefg", "D:\\" + upper + "\\ABCDEFG\\ABCDEFG\\ABCDEFG"});
  check(system, {"abcdefg\\abcdefg\\abcdefg\\x", "", "", false, 64});
  check(system, {"..\\x", "D:\\X", "..\\x"});
}

// A change of directory after opening does not move what was resolved; a
// resolution afterwards sees the new directory.
TEST(ResolveFileName, FollowsChangesOfTheCurrentDirectory) {
  MemorySystem system("D:=/d", "/d/bbs");
  system.add_directory("/d/in");
  ASSERT_EQ(system.set_current_directory("\\in"), dos::kOk);
  check(system, {"jorlu.cfg", "D:\\IN\\JORLU.CFG", "jorlu.cfg"});
}

}  // namespace
}  // namespace jorlu
