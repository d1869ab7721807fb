// The real jorlu and command.com where the inbound or an area is not what it
// should be: symlinks and read-only files at the temporaries' names, areas that
// cannot take a file (a full disk and a read-only mount in a private mount
// namespace, a directory in the way), and a file still being written. Nothing
// outside is written, and every file that does not arrive stays in the
// inbound and is named on standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <sstream>
#include <thread>

#include "tests/e2e/bbs_tree.h"
#include "tests/support/private_mounts.h"

namespace jorlu::test {
namespace {

// The interpreter's lines of `text` that mention `word` (jorlu's own lines,
// after the run, aside); each must end in CR LF.
std::vector<std::string> lines_naming(const std::string& text, const std::string& word) {
  std::vector<std::string> found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(word) == std::string::npos || line.rfind("jorlu: ", 0) == 0) continue;
    EXPECT_FALSE(line.empty() || line.back() != '\r') << line;
    found.push_back(line);
  }
  return found;
}

TEST(UnsafePlaces, TemporaryNamesThatAreSymlinksOrReadOnlyAreNeverWritten) {
  struct Case {
    const char* name;  // in the inbound
    bool symlink;      // to an outside file, else a read-only file of its own
  };
  for (const Case& c : {Case{"jotemp", true}, Case{"JOTEMP.BAT", true}, Case{"jotemp.bat", false},
                        Case{"JOTEMP", false}}) {
    BbsTree bbs;
    bbs.tree().mkdir("FILES/AREA");
    bbs.configure("N", {{"ABCDEFGH", bbs.area("AREA")}});
    bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
    bbs.announce("ONE.ZIP", "one");
    std::string outside = bbs.tree().write("outside", "keep me");
    std::string at = bbs.inbound() + "/" + c.name;
    if (c.symlink) {
      ASSERT_EQ(symlink(outside.c_str(), at.c_str()), 0);
    } else {
      bbs.tree().write(std::string("BBS/IN/") + c.name, "read-only");
      chmod(at.c_str(), 0444);
    }
    RunResult r = bbs.run();
    EXPECT_EQ(r.exit_status, 1) << c.name;
    EXPECT_EQ(bbs.tree().read("outside"), "keep me") << c.name;
    // Refused as access is refused: the run ends in the trap, the file is kept.
    std::string trap = kTrapBytes;
    EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), trap.size())), trap) << c.name;
    EXPECT_EQ(bbs.tree().read("BBS/IN/ONE.ZIP"), "one") << c.name;
    struct stat info;
    ASSERT_EQ(lstat(at.c_str(), &info), 0) << c.name;
    if (c.symlink) {
      EXPECT_TRUE(S_ISLNK(info.st_mode)) << c.name;
    } else {
      EXPECT_EQ(bbs.tree().read(std::string("BBS/IN/") + c.name), "read-only") << c.name;
    }
  }
}

// An inbound whose DOS path ("C:" and the host path) leaves a short ticket
// name room but not JOTEMP.BAT: the run fails before it lists or deletes a
// ticket, instead of deleting one per run and trapping at the batch.
TEST(UnsafePlaces, AnInboundTooDeepForTheBatchFailsBeforeAnyTicketIsDeleted) {
  for (std::size_t length : {117u, 118u, 120u, 122u}) {
    SCOPED_TRACE(length);
    BbsTree bbs;
    bbs.tree().mkdir("FILES/AREA");
    bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
    bbs.announce("ONE.ZIP", "one");
    std::string base = bbs.tree().path() + "/";
    ASSERT_LT(base.size() + 2, length);
    std::string inbound = base + std::string(length - 2 - base.size(), 'i');
    ASSERT_EQ(::rename(bbs.inbound().c_str(), inbound.c_str()), 0);
    bbs.write_config({bbs.home(), inbound, "N", "ABCDEFGH", bbs.area("AREA")});
    RunResult r = bbs.run();
    std::string relative = inbound.substr(base.size());
    if (length <= 117) {
      EXPECT_EQ(mask_clock(r.out), banner_bytes() +
                                       crlf_lines({"File: ONE.ZIP", "Area: ABCDEFGH",
                                                   "Moving to " + bbs.area("AREA"), ""}) +
                                       closing_bytes());
      EXPECT_EQ(bbs.tree().list(relative), std::vector<std::string>{});
      EXPECT_EQ(bbs.tree().read("FILES/AREA/ONE.ZIP"), "one");
    } else {
      EXPECT_EQ(mask_clock(r.out), banner_bytes() + kTrapBytes);
      EXPECT_EQ(bbs.tree().list(relative), (std::vector<std::string>{"A.TIC", "ONE.ZIP"}));
      EXPECT_EQ(bbs.tree().list("FILES/AREA"), std::vector<std::string>{});
    }
  }
}

// A hard link planted at a temporary's name, in any case: the list or the
// batch goes into a file of the run's own, the linked file elsewhere keeps its
// bytes, and the run goes on as if the name had been free.
TEST(UnsafePlaces, TemporaryNamesThatAreHardLinksAreReplacedNotWrittenInPlace) {
  for (const char* name : {"jotemp", "JOTEMP", "jotemp.bat", "JOTEMP.BAT", "Jotemp.Bat"}) {
    SCOPED_TRACE(name);
    BbsTree bbs;
    bbs.tree().mkdir("FILES/AREA");
    bbs.configure("N", {{"ABCDEFGH", bbs.area("AREA")}});
    bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
    bbs.announce("ONE.ZIP", "one");
    std::string outside = bbs.tree().write("outside", "keep me");
    ASSERT_EQ(::link(outside.c_str(), (bbs.inbound() + "/" + name).c_str()), 0);
    RunResult r = bbs.run();
    EXPECT_EQ(mask_clock(r.out), banner_bytes() +
                                     crlf_lines({"File: ONE.ZIP", "Area: ABCDEFGH",
                                                 "Moving to " + bbs.area("AREA"), ""}) +
                                     closing_bytes());
    EXPECT_EQ(bbs.tree().read("outside"), "keep me");
    struct stat info;
    ASSERT_EQ(::stat(outside.c_str(), &info), 0);
    EXPECT_EQ(info.st_nlink, 1u);
    EXPECT_EQ(bbs.tree().list("BBS/IN"), std::vector<std::string>{});
    EXPECT_EQ(bbs.tree().read("FILES/AREA/ONE.ZIP"), "one");
  }
}

TEST(UnsafePlaces, EveryCopyThatDoesNotArriveIsNamedOnStandardError) {
  BbsTree bbs;
  for (const char* area : {"FULL", "READONLY", "INWAY", "FINE"})
    bbs.tree().mkdir(std::string("FILES/") + area);
  bbs.tree().mkdir("FILES/INWAY/BLOCKED.ZIP");
  bbs.configure("N", {{"FULLAREA", bbs.area("FULL")},
                      {"READONLY", bbs.area("READONLY")},
                      {"INTHEWAY", bbs.area("INWAY")},
                      {"FINEAREA", bbs.area("FINE")}});
  const std::pair<const char*, const char*> files[] = {
      {"FULLAREA", "HUGE.ZIP"}, {"READONLY", "SHUT.ZIP"}, {"INTHEWAY", "BLOCKED.ZIP"}};
  std::string huge(256 * 1024, 'h');
  char ticket = 'A';
  for (auto [area, file] : files) {
    bbs.ticket(std::string(1, ticket++) + ".TIC", std::string("Area ") + area,
               std::string("File ") + file);
    bbs.announce(file, file == std::string("HUGE.ZIP") ? huge : file);
  }
  bbs.ticket("Z.TIC", "Area FINEAREA", "File FITS.ZIP");
  bbs.announce("FITS.ZIP", "fits");

  RunResult r = run_in_private_mounts(
      "mount -t tmpfs -o size=64k,mode=0755 tmpfs \"$T/FILES/FULL\" || exit 99\n"
      "mount --bind \"$T/FILES/READONLY\" \"$T/FILES/READONLY\" && "
      "mount -o remount,bind,ro \"$T/FILES/READONLY\" || exit 99\n"
      "cd \"$T/BBS\" && \"$JORLU\" > \"$T/out\" 2> \"$T/err\"\n"
      "ls -A \"$T/FILES/FULL\" \"$T/FILES/READONLY\" > \"$T/areas\"\n",
      bbs.run_options("", {{"T", bbs.tree().path()}, {"JORLU", jorlu_path()}}));
  if (skipped_for_mounts(r)) GTEST_SKIP() << "no private mounts here: " << r.err;
  ASSERT_EQ(r.exit_status, 0) << r.err;

  std::string err = bbs.tree().read("err");
  for (auto [area, file] : files) {
    EXPECT_EQ(lines_naming(err, file).size(), 1u) << file << "\n" << err;
    EXPECT_TRUE(bbs.tree().exists(std::string("BBS/IN/") + file)) << file;
  }
  EXPECT_EQ(lines_naming(err, "HUGE.ZIP").at(0).rfind("Insufficient disk space - ", 0), 0u) << err;
  EXPECT_EQ(bbs.tree().read("BBS/IN/HUGE.ZIP"), huge);
  EXPECT_EQ(lines_naming(err, "FITS.ZIP"), std::vector<std::string>{});
  EXPECT_EQ(bbs.tree().read("FILES/FINE/FITS.ZIP"), "fits");
  // Nothing half-made in the areas that refused.
  EXPECT_EQ(bbs.tree().read("areas").find(".ZIP"), std::string::npos) << bbs.tree().read("areas");
}

TEST(UnsafePlaces, AFileStillBeingWrittenStaysInTheInboundWhole) {
  BbsTree bbs;
  bbs.tree().mkdir("FILES/AREA");
  bbs.configure("N", {{"ABCDEFGH", bbs.area("AREA")}});
  bbs.ticket("A.TIC", "Area ABCDEFGH", "File GROWING.ZIP");
  std::string path = bbs.announce("GROWING.ZIP", std::string(8 << 20, 'g'));

  // A writer appending for as long as the run lasts.
  std::atomic<bool> stop{false};
  std::size_t appended = 0;
  std::thread writer([&] {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    while (fd >= 0 && !stop) {
      if (write(fd, "more", 4) == 4) appended += 4;
    }
    if (fd >= 0) close(fd);
  });
  RunResult r = bbs.run();
  stop = true;
  writer.join();

  EXPECT_EQ(r.exit_status, 3);
  EXPECT_EQ(lines_naming(r.err, "GROWING.ZIP").size(), 1u) << r.err;
  EXPECT_TRUE(bbs.tree().exists("BBS/IN/A.TIC"));
  ASSERT_TRUE(bbs.tree().exists("BBS/IN/GROWING.ZIP"));
  EXPECT_EQ(bbs.tree().read("BBS/IN/GROWING.ZIP").size(), (8u << 20) + appended);
  EXPECT_FALSE(bbs.tree().exists("FILES/AREA/GROWING.ZIP"));
}

}  // namespace
}  // namespace jorlu::test
