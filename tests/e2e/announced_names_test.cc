// The file a run deletes is always the file the ticket announces, through the
// real jorlu and command.com: a DOS device name is refused and its file kept,
// an orphan goes under the ticket's own spelling, and the move batch names
// the one host file it found, whatever spelling arrives while it runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "sys/text.h"
#include "tests/e2e/bbs_tree.h"

namespace jorlu::test {
namespace {

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

const char* const kDeviceNames[] = {
    "nul.zip", "NUL",  "Nul.txt",  "nul.tar.gz", "con.zip", "aux",      "prn.txt", "com1.zip",
    "Com4",    "lpt1", "LPT3.ARJ", "clock$.zip", "Aux.Lzh", "com2.ZIP", "lpt2",    "COM3.7z"};

// A copy onto a device discards the data or is refused; the guard's "if
// exist" would then hold for NUL and the deletion take the file. The ticket,
// taken before the refusal, is put back.
TEST(AnnouncedNames, ADeviceNameIsRefusedAfterMovingToAndTheFileKept) {
  for (const char* name : kDeviceNames) {
    SCOPED_TRACE(name);
    BbsTree bbs;
    bbs.tree().mkdir("FILES/AREA");
    bbs.configure("N", {{"ABCDEFGH", bbs.area("AREA")}});
    bbs.ticket("A.TIC", "Area ABCDEFGH", std::string("File ") + name);
    bbs.announce(name, "the announced file");
    RunResult r = bbs.run();
    std::string upper = upper_case(name);
    EXPECT_EQ(mask_clock(r.out), banner_bytes() +
                                     crlf_lines({"File: " + upper, "Area: ABCDEFGH",
                                                 "Moving to " + bbs.area("AREA")}) +
                                     kTrapBytes);
    EXPECT_EQ(bbs.tree().read(std::string("BBS/IN/") + name), "the announced file");
    EXPECT_EQ(sorted(bbs.tree().list("BBS/IN")), sorted({"A.TIC", name, "jotemp"}));
    EXPECT_EQ(bbs.tree().list("FILES/AREA"), std::vector<std::string>{});
  }
}

// The orphan deletion names the file too: refused the same way.
TEST(AnnouncedNames, ADeviceNamedOrphanIsRefusedAndKept) {
  for (const char* name : {"nul.zip", "NUL", "aux", "Clock$.txt"}) {
    SCOPED_TRACE(name);
    BbsTree bbs;
    bbs.configure("Y", {{"ABCDEFGH", bbs.area("AREA")}});
    bbs.ticket("A.TIC", "Area OTHERTAG", std::string("File ") + name);
    bbs.announce(name, "the announced file");
    RunResult r = bbs.run();
    std::string upper = upper_case(name);
    EXPECT_EQ(mask_clock(r.out),
              banner_bytes() +
                  crlf_lines({"File: " + upper, "Area: ABCDEFGH", "Orphan File Deleted!"}) +
                  kTrapBytes);
    EXPECT_EQ(bbs.tree().read(std::string("BBS/IN/") + name), "the announced file");
  }
}

// Of the spellings in the inbound, the orphan deletion takes the ticket's own;
// only where the inbound has none spelled so, the first that equals it
// case-blind in byte order.
TEST(AnnouncedNames, AnOrphanIsDeletedUnderTheTicketsOwnSpelling) {
  struct Case {
    const char* announced;
    std::vector<std::string> present;
    const char* deleted;
  } cases[] = {
      {"games1.zip", {"GAMES1.ZIP", "games1.zip"}, "games1.zip"},
      {"Games1.Zip", {"GAMES1.ZIP", "Games1.Zip", "games1.zip"}, "Games1.Zip"},
      {"readme.txt", {"README.TXT", "readme.txt"}, "readme.txt"},
      {"GAMES1.ZIP", {"GAMES1.ZIP", "games1.zip"}, "GAMES1.ZIP"},
      // None spelled so: the case-blind rule's one spelling.
      {"Games1.zip", {"GAMES1.ZIP", "games1.zip"}, "GAMES1.ZIP"},
      {"GAMES1.ZIP", {"games1.zip"}, "games1.zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.announced);
    BbsTree bbs;
    bbs.configure("Y", {{"ABCDEFGH", bbs.area("AREA")}});
    bbs.ticket("A.TIC", "Area OTHERTAG", std::string("File ") + c.announced);
    for (const std::string& name : c.present) bbs.announce(name, name);
    RunResult r = bbs.run();
    std::string upper = upper_case(c.announced);
    EXPECT_EQ(mask_clock(r.out),
              banner_bytes() +
                  crlf_lines({"File: " + upper, "Area: ABCDEFGH", "Orphan File Deleted!", ""}) +
                  closing_bytes());
    std::vector<std::string> left = c.present;
    left.erase(std::find(left.begin(), left.end(), c.deleted));
    EXPECT_EQ(sorted(bbs.tree().list("BBS/IN")), sorted(left));
    for (const std::string& name : left) EXPECT_EQ(bbs.tree().read("BBS/IN/" + name), name);
  }
}

// An interpreter in front of the real one that carries the move batch out a
// line at a time, the way the real one does, and between the copy and the
// guarded deletion renames $NEWER into the inbound as $ARRIVES: a newer
// file of another spelling arriving while the copy runs.
std::string write_staging_interpreter(const TempTree& scratch) {
  std::string path = scratch.write("stagecom.sh", R"(#!/bin/bash
case "$1" in
  *jotemp.bat*) ;;
  *) exec "$REAL" "$1" ;;
esac
mapfile -t lines < <(tr -d '\r' < jotemp.bat)
echo "${lines[1]}" >> "$BATCHLOG"
echo "${lines[2]}" >> "$BATCHLOG"
"$REAL" "/C ${lines[1]}"
copied=$?
mv "$NEWER" "$ARRIVES"
guard="${lines[2]#if not errorlevel 1 }"
if [ $copied -eq 0 ]; then "$REAL" "/C $guard"; fi
)");
  ::chmod(path.c_str(), 0755);
  return path;
}

TEST(AnnouncedNames, TheBatchDeletesTheFileItCopiedNotANewerSpelling) {
  BbsTree bbs;
  TempTree scratch;
  bbs.tree().mkdir("FILES/AREA");
  bbs.configure("N", {{"ABCDEFGH", bbs.area("AREA")}});
  bbs.ticket("A.TIC", "Area ABCDEFGH", "File GAMES1.ZIP");
  bbs.announce("games1.zip", "the old one");
  std::string newer = scratch.write("newer", "the newer one");
  RunResult r = bbs.run("", {{"COMSPEC", "C:" + write_staging_interpreter(scratch)},
                             {"REAL", command_com_path()},
                             {"BATCHLOG", scratch.at("batch")},
                             {"NEWER", newer},
                             {"ARRIVES", bbs.inbound() + "/GAMES1.ZIP"}});
  EXPECT_EQ(mask_clock(r.out), banner_bytes() +
                                   crlf_lines({"File: GAMES1.ZIP", "Area: ABCDEFGH",
                                               "Moving to " + bbs.area("AREA"), ""}) +
                                   closing_bytes());
  // The newer file was never copied: it stays, and the copied one is gone.
  EXPECT_EQ(bbs.tree().list("BBS/IN"), std::vector<std::string>{"GAMES1.ZIP"})
      << scratch.read("batch");
  EXPECT_EQ(bbs.tree().read("BBS/IN/GAMES1.ZIP"), "the newer one");
  EXPECT_EQ(bbs.tree().list("FILES/AREA"), std::vector<std::string>{"games1.zip"});
  EXPECT_EQ(bbs.tree().read("FILES/AREA/games1.zip"), "the old one");
}

}  // namespace
}  // namespace jorlu::test
