// The metrics file of a run, through the real jorlu: read back by the
// Prometheus client's own text parser, it holds the run's counts as its
// summary line gives them; it is replaced whole, flushed before its rename
// and its directory after, so that a run killed at the rename leaves the old
// file as it was; a run that cannot write it says so in one line and keeps
// its exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "tests/e2e/bbs_tree.h"
#include "tests/support/syscall_trace.h"

namespace jorlu::test {
namespace {

// Prints every sample as "name{label=value,...} value", the labels sorted,
// after checking that every family is a gauge with its help text.
constexpr const char* kReadBack = R"(
import sys
from prometheus_client.parser import text_string_to_metric_families
with open(sys.argv[1], encoding="utf-8") as f:
    text = f.read()
for family in text_string_to_metric_families(text):
    if family.type != "gauge" or not family.documentation:
        sys.exit("%s: type %s, help %r" % (family.name, family.type, family.documentation))
    for s in family.samples:
        labels = ",".join("%s=%s" % kv for kv in sorted(s.labels.items()))
        print("%s{%s} %r" % (s.name, labels, s.value))
)";

// The samples of a metrics file as the parser reads them; fails the test
// where it cannot.
std::map<std::string, double> read_back(const std::string& path) {
  RunOptions options;
  options.args = {"-c", kReadBack, path};
  RunResult r = run_program("/usr/bin/python3", options);
  EXPECT_EQ(r.exit_status, 0) << "the Prometheus text parser (python3-prometheus-client, "
                                 "tools/deps.sh) refused "
                              << path << ":\n"
                              << r.err;
  std::map<std::string, double> samples;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    std::size_t blank = line.rfind(' ');
    samples[line.substr(0, blank)] = std::stod(line.substr(blank + 1));
  }
  return samples;
}

struct Counts {
  int found = 0, moved = 0, replaced = 0, orphan_deleted = 0, orphan_kept = 0, not_delivered = 0,
      waiting = 0, not_reached = 0;
};

// A node's tree with one area.
struct Node {
  BbsTree bbs;
  Node() {
    bbs.tree().mkdir("FILES/AREA");
    bbs.tree().mkdir("METRICS");
    bbs.configure("N", {{"ABCDEFGH", bbs.area("AREA")}});
  }
  std::string metrics() const { return bbs.tree().at("METRICS/jorlu.prom"); }
  RunResult run(std::vector<std::string> args,
                std::map<std::string, std::optional<std::string>> env = {}) const {
    RunOptions options = bbs.run_options("", std::move(env));
    options.args = std::move(args);
    return run_program(jorlu_path(), options);
  }
};

// What the file must hold for a run: its counts, its exit status, an end
// between `before` and `after` and a duration no longer than that.
void expect_metrics(const std::map<std::string, double>& samples, const std::string& home,
                    const Counts& c, int exit_status, std::time_t before, std::time_t after) {
  const std::string at = "{home=" + home;
  std::map<std::string, double> expected = {
      {"jorlu_last_run_exit_status" + at + "}", exit_status},
      {"jorlu_last_run_tickets_found" + at + "}", c.found},
  };
  const std::pair<const char*, int> outcomes[] = {
      {"moved", c.moved},
      {"replaced", c.replaced},
      {"orphan_deleted", c.orphan_deleted},
      {"orphan_kept", c.orphan_kept},
      {"not_delivered", c.not_delivered},
      {"waiting", c.waiting},
      {"not_reached", c.not_reached},
  };
  for (auto [outcome, count] : outcomes)
    expected["jorlu_last_run_tickets" + at + ",outcome=" + outcome + "}"] = count;
  std::map<std::string, double> counts = samples;
  const std::string end = "jorlu_last_run_end_timestamp_seconds" + at + "}";
  const std::string duration = "jorlu_last_run_duration_seconds" + at + "}";
  ASSERT_EQ(counts.count(end), 1u);
  ASSERT_EQ(counts.count(duration), 1u);
  EXPECT_GE(counts[end], static_cast<double>(before));
  EXPECT_LE(counts[end], static_cast<double>(after) + 1);
  EXPECT_GE(counts[duration], 0);
  EXPECT_LE(counts[duration], static_cast<double>(after - before) + 1);
  counts.erase(end);
  counts.erase(duration);
  EXPECT_EQ(counts, expected);
}

struct OutcomeCase {
  const char* what;
  std::function<void(Node&)> arrange;
  int exit_status;
  Counts counts;
  const char* ending;
};

TEST(Metrics, ARunOfEachOutcomeLeavesItsCountsForThePrometheusParser) {
  const OutcomeCase cases[] = {
      {"moved",
       [](Node& n) {
         n.bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
         n.bbs.announce("ONE.ZIP");
       },
       0, Counts{.found = 1, .moved = 1}, "completed"},
      {"replaced",
       [](Node& n) {
         n.bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
         n.bbs.announce("ONE.ZIP");
         n.bbs.tree().write("FILES/AREA/ONE.ZIP", "the older one");
       },
       0, Counts{.found = 1, .replaced = 1}, "completed"},
      {"orphan deleted",
       [](Node& n) {
         n.bbs.configure("Y", {{"ABCDEFGH", n.bbs.area("AREA")}});
         n.bbs.ticket("A.TIC", "Area NOTHERE1", "File ORPHAN.ZIP");
         n.bbs.announce("ORPHAN.ZIP");
       },
       0, Counts{.found = 1, .orphan_deleted = 1}, "completed"},
      {"orphan kept",
       [](Node& n) {
         n.bbs.ticket("A.TIC", "Area NOTHERE1", "File ORPHAN.ZIP");
         n.bbs.announce("ORPHAN.ZIP");
       },
       0, Counts{.found = 1, .orphan_kept = 1}, "completed"},
      {"not delivered: a directory where the copy must arrive",
       [](Node& n) {
         n.bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
         n.bbs.announce("ONE.ZIP");
         n.bbs.tree().mkdir("FILES/AREA/ONE.ZIP");
       },
       3, Counts{.found = 1, .not_delivered = 1}, "went its course, work left undone"},
      {"waiting: the file has not arrived",
       [](Node& n) { n.bbs.ticket("A.TIC", "Area ABCDEFGH", "File LATE.ZIP"); }, 3,
       Counts{.found = 1, .waiting = 1}, "went its course, work left undone"},
      {"not reached: the first ticket ends the run in the trap",
       [](Node& n) {
         n.bbs.tree().write("BBS/IN/A.TIC",
                            "Area ABCDEFGH\r\n" + std::string(40000, 'x') + "\r\nFile A.ZIP\r\n");
         n.bbs.ticket("B.TIC", "Area ABCDEFGH", "File ONE.ZIP");
         n.bbs.announce("ONE.ZIP");
       },
       1, Counts{.found = 2, .waiting = 1, .not_reached = 1}, "ended in the trap"},
      {"a mixed run",
       [](Node& n) {
         n.bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
         n.bbs.ticket("B.TIC", "Area ABCDEFGH", "File TWO.ZIP");
         n.bbs.ticket("C.TIC", "Area NOTHERE1", "File ORPHAN.ZIP");
         n.bbs.ticket("D.TIC", "Area ABCDEFGH", "File LATE.ZIP");
         for (const char* file : {"ONE.ZIP", "TWO.ZIP", "ORPHAN.ZIP"}) n.bbs.announce(file);
       },
       3, Counts{.found = 4, .moved = 2, .orphan_kept = 1, .waiting = 1},
       "went its course, work left undone"},
      {"no jorlu.cfg: nothing listed",
       [](Node& n) { std::filesystem::remove(n.bbs.tree().at("BBS/jorlu.cfg")); }, 1, Counts{},
       "ended in the trap"},
  };
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Node node;
    c.arrange(node);
    const std::time_t before = std::time(nullptr);
    RunResult r = node.run({"--metrics", node.metrics()});
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ(r.exit_status, c.exit_status) << r.err;
    // The same record gave the summary.
    const Counts& n = c.counts;
    EXPECT_EQ(summary_of(r.err),
              summary_counts(n.found, n.moved + n.replaced + n.orphan_deleted + n.orphan_kept,
                             n.moved, n.replaced, n.orphan_deleted, n.orphan_kept, n.not_delivered,
                             n.waiting, n.not_reached) +
                  "; " + c.ending)
        << r.err;
    EXPECT_EQ(r.err.find("metrics"), std::string::npos) << r.err;
    expect_metrics(read_back(node.metrics()), node.bbs.home(), c.counts, c.exit_status, before,
                   after);
    // Only the file itself is left in its directory.
    EXPECT_EQ(node.bbs.tree().list("METRICS"), std::vector<std::string>{"jorlu.prom"});
  }
}

// The unit passes the file in JORLU_METRICS (a relative name is in the
// directory the run starts in); --metrics wins over it; an empty one names
// none.
TEST(Metrics, TheEnvironmentNamesTheFileWhereTheCommandLineDoesNot) {
  Node node;
  node.bbs.tree().mkdir("BBS/M");
  node.bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
  node.bbs.announce("ONE.ZIP");
  RunResult r = node.run({}, {{"JORLU_METRICS", "M/jorlu.prom"}});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  expect_metrics(read_back(node.bbs.tree().at("BBS/M/jorlu.prom")), node.bbs.home(),
                 Counts{.found = 1, .moved = 1}, 0, 0, std::time(nullptr));

  const std::string earlier = node.bbs.tree().read("BBS/M/jorlu.prom");
  r = node.run({"--metrics", node.metrics()}, {{"JORLU_METRICS", "M/jorlu.prom"}});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(node.bbs.tree().read("BBS/M/jorlu.prom"), earlier);
  expect_metrics(read_back(node.metrics()), node.bbs.home(), Counts{}, 0, 0, std::time(nullptr));

  std::filesystem::remove(node.metrics());
  r = node.run({}, {{"JORLU_METRICS", ""}});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(without_summary(r.err).find("jorlu: "), std::string::npos) << r.err;
  EXPECT_EQ(node.bbs.tree().list("METRICS"), std::vector<std::string>{});
  EXPECT_EQ(node.bbs.tree().list("BBS/M"), std::vector<std::string>{"jorlu.prom"});
}

// Standard error of a run on a file of the test's own, named as the journal's
// stream.
std::string err_as_journal(const Node& node, std::vector<std::string> args) {
  const std::string path = node.bbs.tree().at("err");
  int err = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  struct stat info;
  ::fstat(err, &info);
  RunOptions options = node.bbs.run_options(
      "", {{"JOURNAL_STREAM", std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino)}});
  options.args = std::move(args);
  StandardHandles handles;
  handles.err = err;
  int pid = start_program(jorlu_path(), options, handles);
  ::close(err);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return read_host_file(path);
}

struct WriteFailure {
  const char* what;
  std::function<std::string(Node&)> file;  // arranges, and names the file
  const char* why;
};

// One warning line after the summary, the old file as it was, the run's own
// exit status: 0 for a run that completed, 3 for one that left a ticket.
TEST(Metrics, AFileThatCannotBeWrittenIsOneWarningAndTheStatusStays) {
  const WriteFailure cases[] = {
      {"its directory is missing", [](Node& n) { return n.bbs.tree().at("NOWHERE/jorlu.prom"); },
       "making its new file beside it: path not found"},
      {"a directory of its name",
       [](Node& n) {
         n.bbs.tree().mkdir("METRICS/jorlu.prom");
         return n.metrics();
       },
       "putting its new file in place: access denied"},
  };
  for (const WriteFailure& c : cases) {
    for (bool leave_a_ticket : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (leave_a_ticket ? ", a ticket left" : ""));
      Node node;
      node.bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
      node.bbs.announce("ONE.ZIP");
      if (leave_a_ticket) node.bbs.ticket("B.TIC", "Area ABCDEFGH", "File LATE.ZIP");
      const std::string file = c.file(node);
      RunResult r = node.run({"--metrics", file});
      EXPECT_EQ(r.exit_status, leave_a_ticket ? 3 : 0) << r.err;
      const std::string line =
          "jorlu: cannot write the metrics file " + file + ": " + c.why + "; it stays as it was\n";
      ASSERT_TRUE(r.err.ends_with(line)) << r.err;
      EXPECT_NE(summary_of(r.err.substr(0, r.err.size() - line.size())), "") << r.err;
      EXPECT_EQ(node.bbs.tree().list("METRICS"), std::filesystem::is_directory(node.metrics())
                                                     ? std::vector<std::string>{"jorlu.prom"}
                                                     : std::vector<std::string>{});
    }
  }

  // The journal files it as a warning.
  Node node;
  std::string err = err_as_journal(node, {"--metrics", node.bbs.tree().at("NOWHERE/jorlu.prom")});
  EXPECT_NE(err.find("\n<4>jorlu: cannot write the metrics file "), std::string::npos) << err;

  // A file on no drive of the drive table: the DOS services cannot name it.
  BbsTree dos;
  TempTree elsewhere;
  dos.tree().mkdir("FILES/AREA");
  dos.write_config({"C:\\BBS", "C:\\BBS\\IN", "N", "ABCDEFGH", "C:\\FILES\\AREA"});
  const std::string programs = std::filesystem::path(command_com_path()).parent_path().string();
  RunOptions options = dos.run_options(
      "", {{"DOSDRIVES", "C:=" + dos.tree().path() + ";D:=" + programs},
           {"COMSPEC", "D:\\" + std::filesystem::path(command_com_path()).filename().string()}});
  options.args = {"--metrics", elsewhere.at("jorlu.prom")};
  RunResult r = run_program(jorlu_path(), options);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(r.err.ends_with("jorlu: cannot write the metrics file " + elsewhere.at("jorlu.prom") +
                              ": it lies on no drive of the drive table; it stays as it was\n"))
      << r.err;
  EXPECT_EQ(elsewhere.list(), std::vector<std::string>{});
}

// The calls of jorlu itself on the metrics file, in the order they came: the
// new file made unnamed in its directory, written and flushed; then named,
// directly or through a slot renamed over the old file; then the directory
// flushed.
TEST(Metrics, TheFileIsFlushedBeforeItsNameAndItsDirectoryAfter) {
  for (bool replacing : {false, true}) {
    SCOPED_TRACE(replacing ? "over an older file" : "a first file");
    Node node;
    node.bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
    node.bbs.announce("ONE.ZIP");
    if (replacing) node.bbs.tree().write("METRICS/jorlu.prom", "# an older run's\n");
    const std::string directory = node.bbs.tree().at("METRICS");
    RunOptions options = node.bbs.run_options();
    options.args = {"--metrics", node.metrics()};
    RunResult run;
    std::vector<SystemCall> calls = trace_program(jorlu_path(), options, run);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    ASSERT_FALSE(calls.empty());
    const int jorlu = calls.front().pid;

    // Where each step came, by the index of its call.
    std::optional<std::size_t> made, flushed, named, directory_flushed;
    std::string new_fd, directory_fd;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const SystemCall& call = calls[i];
      if (call.pid != jorlu || call.failed) continue;
      auto path_arg = [&](std::size_t k) {
        try {
          return string_argument(call.args.at(k));
        } catch (const std::exception&) {
          return std::string();
        }
      };
      const std::string fd = std::to_string(call.result);
      if (call.name == "openat" && path_arg(1) == directory) {
        if (!made && has_flag(call.args.at(2), "O_TMPFILE")) {
          made = i;
          new_fd = fd;
        } else if (named) {
          directory_fd = fd;
        }
      } else if (call.name == "fsync" && made && !named && call.args.at(0) == new_fd) {
        flushed = i;
      } else if ((call.name == "linkat" && path_arg(3) == node.metrics()) ||
                 (call.name == "rename" && path_arg(1) == node.metrics())) {
        named = i;
      } else if (call.name == "fsync" && named && !directory_fd.empty() &&
                 call.args.at(0) == directory_fd) {
        directory_flushed = i;
      }
    }
    ASSERT_TRUE(made) << "no unnamed file in " << directory;
    ASSERT_TRUE(flushed) << "the new file was not flushed before it was named";
    ASSERT_TRUE(named) << "the new file was never named " << node.metrics();
    ASSERT_TRUE(directory_flushed) << "the directory was not flushed after";
    EXPECT_LT(*made, *flushed);
    EXPECT_LT(*flushed, *named);
    EXPECT_LT(*named, *directory_flushed);
    EXPECT_EQ(calls[*named].name, replacing ? "rename" : "linkat");
    expect_metrics(read_back(node.metrics()), node.bbs.home(), Counts{.found = 1, .moved = 1}, 0, 0,
                   std::time(nullptr));
  }
}

// Killed at the rename that would put the new file over the old one: the old
// file is whole, the run's lines are out before, and the slot it left, a dot
// name no collector reads, goes with the next run's file.
TEST(Metrics, ARunKilledAtTheRenameLeavesTheOldFileWhole) {
  Node node;
  node.bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
  node.bbs.announce("ONE.ZIP");
  RunResult first = node.run({"--metrics", node.metrics()});
  ASSERT_EQ(first.exit_status, 0) << first.err;
  const std::string old = node.bbs.tree().read("METRICS/jorlu.prom");

  node.bbs.ticket("B.TIC", "Area ABCDEFGH", "File TWO.ZIP");
  node.bbs.announce("TWO.ZIP");
  node.bbs.ticket("C.TIC", "Area ABCDEFGH", "File LATE.ZIP");
  // Only jorlu is traced, not the interpreters it starts: its first rename is
  // the metrics file's.
  RunOptions options = node.bbs.run_options();
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":detect_leaks=0";
  options.args = {"-qq",
                  "-o",
                  "/dev/null",
                  "-e",
                  "trace=rename,renameat,renameat2",
                  "-e",
                  "inject=rename,renameat,renameat2:signal=KILL",
                  jorlu_path(),
                  "--metrics",
                  node.metrics()};
  RunResult killed = run_program("/usr/bin/strace", options);
  EXPECT_TRUE(killed.signal == SIGKILL || killed.exit_status == 128 + SIGKILL)
      << killed.exit_status << " " << killed.signal << "\n"
      << killed.err;
  EXPECT_EQ(node.bbs.tree().read("METRICS/jorlu.prom"), old);
  EXPECT_TRUE(node.bbs.tree().exists("FILES/AREA/TWO.ZIP"));
  EXPECT_NE(summary_of(killed.err), "") << killed.err;
  std::vector<std::string> left = node.bbs.tree().list("METRICS");
  EXPECT_EQ(left.size(), 2u);

  RunResult next = node.run({"--metrics", node.metrics()});
  EXPECT_EQ(next.exit_status, 3) << next.err;
  EXPECT_EQ(node.bbs.tree().list("METRICS"), std::vector<std::string>{"jorlu.prom"});
  expect_metrics(read_back(node.metrics()), node.bbs.home(), Counts{.found = 1, .waiting = 1}, 3, 0,
                 std::time(nullptr));
}

}  // namespace
}  // namespace jorlu::test
