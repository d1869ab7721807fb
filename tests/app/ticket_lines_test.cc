/*
 * Checks the two functions that cut a field out of a ticket line, each against a table of lines
 * and expected results.
 */
#include <gtest/gtest.h>

#include "app/ticket_lines.h"

namespace jorlu {
namespace {

// The cut comes before the trim: "Area GAMES" keeps its last eight, "ea GAMES", whose leading
// character is no blank.
TEST(TicketLines, AreaTagIsTheLastEightCharactersLessLeadingBlanks) {
  const std::pair<const char*, const char*> cases[] = {
      {"Area ABCDEFGH", "ABCDEFGH"},  {"Area ABCDEFGHIJ", "CDEFGHIJ"}, {"Area GAMES", "ea GAMES"},
      {"Area SDS", "Area SDS"},       {"   GAMES", "GAMES"},           {"Area ABCDEFGH ", "BCDEFGH "},
      {"", ""},                       {"\tGAMES", "\tGAMES"},          {"Area     GAMES", "GAMES"},
  };
  for (const auto& [line, tag] : cases) EXPECT_EQ(area_tag_of(line), tag) << line;
}

// A run of blanks separates as one does, and a line without a blank comes back whole.
TEST(TicketLines, FileNameIsTheTextAfterTheFirstBlank) {
  const std::pair<const char*, const char*> cases[] = {
      {"File NAME.ZIP", "NAME.ZIP"}, {"File   NAME.ZIP", "NAME.ZIP"}, {"File NAME.ZIP ", "NAME.ZIP "},
      {"NAME.ZIP", "NAME.ZIP"},      {"File", "File"},                {"File ", ""},
      {"", ""},                      {"File\tNAME.ZIP", "File\tNAME.ZIP"},
      {"File A B", "A B"},
  };
  for (const auto& [line, name] : cases) EXPECT_EQ(file_name_of(line), name) << line;
}

}  // namespace
}  // namespace jorlu
