#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "sys/text.h"
#include "tests/support/linux_system.h"
#include "tests/support/temp_tree.h"
#include "tests/sys/files/drive_d.h"

namespace jorlu {
namespace {

using test::DriveD;
using test::TempTree;

// A new name asked for again and again in a large directory while entries in
// every spelling come and go behind the mapper's back: each answer is what
// reading the directory gives at that moment.
TEST(CaseMemory, RepeatedLookUpsFollowTheDirectory) {
  TempTree tree;
  tree.mkdir("in");
  tree.mkdir("elsewhere");
  for (int i = 0; i < 2000; ++i) tree.write("in/T" + std::to_string(i) + ".TIC", "");
  DriveD drive(tree);
  test::LinuxSystem system;
  auto in = [&](const std::string& name) { return tree.at("in/" + name); };
  auto make = [&](const std::string& name) { tree.write("in/" + name, ""); };
  auto remove = [&](const std::string& name) { ASSERT_EQ(::unlink(in(name).c_str()), 0); };
  auto rename = [](const std::string& from, const std::string& to) {
    ASSERT_EQ(std::rename(from.c_str(), to.c_str()), 0);
  };
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"nothing yet", [] {}},
      {"made upper", [&] { make("JOTEMP.BAT"); }},
      {"made a later spelling", [&] { make("jOTEMP.BAT"); }},
      {"removed the first", [&] { remove("JOTEMP.BAT"); }},
      {"renamed away", [&] { rename(in("jOTEMP.BAT"), in("OTHER.X")); }},
      {"renamed in", [&] { rename(tree.write("elsewhere/f", ""), in("JoTemp.bat")); }},
      {"removed", [&] { remove("JoTemp.bat"); }},
      {"a directory", [&] { tree.mkdir("in/JOTEMP.bat"); }},
      {"the directory gone", [&] { ASSERT_EQ(::rmdir(in("JOTEMP.bat").c_str()), 0); }},
      {"the exact spelling", [&] { make("jotemp.bat"); }},
      {"a second link in another spelling",
       [&] { ASSERT_EQ(::link(in("jotemp.bat").c_str(), in("JOTEMP.BAt").c_str()), 0); }},
      {"only the link", [&] { remove("jotemp.bat"); }},
      {"none", [&] { remove("JOTEMP.BAt"); }},
      {"the directory replaced",
       [&] {
         rename(tree.at("in"), tree.at("in.old"));
         tree.mkdir("in");
         make("JOtemp.bat");
       }},
  };
  for (const auto& [what, step] : steps) {
    step();
    std::string expected = in("jotemp.bat");
    if (!std::filesystem::exists(expected))
      for (const std::string& entry : tree.list("in"))
        if (equal_ignoring_case(entry, "jotemp.bat")) {
          expected = in(entry);
          break;
        }
    FileInfo info;
    DosError error = system.file_info("D:\\IN\\jotemp.bat", info);
    if (std::filesystem::exists(expected)) {
      ASSERT_EQ(error, dos::kOk) << what;
      EXPECT_EQ(info.host_path, expected) << what;
    } else {
      EXPECT_EQ(error, dos::kFileNotFound) << what;
    }
    // Another name between, as a run maps many.
    (void)system.file_info("D:\\elsewhere", info);  // only the mapping counts
  }
}

// Another process makes, renames and removes spellings of the name while the
// mapper asks for it: once that process has ended, the answer is again what
// reading the directory gives, round after round.
TEST(CaseMemory, LookUpsDuringAnotherProcessesChangesSettleOnTheDirectory) {
  TempTree tree;
  tree.mkdir("in");
  for (int i = 0; i < 2000; ++i) tree.write("in/T" + std::to_string(i) + ".TIC", "");
  DriveD drive(tree);
  test::LinuxSystem system;
  const std::string in = tree.at("in") + "/";
  const char* spellings[] = {"JOTEMP.BAT", "jotemp.BAT", "JoTemp.bat", "jOTEMP.BAT", "jotemp.baT"};
  for (int round = 0; round < 60; ++round) {
    pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      std::mt19937 random(static_cast<unsigned>(round));
      for (int step = 0; step < 40; ++step) {
        std::string a = in + spellings[random() % 5], b = in + spellings[random() % 5];
        switch (random() % 3) {
          case 0:
            ::close(::open(a.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
            break;
          case 1:
            ::rename(a.c_str(), b.c_str());
            break;
          default:
            ::unlink(a.c_str());
        }
      }
      ::_exit(0);
    }
    FileInfo info;
    int status = 0;
    while (::waitpid(writer, &status, WNOHANG) == 0) {
      // Only the mappings count, not what they find.
      (void)system.file_info("D:\\IN\\jotemp.bat", info);
      (void)system.file_info("D:\\IN", info);
    }
    std::string expected;
    for (const std::string& entry : tree.list("in"))
      if (equal_ignoring_case(entry, "jotemp.bat") && (expected.empty() || entry < expected))
        expected = entry;
    DosError error = system.file_info("D:\\IN\\jotemp.bat", info);
    if (expected.empty()) {
      EXPECT_EQ(error, dos::kFileNotFound) << "round " << round;
    } else {
      ASSERT_EQ(error, dos::kOk) << "round " << round;
      EXPECT_EQ(info.host_path, in + expected) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace jorlu
