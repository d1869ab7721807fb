// Only an ordinary file is moved: an announced name that is a directory, a
// symlink or a special file in the inbound directory ends the run in the trap
// after "Moving to", with no batch written and nothing copied, deleted or
// touched outside the inbound directory, and the ticket put back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "tests/e2e/bbs_tree.h"

namespace jorlu::test {
namespace {

TEST(AnnouncedKind, AnythingButAnOrdinaryFileIsRefused) {
  struct Case {
    const char* what;
    std::function<void(const BbsTree&)> make;  // makes BBS/IN/SECURE
  } cases[] = {
      {"a directory",
       [](const BbsTree& bbs) {
         bbs.tree().mkdir("BBS/IN/SECURE");
         bbs.tree().write("BBS/IN/SECURE/FILES.BBS", "private list");
       }},
      {"a symlink to a directory",
       [](const BbsTree& bbs) {
         ASSERT_EQ(
             ::symlink(bbs.tree().at("PRIVATE").c_str(), bbs.tree().at("BBS/IN/SECURE").c_str()),
             0);
       }},
      {"a symlink to an outside file",
       [](const BbsTree& bbs) {
         ASSERT_EQ(::symlink(bbs.tree().at("PRIVATE/shadow").c_str(),
                             bbs.tree().at("BBS/IN/SECURE").c_str()),
                   0);
       }},
      {"a dangling symlink",
       [](const BbsTree& bbs) {
         ASSERT_EQ(::symlink(bbs.tree().at("PRIVATE/gone").c_str(),
                             bbs.tree().at("BBS/IN/SECURE").c_str()),
                   0);
       }},
      {"a FIFO",
       [](const BbsTree& bbs) {
         ASSERT_EQ(::mkfifo(bbs.tree().at("BBS/IN/SECURE").c_str(), 0644), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BbsTree bbs;
    bbs.tree().write("PRIVATE/shadow", "root:secret");
    bbs.tree().write("PRIVATE/FILES.BBS", "private list");
    bbs.tree().write("FILES/AREA/FILES.BBS", "public list");
    bbs.configure("N", {{"ABCDEFGH", bbs.area("AREA")}});
    bbs.ticket("A.TIC", "Area ABCDEFGH", "File secure ");
    c.make(bbs);
    RunResult r = bbs.run();
    EXPECT_EQ(mask_clock(r.out),
              banner_bytes() +
                  crlf_lines({"File: SECURE ", "Area: ABCDEFGH", "Moving to " + bbs.area("AREA")}) +
                  kTrapBytes);
    EXPECT_EQ(bbs.tree().list("BBS/IN"), (std::vector<std::string>{"A.TIC", "SECURE", "jotemp"}));
    EXPECT_EQ(bbs.tree().list("FILES/AREA"), std::vector<std::string>{"FILES.BBS"});
    EXPECT_EQ(bbs.tree().read("FILES/AREA/FILES.BBS"), "public list");
    EXPECT_EQ(bbs.tree().list("PRIVATE"), (std::vector<std::string>{"FILES.BBS", "shadow"}));
    EXPECT_EQ(bbs.tree().read("PRIVATE/shadow"), "root:secret");
  }
}

// A file that has not arrived yet is no reason to stop: its ticket waits for
// it, untouched, and the next ticket is handled.
TEST(AnnouncedKind, FileNotThereYetIsNotRefused) {
  BbsTree bbs;
  bbs.tree().mkdir("FILES/AREA");
  bbs.configure("N", {{"ABCDEFGH", bbs.area("AREA")}});
  bbs.ticket("A.TIC", "Area ABCDEFGH", "File LATER.ZIP");
  bbs.ticket("B.TIC", "Area ABCDEFGH", "File NOW.ZIP");
  bbs.announce("NOW.ZIP", "now");
  RunResult r = bbs.run();
  std::string moving = "Moving to " + bbs.area("AREA");
  EXPECT_EQ(r.exit_status, 3);
  EXPECT_EQ(mask_clock(r.out), banner_bytes() +
                                   crlf_lines({"File: NOW.ZIP", "Area: ABCDEFGH", moving, ""}) +
                                   closing_bytes());
  EXPECT_EQ(bbs.tree().list("FILES/AREA"), std::vector<std::string>{"NOW.ZIP"});
  EXPECT_EQ(bbs.tree().list("BBS/IN"), std::vector<std::string>{"A.TIC"});
}

}  // namespace
}  // namespace jorlu::test
