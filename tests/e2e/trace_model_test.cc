// The disk model follows the calls a careful copy may use, on the real
// kernel: copy_probe copies a file under strace, the model's replay must end
// in the tree the run left, and no crash state may show a partial copy. A
// call that puts bytes into a file in a way the model does not follow stops
// the recording.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "tests/support/disk_model.h"
#include "tests/support/run_program.h"
#include "tests/support/syscall_trace.h"
#include "tests/support/temp_tree.h"

namespace jorlu::test {
namespace {

std::string probe() {
  return std::string(JORLU_TEST_BIN_DIR) + "/copy_probe";
}

// The calls of the probe on `tree`; the journal of its changes below the tree.
Journal trace_probe(const TempTree& tree, const std::vector<std::string>& args, int& exit_status) {
  std::map<int, Node> before = snapshot_nodes(tree.path());
  RunOptions options;
  options.cwd = tree.path();
  options.args = args;
  RunResult run;
  std::vector<SystemCall> calls = trace_program(probe(), options, run);
  exit_status = run.exit_status;
  return record_journal(calls, std::move(before), tree.path(), tree.path());
}

// 5000 bytes, a hole, 3000 bytes at 12288 and a hole to 20000: data pages
// and holes for SEEK_DATA and SEEK_HOLE to find.
std::string sparse_source(const std::string& path) {
  std::string a(5000, 'a'), b(3000, 'b');
  {
    std::ofstream out(path, std::ios::binary);
    out.write(a.data(), static_cast<std::streamsize>(a.size()));
    out.seekp(12288);
    out.write(b.data(), static_cast<std::streamsize>(b.size()));
  }
  std::filesystem::resize_file(path, 20000);
  return read_host_file(path);
}

TEST(TraceModel, FollowsEachWayOfCopyingAndNeverShowsAPartialCopy) {
  for (std::string mode : {"tmpfile", "procfd", "sparse"}) {
    SCOPED_TRACE(mode);
    TempTree tree;
    tree.mkdir("AREA");
    std::string source = tree.at("IN.ZIP");
    std::string bytes = sparse_source(source);
    int status = -1;
    Journal journal = trace_probe(tree, {mode, source, tree.at("AREA"), "IN.ZIP"}, status);
    ASSERT_EQ(status, 0);
    Layout after = read_layout(tree.path());
    ASSERT_EQ(final_layout(journal), after);
    ASSERT_EQ(after.at("AREA/IN.ZIP"), bytes);
    CrashStates states = crash_states(journal);
    for (const Layout& state : states.layouts) {
      auto copy = state.find("AREA/IN.ZIP");
      auto original = state.find("IN.ZIP");
      EXPECT_TRUE(copy == state.end() || copy->second == bytes)
          << "a copy of " << copy->second.size() << " bytes";
      EXPECT_TRUE((copy != state.end() && copy->second == bytes) ||
                  (original != state.end() && original->second == bytes));
    }
    std::printf("%s: %zu journal events, %zu crash states\n", mode.c_str(), journal.events.size(),
                states.layouts.size());
  }
}

TEST(TraceModel, RefusesBytesWrittenByCallsItDoesNotFollow) {
  for (std::string mode : {"writev", "fallocate", "mmap", "mprotect"}) {
    SCOPED_TRACE(mode);
    TempTree tree;
    int status = -1;
    try {
      trace_probe(tree, {mode, tree.at("FILE")}, status);
      ADD_FAILURE() << "recorded without complaint";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("cannot follow"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(mode), std::string::npos) << e.what();
    }
  }
}

// The journal of a shell line run in `tree`.
Journal trace_line(const TempTree& tree, const std::string& line) {
  std::map<int, Node> before = snapshot_nodes(tree.path());
  RunOptions options;
  options.cwd = tree.path();
  options.args = {"-c", line};
  RunResult run;
  std::vector<SystemCall> calls = trace_program("/bin/sh", options, run);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  return record_journal(calls, std::move(before), tree.path(), tree.path());
}

// A time named by the call is followed, a time of the call itself is not
// known, and only fsync makes a time durable: fdatasync flushes the data.
TEST(TraceModel, FollowsTheTimesSetOnAFileAndWhatMakesThemDurable) {
  constexpr std::int64_t kSet = 1234567890'123456789;
  struct Case {
    const char* line;
    std::optional<std::int64_t> time;  // the time the model knows at the end
    bool old_time_may_survive;         // a power cut at the end may leave the old time
  };
  const Case cases[] = {
      {"touch -m -d @1234567890.123456789 A", kSet, true},
      {"touch -m -d @1234567890.123456789 A && dd if=/dev/null of=A conv=notrunc,fsync "
       "status=none",
       kSet, false},
      {"touch -m -d @1234567890.123456789 A && dd if=/dev/null of=A conv=notrunc,fdatasync "
       "status=none",
       kSet, true},
      {"touch -m A", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TempTree tree;
    tree.write("A", "a");
    std::int64_t old = read_times(tree.path()).at("A");
    Journal journal = trace_line(tree, c.line);
    Times known = final_times(journal);
    EXPECT_EQ(known.count("A") ? std::optional(known.at("A")) : std::nullopt, c.time);
    if (c.time) {
      EXPECT_EQ(read_times(tree.path()).at("A"), *c.time) << "not the real time";
    }
    CrashStates states = crash_states(journal);
    bool old_survives = false;
    for (std::size_t index : states.at_point.back()) {
      auto time = states.times[index].find("A");
      old_survives |= time != states.times[index].end() && time->second == old;
    }
    EXPECT_EQ(old_survives, c.old_time_may_survive);
  }
  TempTree tree;
  int status = -1;
  try {
    trace_probe(tree, {"utimes", tree.at("FILE")}, status);
    ADD_FAILURE() << "a time set by utimes recorded without complaint";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("cannot follow"), std::string::npos) << e.what();
  }
}

// The journal of a shell line run in `tree`, whose SUB is a file system of
// its own.
Journal trace_line_with_sub(const TempTree& tree, const std::string& line) {
  std::map<int, Node> before = snapshot_nodes(tree.path());
  RunOptions options;
  options.cwd = tree.path();
  options.args = {"-c", line};
  RunResult run;
  std::vector<SystemCall> calls = trace_program("/bin/sh", options, run);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  return record_journal(calls, std::move(before), tree.path(), tree.path(), {"SUB"});
}

TEST(TraceModel, NothingMovesBetweenFileSystemsAndSyncfsFlushesOne) {
  for (std::string line : {"mv A SUB/C", "ln A SUB/D"}) {
    SCOPED_TRACE(line);
    TempTree tree;
    tree.write("A", "a");
    tree.write("SUB/B", "b");
    try {
      trace_line_with_sub(tree, line);
      ADD_FAILURE() << "recorded without complaint";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("between file systems"), std::string::npos) << e.what();
    }
  }
  TempTree tree;
  tree.write("A", "a");
  tree.write("SUB/B", "b");
  Journal journal = trace_line_with_sub(tree, "sync -f SUB/B");
  int sub = journal.before.at(0).entries.at("SUB");
  std::set<int> flushed;
  for (const Event& event : journal.events) {
    EXPECT_TRUE(event.flush) << event.call;
    flushed.insert(event.object);
  }
  EXPECT_EQ(flushed, (std::set<int>{sub, journal.before.at(sub).entries.at("B")}))
      << "syncfs of SUB flushed other than SUB and SUB/B";
}

}  // namespace
}  // namespace jorlu::test
