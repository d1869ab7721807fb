// The manual pages as written in dist/man: both formatters that read them on
// a Debian machine render them without a warning, and as written.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/dist/package_file.h"

namespace jorlu::test {
namespace {

class Manual : public testing::TestWithParam<const char*> {
 protected:
  std::string page() const { return std::string(JORLU_SOURCE_DIR "/dist/man/") + GetParam(); }
};

// Down to style: only what depends on the manuals this machine has (pages
// cross-referenced but not installed, its man database) is let through.
TEST_P(Manual, MandocLintFindsNothing) {
  const RunResult lint =
      shell("mandoc -Tlint -W style '" + page() +
            "' 2>&1 | grep -v -e 'STYLE: referenced manual not found' -e 'outdated mandoc.db'");
  EXPECT_EQ(lint.out, "");
}

TEST_P(Manual, ManRendersWithoutWarnings) {
  const RunResult render =
      shell("MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l '" + page() + "' 2>&1 >/dev/null");
  EXPECT_EQ(render.exit_status, 0);
  EXPECT_EQ(render.out, "");
}

INSTANTIATE_TEST_SUITE_P(Pages, Manual, testing::Values("jorlu.1", "jorlu.cfg.5"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '.') c = '_';
                           return name;
                         });

// A page as a formatter renders it for the terminal, overstrikes removed, its
// lines stripped of their indentation and joined by one blank: a phrase
// reads the same wherever the line breaks fall, and blanks inside a line are
// kept as rendered.
std::string rendered(const std::string& formatter, const std::string& page) {
  const RunResult render = shell("MANWIDTH=80 LC_ALL=C.UTF-8 " + formatter +
                                 " '" JORLU_SOURCE_DIR "/dist/man/" + page + "' | col -bx");
  EXPECT_EQ(render.exit_status, 0) << formatter << " " << page;
  std::string text;
  std::istringstream lines(render.out);
  for (std::string line; std::getline(lines, line);) {
    const auto first = line.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    text += line.substr(first, line.find_last_not_of(' ') + 1 - first) + " ";
  }
  return text;
}

struct Phrases {
  const char* page;
  std::vector<std::string> present;
  std::vector<std::string> absent;
};

// The phrases that carry meaning: the interpreter's message in full (not
// taken for a macro), the run as the tree's user (root on it is refused),
// exit status 3, a repeated command word, and the tag rule with its
// examples, blanks included.
TEST(ManualText, BothFormattersRenderThePhrasesAsWritten) {
  const std::vector<Phrases> pages = {
      {"jorlu.1",
       {"print \u201cNo TIC's to Process...\u201d when there is no ticket",
        "(\u201cFile not found\u201d, \u201cNo TIC's to Process...\u201d)", "Area: AREA",
        "cd /srv/bbs && runuser -u ftn -- jorlu",
        "The run went its course but left something undone",
        "\u2018jorlu --check --check\u2019 is \u2018jorlu --check\u2019",
        "When line 1 begins with the keyword \u2018Area\u2019 and line 4 with \u2018File\u2019, "
        "the ticket is in the classic layout",
        "The tag is the whole value of the first \u2018Area\u2019 line, trailing blanks removed"},
       {"\u201cTIC's to Process", "cd /srv/bbs && jorlu"}},
      {"jorlu.cfg.5",
       {"the last 8 characters of its line 1, with the blanks before them removed",
        "Area NODEDIFF        NODEDIFF            NODEDIFF",
        "Area GAMES           ea GAMES, GAMES     ea GAMES, GAMES",
        "Area PDF_FIDONEWS    PDF_FIDONEWS        PDF_FIDONEWS",
        "Area fsx_info        fsx_info            FSX_INFO",
        "the tag is the whole value of its first \u2018Area\u2019 line, trailing blanks removed",
        "a classic ticket's \u2018Area GAMES\u2019 is matched by the area line \u2018ea "
        "GAMES\u2019 and, where there is none, by \u2018GAMES\u2019",
        "a ticket's \u2018Area PDF_FIDONEWS\u2019 is never moved into the area "
        "\u2018FIDONEWS\u2019",
        "shows the area line read last from jorlu.cfg, the one of the file's last pair, "
        "upper-cased, not the ticket's tag"},
       {"pads", "Area PDF_FIDONEWS    FIDONEWS"}},
  };
  for (const char* formatter : {"man -l", "mandoc -Tutf8"})
    for (const Phrases& page : pages) {
      const std::string text = rendered(formatter, page.page);
      for (const std::string& phrase : page.present)
        EXPECT_NE(text.find(phrase), std::string::npos)
            << formatter << " " << page.page << ": no \"" << phrase << "\" in\n"
            << text;
      for (const std::string& phrase : page.absent)
        EXPECT_EQ(text.find(phrase), std::string::npos)
            << formatter << " " << page.page << ": \"" << phrase << "\"";
    }
}

}  // namespace
}  // namespace jorlu::test
