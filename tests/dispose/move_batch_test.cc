#include <gtest/gtest.h>

#include "dispose/dispose_ticket.h"

namespace jorlu {
namespace {

struct BatchCase {
  const char* inbound;
  const char* name;
  const char* destination;
  const char* copy;
  const char* guarded_delete;
};

TEST(MoveBatch, LinesForEachShapeOfDirectory) {
  const BatchCase cases[] = {
      {"D:\\BBS\\IN", "Games1.zip", "D:\\FILES\\GAMES", "copy D:\\BBS\\IN\\Games1.zip D:\\FILES\\GAMES >nul",
       "if not errorlevel 1 if exist D:\\FILES\\GAMES\\Games1.zip del D:\\BBS\\IN\\Games1.zip"},
      // A final separator on the destination: nothing added or removed.
      {"D:\\IN", "X.ZIP", "D:\\FILES\\GAMES\\", "copy D:\\IN\\X.ZIP D:\\FILES\\GAMES\\ >nul",
       "if not errorlevel 1 if exist D:\\FILES\\GAMES\\X.ZIP del D:\\IN\\X.ZIP"},
      {"/srv/in", "X.ZIP", "/srv/files/", "copy /srv/in\\X.ZIP /srv/files/ >nul",
       "if not errorlevel 1 if exist /srv/files/X.ZIP del /srv/in\\X.ZIP"},
      // A final backslash on the inbound directory gives two in a row.
      {"D:\\IN\\", "X.ZIP", "D:\\OUT", "copy D:\\IN\\\\X.ZIP D:\\OUT >nul",
       "if not errorlevel 1 if exist D:\\OUT\\X.ZIP del D:\\IN\\\\X.ZIP"},
      // Trailing blanks of the name stand in the lines after it.
      {"D:\\IN", "X.ZIP  ", "D:\\OUT", "copy D:\\IN\\X.ZIP   D:\\OUT >nul",
       "if not errorlevel 1 if exist D:\\OUT\\X.ZIP   del D:\\IN\\X.ZIP  "},
      // Every '%' is doubled so the interpreter does not expand it.
      {"D:\\IN%1", "50%OFF.ZIP", "D:\\%PATH%", "copy D:\\IN%%1\\50%%OFF.ZIP D:\\%%PATH%% >nul",
       "if not errorlevel 1 if exist D:\\%%PATH%%\\50%%OFF.ZIP del D:\\IN%%1\\50%%OFF.ZIP"},
  };
  for (const auto& c : cases) {
    MoveBatch batch = move_batch(c.inbound, c.name, c.destination);
    EXPECT_EQ(batch.echo_off, "@echo off");
    EXPECT_EQ(batch.copy, c.copy);
    EXPECT_EQ(batch.guarded_delete, c.guarded_delete);
  }
}

TEST(PlainFileName, AcceptsOnlyANameInTheCurrentDirectory) {
  const std::pair<std::string, bool> cases[] = {
      {"GAMES1.ZIP", true},   {"games1.zip", true},  {"X.ZIP  ", true},  {"50%OFF.ZIP", true},
      {"\x80\xff.ZIP", true}, {"LONGFILENAME.ZIP", true},
      {"", false},            {"   ", false},        {".HIDDEN", false}, {"A B.ZIP", false},
      {"A\tB", false},        {"*.ZIP", false},      {"A?.ZIP", false},  {"C:X", false},
      {"..\\X", false},       {"A/B", false},        {"a>b", false},     {"A<B", false},
      {"A|B", false},         {"A\"B", false},       {"A+B", false},     {"A,B", false},
      {"A;B", false},         {"A=B", false},        {"A[B", false},     {"A]B", false},
      {std::string("A\0B", 3), false}, {"A\x1b[2J", false},
  };
  for (const auto& [name, plain] : cases) EXPECT_EQ(is_plain_file_name(name), plain) << name;
}

}  // namespace
}  // namespace jorlu
