// A run killed at any moment loses nothing: jorlu is started in its own
// process group and killed at random points (a fixed seed), either the whole
// group or only the interpreter it runs, and restarted. After every kill each
// announced file is whole in the inbound directory or in its area, and a last
// run completes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>

#include "tests/e2e/bbs_tree.h"

namespace jorlu::test {
namespace {

constexpr int kTickets = 50;
constexpr int kAreas = 5;
constexpr int kKills = 100;

pid_t start_jorlu(const BbsTree& bbs) {
  return start_program(jorlu_path(), bbs.run_options(), {}, /*own_group=*/true);
}

// Waits for every process of the group; orphans come to this process, the
// subreaper.
void reap_group(pid_t group) {
  int status;
  while (waitpid(-group, &status, 0) > 0 || errno == EINTR) {
  }
}

// The interpreter jorlu is running right now, 0 when none. Only a child that
// runs command.com counts: a sanitizer's helper at exit is a child as well.
pid_t interpreter_child(pid_t jorlu) {
  std::ifstream children("/proc/" + std::to_string(jorlu) + "/task/" + std::to_string(jorlu) +
                         "/children");
  pid_t child = 0;
  while (children >> child) {
    std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
    std::string name;
    if (std::getline(comm, name) && name == "command.com") return child;
  }
  return 0;
}

bool tickets_left(const BbsTree& bbs) {
  for (const std::string& name : bbs.tree().list("BBS/IN"))
    if (name.ends_with(".TIC")) return true;
  return false;
}

// Every announced file whole in the inbound directory or in its area, and no
// other ordinary file in an area.
void expect_nothing_lost(const BbsTree& bbs, const std::vector<Announced>& files, int kill) {
  for (const Announced& file : files) {
    std::string in = "BBS/IN/" + file.name;
    std::string there = "FILES/" + file.area + "/" + file.name;
    bool in_inbound = bbs.tree().exists(in) && bbs.tree().read(in) == file.bytes;
    bool in_area = bbs.tree().exists(there) && bbs.tree().read(there) == file.bytes;
    EXPECT_TRUE(in_inbound || in_area) << file.name << " after kill " << kill;
    if (bbs.tree().exists(there)) {
      EXPECT_EQ(bbs.tree().read(there), file.bytes) << there;
    }
  }
  for (int a = 0; a < kAreas; ++a) {
    std::string area = "FILES/AREA000" + std::to_string(a);
    for (const std::string& name : bbs.tree().list(area)) {
      if (name[0] == '.') continue;  // an interrupted copy's temporary file
      EXPECT_EQ(name.substr(0, 1), "F") << area << "/" << name;
    }
  }
}

TEST(Crash, KilledAtAnyMomentLosesNothing) {
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  std::mt19937 random(20261223);

  // How long one whole run takes here, to spread the kills over it.
  auto timed = std::make_unique<BbsTree>();
  fill_areas(*timed, kTickets, kAreas);
  auto started = std::chrono::steady_clock::now();
  pid_t pid = start_jorlu(*timed);
  reap_group(pid);
  auto whole_run = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(tickets_left(*timed));
  std::uniform_int_distribution<long> moment(
      0, std::chrono::duration_cast<std::chrono::microseconds>(whole_run).count());

  auto bbs = std::make_unique<BbsTree>();
  std::vector<Announced> files = fill_areas(*bbs, kTickets, kAreas);
  for (int kill_number = 0; kill_number < kKills; ++kill_number) {
    if (!tickets_left(*bbs)) {
      bbs = std::make_unique<BbsTree>();
      files = fill_areas(*bbs, kTickets, kAreas);
    }
    bool whole_group = kill_number % 2 == 0;
    pid = start_jorlu(*bbs);
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    if (whole_group) {
      ::kill(-pid, SIGKILL);
    } else {
      // The first interpreter running from that moment on, by its id.
      for (int tries = 0; tries < 20000; ++tries) {
        pid_t child = interpreter_child(pid);
        if (child > 0) {
          ::kill(child, SIGKILL);
          break;
        }
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    }
    reap_group(pid);
    expect_nothing_lost(*bbs, files, kill_number);
    if (HasFailure()) return;
  }

  // The last run completes, whatever the kills left behind.
  RunResult r = bbs->run();
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(r.out.ends_with(closing_bytes())) << r.out;
  EXPECT_FALSE(tickets_left(*bbs));
  EXPECT_FALSE(bbs->tree().exists("BBS/IN/jotemp"));
  expect_nothing_lost(*bbs, files, kKills);
}

}  // namespace
}  // namespace jorlu::test
