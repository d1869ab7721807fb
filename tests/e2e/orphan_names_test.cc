// Orphans deleted with the switch on, through the real jorlu: the name the
// ticket announces deletes that one file or, when the host holds it under a
// longer spelling than DOS names, nothing.
#include <gtest/gtest.h>

#include "tests/e2e/bbs_tree.h"

namespace jorlu::test {
namespace {

// Blanks after a name are padding, as in a DOS directory entry.
TEST(OrphanNames, TrailingBlanksNameTheFileBeforeThem) {
  BbsTree bbs;
  bbs.configure("Y", {{"NODEDIFF", bbs.area("NODELIST")}});
  bbs.ticket("ORPHAN.TIC", "Area SDSGAMES", "File README  ");
  bbs.ticket("OTHER.TIC", "Area SDSGAMES", "File notes.txt ");
  bbs.announce("README");
  bbs.announce("notes.txt");
  bbs.announce("KEEP.ZIP");
  RunResult r = bbs.run();
  EXPECT_EQ(mask_clock(r.out),
            banner_bytes() +
                crlf_lines({"File: README  ", "Area: NODEDIFF", "Orphan File Deleted!", "",
                            "File: NOTES.TXT ", "Area: NODEDIFF", "Orphan File Deleted!", ""}) +
                closing_bytes());
  EXPECT_EQ(bbs.tree().list("BBS/IN"), std::vector<std::string>{"KEEP.ZIP"});
}

// "a.zipper" would resolve to A.ZIP and "LONGFILENAMEZIP" to LONGFILE.NAM:
// on the host those are other files, so the deletion is refused.
TEST(OrphanNames, NameTheRulesWouldShortenDeletesNothing) {
  const std::pair<const char*, const char*> cases[] = {{"a.zipper", "A.ZIP"},
                                                       {"LONGFILENAMEZIP", "LONGFILE.NAM"}};
  for (const auto& [announced, short_spelling] : cases) {
    BbsTree bbs;
    bbs.configure("Y", {{"NODEDIFF", bbs.area("NODELIST")}});
    bbs.ticket("ORPHAN.TIC", "Area SDSGAMES", std::string("File ") + announced);
    bbs.announce(announced, "the announced file");
    bbs.announce(short_spelling, "another file");
    RunResult r = bbs.run();
    std::string upper = announced;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(mask_clock(r.out),
              banner_bytes() +
                  crlf_lines({"File: " + upper, "Area: NODEDIFF", "Orphan File Deleted!"}) +
                  kTrapBytes)
        << announced;
    EXPECT_EQ(bbs.tree().read(std::string("BBS/IN/") + announced), "the announced file");
    EXPECT_EQ(bbs.tree().read(std::string("BBS/IN/") + short_spelling), "another file");
  }
}

}  // namespace
}  // namespace jorlu::test
