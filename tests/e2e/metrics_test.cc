// The metrics file of a run, through the real jorlu: read back by the
// Prometheus client's own text parser, it holds the run's counts as its
// summary line gives them; it is replaced whole, flushed before its rename
// and its directory after, so that a run killed at the rename leaves the old
// file as it was; a run that cannot write it says so in one line and keeps
// its exit status.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "tests/e2e/arrivals.h"
#include "tests/e2e/bbs_tree.h"
#include "tests/support/syscall_trace.h"

namespace jorlu::test {
namespace {

// Prints every sample as "name{label=value,...} value", the labels sorted,
// their backslashes and line ends written \\ and \n, after checking that
// every family is a gauge with its help text.
constexpr const char* kReadBack = R"(
import sys
from prometheus_client.parser import text_string_to_metric_families
with open(sys.argv[1], encoding="utf-8") as f:
    text = f.read()
for family in text_string_to_metric_families(text):
    if family.type != "gauge" or not family.documentation:
        sys.exit("%s: type %s, help %r" % (family.name, family.type, family.documentation))
    for s in family.samples:
        labels = ",".join("%s=%s" % (k, v.replace("\\", "\\\\").replace("\n", "\\n"))
                          for k, v in sorted(s.labels.items()))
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
  std::string shown;
  for (char ch : home) shown += ch == '\\' ? "\\\\" : ch == '\n' ? "\\n" : std::string(1, ch);
  const std::string at = "{home=" + shown;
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

// The directory a run starts in is any bytes: its label value reads back as
// those bytes, what is no UTF-8 as U+FFFD.
TEST(Metrics, AnyLaunchDirectoryIsALabelValueTheParserReads) {
  Node node;
  const std::string name = "la\"unch\\dir\nx\xff\xc3\xa9";
  const std::string launch = node.bbs.tree().mkdir(name);
  write_host_file(launch + "/jorlu.cfg", node.bbs.tree().read("BBS/jorlu.cfg"));
  RunOptions options = node.bbs.run_options(launch);
  options.args = {"--metrics", node.metrics()};
  RunResult r = run_program(jorlu_path(), options);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  const std::string read_as = node.bbs.tree().path() + "/la\"unch\\dir\nx\xef\xbf\xbd\xc3\xa9";
  expect_metrics(read_back(node.metrics()), read_as, Counts{}, 0, 0, std::time(nullptr));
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
       "making its new file beside it: No such file or directory"},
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

namespace jorlu::test {
namespace {

constexpr const char* kPromtool = "/usr/bin/promtool";
constexpr const char* kNodeExporter = "/usr/bin/prometheus-node-exporter";

RunResult shell(const std::string& line, const std::string& cwd = "") {
  RunOptions options;
  options.args = {"-c", line};
  options.cwd = cwd;
  return run_program("/bin/sh", options);
}

// Prometheus's own linter of the text format finds nothing in a run's file:
// the names, units, types and help as its conventions want them.
TEST(Metrics, PromtoolFindsNothingToLint) {
  if (::access(kPromtool, X_OK) != 0) GTEST_SKIP() << kPromtool << " (tools/deps.sh installs it)";
  Node node;
  node.bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
  node.bbs.announce("ONE.ZIP");
  node.bbs.ticket("B.TIC", "Area ABCDEFGH", "File LATE.ZIP");
  ASSERT_EQ(node.run({"--metrics", node.metrics()}).exit_status, 3);
  RunResult lint = shell(std::string(kPromtool) + " check metrics < '" + node.metrics() + "' 2>&1");
  EXPECT_EQ(lint.exit_status, 0) << lint.out;
  EXPECT_EQ(lint.out, "");
}

// The rule the README shows, as it stands there, through promtool's own
// test of rules: it fires once no run that completed has ended for an hour
// and the last run left tickets, whether the runs fail or stopped; not
// before, not on an idle node, and no longer once a run completes.
TEST(Metrics, TheReadmesAlertRuleFiresWhenNoRunCompletedInAnHourWhileTicketsWait) {
  if (::access(kPromtool, X_OK) != 0) GTEST_SKIP() << kPromtool << " (tools/deps.sh installs it)";
  const std::string readme = read_host_file(std::string(JORLU_SOURCE_DIR) + "/README.md");
  const std::size_t section = readme.find("### Watching a node");
  ASSERT_NE(section, std::string::npos);
  const std::size_t start = readme.find("```yaml\n", section);
  ASSERT_NE(start, std::string::npos);
  const std::size_t end = readme.find("```\n", start + 8);
  TempTree place;
  place.write("rules.yml", readme.substr(start + 8, end - start - 8));

  // Per home, the last run's exit status, end, and tickets left by outcome,
  // one sample a minute; the other outcomes 0.
  struct Series {
    const char* home;
    const char* exit_status;
    const char* end;
    const char* waiting;
    const char* not_reached;
  };
  const Series series[] = {
      // Completed at 0, failing from minute 11 on, completed again at minute 71.
      {"/srv/fails", "0x10 1x59 0x40", "0x10 660+60x59 4260x40", "0x10 1x59 0x40", "0x110"},
      // Stopped by a signal at 0, the tickets not reached; no run since.
      {"/srv/stopped", "0x110", "0x110", "0x110", "1x110"},
      // Completed at 0, nothing left; no run since.
      {"/srv/idle", "0x110", "0x110", "0x110", "0x110"},
  };
  std::string tests = "rule_files:\n  - rules.yml\nevaluation_interval: 1m\ntests:\n";
  auto labels = [](const char* home, const std::string& more = "") {
    return std::string("{instance=\"node\",job=\"node\",home=\"") + home + "\"" + more + "}";
  };
  tests += "  - interval: 1m\n    input_series:\n";
  for (const Series& s : series) {
    auto add = [&](const std::string& name, const std::string& more, const char* values) {
      tests += "      - series: '" + name + labels(s.home, more) + "'\n        values: '" + values +
               "'\n";
    };
    add("jorlu_last_run_exit_status", "", s.exit_status);
    add("jorlu_last_run_end_timestamp_seconds", "", s.end);
    add("jorlu_last_run_tickets", ",outcome=\"waiting\"", s.waiting);
    add("jorlu_last_run_tickets", ",outcome=\"not_reached\"", s.not_reached);
    add("jorlu_last_run_tickets", ",outcome=\"not_delivered\"", "0x110");
    add("jorlu_last_run_tickets", ",outcome=\"moved\"", "1x110");
  }
  tests += "    alert_rule_test:\n";
  auto expect_at = [&](const char* time, std::vector<const char*> homes) {
    tests += std::string("      - eval_time: ") + time +
             "\n        alertname: JorluTicketsWaitWithoutACompletedRun\n        exp_alerts:" +
             (homes.empty() ? " []\n" : "\n");
    for (const char* home : homes)
      tests += std::string("          - exp_labels:\n              severity: warning\n") +
               "              instance: node\n              home: " + home +
               "\n            exp_annotations:\n              summary: \"No run of jorlu in " +
               home + " completed in the last hour, and tickets wait\"\n";
  };
  expect_at("50m", {});
  expect_at("61m", {"/srv/fails", "/srv/stopped"});
  expect_at("75m", {"/srv/stopped"});
  expect_at("100m", {"/srv/stopped"});
  place.write("tests.yml", tests);
  RunResult r = shell(std::string(kPromtool) + " test rules tests.yml 2>&1", place.path());
  EXPECT_EQ(r.exit_status, 0) << r.out << "\n" << tests;
}

// The real collector serves the files of two trees, each a link in its
// directory as the README sets them up, without a scrape error.
TEST(Metrics, TheNodeExportersTextfileCollectorServesTwoTreesFiles) {
  if (::access(kNodeExporter, X_OK) != 0)
    GTEST_SKIP() << kNodeExporter << " (tools/deps.sh installs it)";
  Node moved, waiting;
  moved.bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
  moved.bbs.announce("ONE.ZIP");
  waiting.bbs.ticket("A.TIC", "Area ABCDEFGH", "File LATE.ZIP");
  ASSERT_EQ(moved.run({"--metrics", moved.metrics()}).exit_status, 0);
  ASSERT_EQ(waiting.run({"--metrics", waiting.metrics()}).exit_status, 3);
  TempTree collector;
  std::filesystem::create_symlink(moved.metrics(), collector.at("jorlu-moved.prom"));
  std::filesystem::create_symlink(waiting.metrics(), collector.at("jorlu-waiting.prom"));

  // A free port of 127.0.0.1, above 1024.
  int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string listen = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  ::close(probe);

  RunOptions options;
  options.args = {"--collector.disable-defaults", "--collector.textfile",
                  "--collector.textfile.directory=" + collector.path(),
                  "--web.listen-address=" + listen};
  TempTree scratch;
  Started exporter = start_in_background(kNodeExporter, options, scratch.at("exporter"));
  EndsWithScope ends(exporter.pid);
  std::string scraped;
  wait_until(
      [&] {
        scraped = shell(
                      "/usr/bin/python3 -c 'import urllib.request; print(urllib.request.urlopen("
                      "\"http://" +
                      listen + "/metrics\", timeout=2).read().decode())' 2>/dev/null")
                      .out;
        return !scraped.empty();
      },
      10);
  ASSERT_FALSE(scraped.empty()) << read_host_file(exporter.err_path);
  EXPECT_NE(scraped.find("\nnode_textfile_scrape_error 0\n"), std::string::npos) << scraped;
  for (const auto& [node, outcome] : {std::pair{&moved, "moved"}, std::pair{&waiting, "waiting"}})
    EXPECT_NE(scraped.find("\njorlu_last_run_tickets{home=\"" + node->bbs.home() + "\",outcome=\"" +
                           outcome + "\"} 1\n"),
              std::string::npos)
        << scraped;
  EXPECT_NE(scraped.find("\njorlu_last_run_exit_status{home=\"" + waiting.bbs.home() + "\"} 3\n"),
            std::string::npos)
      << scraped;
  ::kill(exporter.pid, SIGTERM);
  wait_for_exit(exporter.pid, 10);
}

}  // namespace
}  // namespace jorlu::test
