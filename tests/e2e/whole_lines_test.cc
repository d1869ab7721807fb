// Whole lines in a shared log: with standard output and error appended to one
// file (`>> jorlu.log 2>&1`, as binkd's exec or cron gives them), every line
// of jorlu and of its interpreter reaches the file in one write, so runs that
// overlap on one log never tear each other's lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/bbs_tree.h"
#include "tests/support/syscall_trace.h"

namespace jorlu::test {
namespace {

// A file opened for appending, as a shell's `>>` opens it.
int open_log(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  return fd;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return status;
}

struct TracedRun {
  std::vector<std::string> writes;  // every write to standard output or error, in order
  std::string log;                  // what the shared file holds afterwards
};

// Runs `path` under strace with standard output and error on one appended
// file and returns the writes of the program and of every process it started.
TracedRun traced_into_log(const std::string& path, RunOptions options) {
  TempTree scratch;
  const std::string trace = scratch.at("trace");
  const std::string log = scratch.at("log");
  std::vector<std::string> args{"-f",  "-qq", "-o",          trace, "-s",          "10000000",
                                "-xx", "-e",  "trace=write", "-e",  "signal=none", path};
  args.insert(args.end(), options.args.begin(), options.args.end());
  options.args = args;
  // The leak check stops the world with ptrace, which strace holds.
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":detect_leaks=0";
  StandardHandles handles;
  handles.out = handles.err = open_log(log);
  pid_t pid = start_program("/usr/bin/strace", options, handles);
  ::close(handles.out);
  wait_for(pid);
  TracedRun run;
  for (const SystemCall& call : parse_strace(read_host_file(trace)))
    if (call.name == "write" && (call.args.at(0) == "1" || call.args.at(0) == "2"))
      run.writes.push_back(string_argument(call.args.at(1)));
  run.log = read_host_file(log);
  return run;
}

// jorlu's own notes on standard error ("jorlu: ...", LF alone) are set aside:
// what they say is not the matter here. A torn line is no note: it holds a
// CR, or a second "jorlu: ".
bool is_note(const std::string& line) {
  return line.starts_with("jorlu: ") && line.find("jorlu: ", 1) == std::string::npos &&
         line.find('\r') == std::string::npos;
}

// The lines of a text, each with its line end, the date and time masked,
// notes left out.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = mask_clock("\r\n" + text.substr(start, end - start)).substr(2);
    if (!is_note(line)) lines.push_back(std::move(line));
    start = end;
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

// Each write holds whole lines only, and together they are the log.
void expect_whole_line_writes(const TracedRun& run, const std::string& expected_part) {
  ASSERT_FALSE(run.writes.empty());
  std::string joined, torn;
  int torn_count = 0;
  for (const std::string& bytes : run.writes) {
    if (!bytes.ends_with("\n") && ++torn_count <= 5)
      torn += "\n  ..." + bytes.substr(bytes.size() - std::min<std::size_t>(bytes.size(), 60));
    joined += bytes;
  }
  EXPECT_EQ(torn_count, 0) << "writes that end inside a line, of " << run.writes.size() << ":"
                           << torn;
  EXPECT_EQ(joined, run.log);
  EXPECT_NE(run.log.find(expected_part), std::string::npos) << run.log;
}

TEST(WholeLines, EveryLineOfJorluAndItsInterpreterIsOneWrite) {
  // Moves, an orphan kept, a copy refused over a read-only file of its name
  // (the interpreter's complaint on standard error), and the closing lines.
  BbsTree bbs;
  bbs.tree().mkdir("FILES/NEWS");
  bbs.configure("N", {{"FIDONEWS", bbs.area("NEWS")}});
  bbs.ticket("A.TIC", "Area FIDONEWS", "File NEWS1.ZIP");
  bbs.announce("NEWS1.ZIP");
  bbs.ticket("B.TIC", "Area ORPHANED", "File LOST.ZIP");
  bbs.announce("LOST.ZIP");
  bbs.ticket("C.TIC", "Area FIDONEWS", "File GONE.ZIP");
  bbs.announce("GONE.ZIP");
  ::chmod(bbs.tree().write("FILES/NEWS/GONE.ZIP", "read-only").c_str(), 0444);
  TracedRun run = traced_into_log(jorlu_path(), bbs.run_options());
  expect_whole_line_writes(run, "Access denied - ");
  // The interpreter's complaint stands after the line it follows.
  EXPECT_EQ(joined(lines_of(run.log)),
            banner_bytes() +
                crlf_lines({"File: NEWS1.ZIP", "Area: FIDONEWS", "Moving to " + bbs.area("NEWS"),
                            "", "File: LOST.ZIP", "Area: FIDONEWS", "Orphan File Not Deleted...",
                            "", "File: GONE.ZIP", "Area: FIDONEWS", "Moving to " + bbs.area("NEWS"),
                            "Access denied - " + bbs.area("NEWS") + "\\GONE.ZIP", ""}) +
                closing_bytes());
}

TEST(WholeLines, EmptyRunAndTrapLinesAreOneWriteEach) {
  // Nothing to do: the interpreter's line on standard output and the
  // listing's "File not found" on standard error.
  BbsTree empty;
  empty.configure("N", {});
  TracedRun idle = traced_into_log(jorlu_path(), empty.run_options());
  expect_whole_line_writes(idle, "No TIC's to Process...\r\nFile not found\r\n");

  // A ticket with a line longer than a text ends the run in the trap: its two
  // bells and the line.
  BbsTree trapped;
  trapped.configure("N", {});
  trapped.tree().write("BBS/IN/LONG.TIC", "Area FIDONEWS\r\n" + std::string(40000, 'x') + "\r\n");
  TracedRun trap = traced_into_log(jorlu_path(), trapped.run_options());
  expect_whole_line_writes(trap, kTrapBytes);
}

TEST(WholeLines, InterpreterListingLongerThanItsBufferKeepsItsLines) {
  // Far more than the interpreter gathers before it writes, in names whose
  // lines do not divide it evenly.
  TempTree tree;
  std::string expected;
  for (int i = 0; i < 1500; ++i) {
    std::string name = "N" + std::to_string(100000 + i) + ".TXT";
    tree.write(name, "x");
    expected += name + "\r\n";
  }
  RunOptions options;
  options.cwd = tree.path();
  options.args = {"/C dir /b"};
  options.env = {{"DOSDRIVES", std::nullopt}, {"JORLU_DOSSTATE", std::nullopt}};
  TracedRun run = traced_into_log(command_com_path(), options);
  expect_whole_line_writes(run, "N101499.TXT\r\n");
  EXPECT_EQ(run.log, expected);
}

TEST(WholeLines, OverlappingRunsOnOneLogTearNoLine) {
  // Runs on trees of their own, started at once, appending to one log; each
  // has a copy refused over a read-only file, so standard error takes part too.
  constexpr int kRuns = 6;
  constexpr int kTickets = 60;
  TempTree scratch;
  const std::string log = scratch.at("jorlu.log");
  std::vector<std::unique_ptr<BbsTree>> trees;
  std::vector<std::string> expected;
  for (int r = 0; r < kRuns; ++r) {
    auto bbs = std::make_unique<BbsTree>();
    std::vector<Announced> files = fill_areas(*bbs, kTickets, 3);
    bbs->ticket("ZGONE.TIC", "Area AREA0000", "File ZGONE.ZIP");
    bbs->announce("ZGONE.ZIP");
    ::chmod(bbs->tree().write("FILES/AREA0000/ZGONE.ZIP", "read-only").c_str(), 0444);
    std::string output = banner_bytes();
    for (const Announced& file : files)
      output += crlf_lines(
          {"File: " + file.name, "Area: " + file.area, "Moving to " + bbs->area(file.area), ""});
    output += crlf_lines(
                  {"File: ZGONE.ZIP", "Area: AREA0000", "Moving to " + bbs->area("AREA0000"), ""}) +
              "Access denied - " + bbs->area("AREA0000") + "\\ZGONE.ZIP\r\n" + closing_bytes();
    for (std::string& line : lines_of(output)) expected.push_back(std::move(line));
    trees.push_back(std::move(bbs));
  }
  std::vector<pid_t> pids;
  for (const auto& bbs : trees) {
    StandardHandles handles;
    handles.out = handles.err = open_log(log);
    pids.push_back(start_program(jorlu_path(), bbs->run_options(), handles));
    ::close(handles.out);
  }
  for (pid_t pid : pids) {
    int status = wait_for(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
  }
  for (const auto& bbs : trees)
    EXPECT_EQ(bbs->tree().list("BBS/IN"), (std::vector<std::string>{"ZGONE.TIC", "ZGONE.ZIP"}));
  std::vector<std::string> found = lines_of(read_host_file(log));
  std::sort(expected.begin(), expected.end());
  std::sort(found.begin(), found.end());
  std::vector<std::string> torn;
  std::set_difference(found.begin(), found.end(), expected.begin(), expected.end(),
                      std::back_inserter(torn));
  EXPECT_EQ(torn, std::vector<std::string>{}) << "lines no run wrote";
  EXPECT_EQ(found.size(), expected.size());
}

}  // namespace
}  // namespace jorlu::test
