// The interpreter's pure pieces: reading a command line and expanding '%'.
#include <gtest/gtest.h>

#include "shell/command_line.h"
#include "shell/dos_path.h"
#include "shell/expand.h"

namespace jorlu::shell {
namespace {

using Words = std::vector<std::string>;

// One line and the pieces expected from it; the redirections are listed in the order they stand in
// the line.
struct LineCase {
  const char* line;
  const char* command;
  const char* tail;
  Words arguments;
  std::vector<std::pair<RedirectionKind, std::string>> redirections;
};

constexpr auto kIn = RedirectionKind::kInput;
constexpr auto kOut = RedirectionKind::kOutput;
constexpr auto kAppend = RedirectionKind::kAppend;

TEST(ParseCommandLine, WordArgumentsAndRedirections) {
  // A redirection is cut out of the tail together with the blanks between its operator and target,
  // while the blanks around it stay. So "dir/b *.tic > jotemp " leaves two blanks at the end of
  // the tail: the one before '>' and the one after jotemp.
  const LineCase cases[] = {
      // The program's list line: the word ends at '/', one blank trails.
      {"dir/b *.tic > jotemp ", "dir", "/b *.tic  ", {"/b", "*.tic"}, {{kOut, "jotemp"}}},
      {"echo>f x", "echo", " x", {"x"}, {{kOut, "f"}}},
      {"echo a>>log b", "echo", " a b", {"a", "b"}, {{kAppend, "log"}}},
      {"echo a >> log", "echo", " a ", {"a"}, {{kAppend, "log"}}},
      {"command<script", "command", "", {}, {{kIn, "script"}}},
      {"> out echo x", "echo", " x", {"x"}, {{kOut, "out"}}},
      {"copy a b >NUL.TXT", "copy", " a b ", {"a", "b"}, {{kOut, "NUL.TXT"}}},
      {"sort <in >out", "sort", "  ", {}, {{kIn, "in"}, {kOut, "out"}}},
      // Host paths are arguments, not switches.
      {"copy /srv/x\\A.ZIP /srv/y >nul",
       "copy",
       " /srv/x\\A.ZIP /srv/y ",
       {"/srv/x\\A.ZIP", "/srv/y"},
       {{kOut, "nul"}}},
      {"  \tECHO.hello world", "ECHO.hello", " world", {"world"}, {}},
      {"if not errorlevel 1 if exist D:\\A\\X.ZIP del D:\\IN\\X.ZIP",
       "if",
       " not errorlevel 1 if exist D:\\A\\X.ZIP del D:\\IN\\X.ZIP",
       {"not", "errorlevel", "1", "if", "exist", "D:\\A\\X.ZIP", "del", "D:\\IN\\X.ZIP"},
       {}},
      // A remark keeps everything: no redirection, no pipe.
      {"rem <a> | b", "rem", " <a> | b", {"<a>", "|", "b"}, {}},
      {"   ", "", "", {}, {}},
  };
  for (const LineCase& c : cases) {
    ParsedLine parsed = parse_command_line(c.line);
    EXPECT_FALSE(parsed.syntax_error) << c.line;
    EXPECT_EQ(parsed.command, c.command) << c.line;
    EXPECT_EQ(parsed.tail, c.tail) << c.line;
    EXPECT_EQ(parsed.arguments, c.arguments) << c.line;
    // This must be an ASSERT: the loop below indexes the parsed list by the expected count and
    // would read past the end of a shorter one.
    ASSERT_EQ(parsed.redirections.size(), c.redirections.size()) << c.line;
    for (std::size_t i = 0; i < c.redirections.size(); ++i) {
      EXPECT_EQ(parsed.redirections[i].kind, c.redirections[i].first) << c.line;
      EXPECT_EQ(parsed.redirections[i].target, c.redirections[i].second) << c.line;
    }
    EXPECT_FALSE(parsed.piped) << c.line;
  }
}

TEST(ParseCommandLine, RedirectionWithoutTargetIsASyntaxError) {
  // An operator followed by the end of the line, by blanks only, by another operator or by a pipe
  // has no target.
  for (const char* line : {"echo x >", "echo x > ", "echo >>", "echo < >f", "dir >|x"})
    EXPECT_TRUE(parse_command_line(line).syntax_error) << line;
}

// Parsing stops at the bar. The text after it is handed on unparsed, so "> out" stays in pipe_rest
// and does not count as a redirection of echo.
TEST(ParseCommandLine, PipeEndsTheCommandAndKeepsTheRest) {
  ParsedLine parsed = parse_command_line("echo exit|command > out");
  EXPECT_EQ(parsed.command, "echo");
  EXPECT_EQ(parsed.tail, " exit");
  EXPECT_TRUE(parsed.redirections.empty());
  EXPECT_TRUE(parsed.piped);
  EXPECT_EQ(parsed.pipe_rest, "command > out");
}

// A switch is exactly a slash and one letter. The strict length is what lets a host path such as
// /srv pass as an argument.
TEST(Switches, SlashAndOneLetterOnly) {
  const std::pair<const char*, bool> cases[] = {
      {"/b", true}, {"/B", true},    {"/c", true}, {"/bx", false}, {"/1", false},
      {"/", false}, {"/srv", false}, {"b", false}, {"//", false},  {"/?", false},
  };
  for (const auto& [argument, expected] : cases)
    EXPECT_EQ(is_switch(argument), expected) << argument;
}

// The last part of the path decides, up to its dot or colon: D:\X\NUL is the device, but nul\x is
// a file named x.
TEST(DosPath, DevicesInAnyCaseWithAnyExtension) {
  for (const char* name : {"NUL", "nul", "Nul.txt", "NUL.", "nul:", "D:\\X\\NUL", "/srv/nul.log"})
    EXPECT_TRUE(is_null_device(name)) << name;
  for (const char* name : {"NULL", "nul\\x", "anul", "", "NUL2.TXT"})
    EXPECT_FALSE(is_null_device(name)) << name;
  EXPECT_TRUE(is_console_device("con"));
}

// The directory part keeps its closing separator or colon, so joining the two parts again gives
// back the same path.
TEST(DosPath, SplitAndJoin) {
  EXPECT_EQ(split_path("D:\\IN\\X.ZIP").directory, "D:\\IN\\");
  EXPECT_EQ(split_path("D:\\IN\\X.ZIP").name, "X.ZIP");
  EXPECT_EQ(split_path("D:X.ZIP").directory, "D:");
  EXPECT_EQ(split_path("/srv/in\\X.ZIP").directory, "/srv/in\\");
  EXPECT_EQ(split_path("X.ZIP").directory, "");
  // A backslash is added only when the directory does not already end in a separator or colon.
  // "D:" must stay "D:a.zip", since "D:\a.zip" would mean the root of the drive; an empty
  // directory adds nothing either.
  EXPECT_EQ(join_path("D:\\FILES", "a.zip"), "D:\\FILES\\a.zip");
  EXPECT_EQ(join_path("D:\\FILES\\", "a.zip"), "D:\\FILES\\a.zip");
  EXPECT_EQ(join_path("/srv/files/", "a.zip"), "/srv/files/a.zip");
  EXPECT_EQ(join_path("D:", "a.zip"), "D:a.zip");
  EXPECT_EQ(join_path("", "a.zip"), "a.zip");
}

struct ExpandCase {
  const char* line;
  const char* expanded;
};

TEST(ExpandBatchLine, PercentArgumentsAndEnvironment) {
  // The first word is %0, the batch's own name; a number past the end of the list, such as %3
  // here, expands to nothing.
  const Words args = {"MOVE.BAT", "one", "two"};
  // path stands before PATH on purpose: a search that ignored case from the start would find
  // "lower" for %PATH%.
  const Words environment = {"HOME=/home/bbs", "path=lower", "PATH=upper", "EMPTY=", "X=%1"};
  // The line is read once from left to right. "%%%1%%" is %% for '%', then %1 for "one", then %%
  // for '%', which gives "%one%"; in "%%1" the pair is used up first and the 1 is plain text.
  const ExpandCase cases[] = {
      {"copy D:\\IN\\50%%OFF.ZIP D:\\%%PATH%% >nul", "copy D:\\IN\\50%OFF.ZIP D:\\%PATH% >nul"},
      {"%0 %1 %2 [%3] [%9]", "MOVE.BAT one two [] []"},
      {"%HOME%\\in", "/home/bbs\\in"},
      {"%home%", "/home/bbs"},           // the case of a-z does not matter ...
      {"%PATH% %path%", "upper lower"},  // ... but the exact spelling comes first
      {"[%UNSET%] [%EMPTY%]", "[] []"},
      {"%X%", "%1"},          // a value is not expanded again
      {"50% off", "50 off"},  // a '%' without its closing '%' is dropped
      {"100%", "100"},
      {"%%%%", "%%"},
      {"%%1", "%1"},
      {"%%%1%%", "%one%"},
      {"no percent", "no percent"},
  };
  for (const ExpandCase& c : cases)
    EXPECT_EQ(expand_batch_line(c.line, args, environment), c.expanded) << c.line;
}

TEST(ExpandBatchLine, StopsAtTheLongestLine) {
  // A hundred uses of this argument would make 100,000 characters, so the test needs a limit below
  // that. The result must be cut at exactly the limit, with nothing added.
  const Words args = {"X", std::string(1000, 'a')};
  std::string line;
  for (int i = 0; i < 100; ++i) line += "%1";
  std::string expanded = expand_batch_line(line, args, {});
  EXPECT_EQ(expanded.size(), kLongestExpandedLine);
  EXPECT_EQ(expanded, std::string(kLongestExpandedLine, 'a'));
}

}  // namespace
}  // namespace jorlu::shell
