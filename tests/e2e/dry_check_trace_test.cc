// jorlu --check, traced: on a small tree and on a large one it makes no call
// that changes a file or starts a process (no write but to its standard
// output and error, no open for writing or making, no unlink, rename, link,
// mode, owner, time or size change, no lock, no bind, no flush, no exec, no
// fork), and its report still says what the run would do.
// JORLU_DRY_TRACE_TICKETS sets the large tree's tickets (2,000 by default, for
// the sanitized suite; 20,000 take about three minutes in a Release tree).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "tests/e2e/bbs_tree.h"
#include "tests/e2e/check_agreement.h"
#include "tests/support/syscall_trace.h"

namespace jorlu::test {
namespace {

// The calls traced: every one that can change a file, a lock or a process,
// and those that make pipes (a write to a pipe changes no file: the sanitizer
// writes memory into one to learn whether it can be read).
constexpr const char* kChanging =
    "pipe,pipe2,write,pwrite64,writev,pwritev,pwritev2,creat,open,openat,openat2,unlink,unlinkat,"
    "rename,"
    "renameat,renameat2,link,linkat,symlink,symlinkat,chmod,fchmod,fchmodat,chown,fchown,lchown,"
    "fchownat,truncate,ftruncate,utime,utimes,utimensat,futimesat,mkdir,mkdirat,rmdir,mknod,"
    "mknodat,flock,fcntl,execve,execveat,clone,clone3,fork,vfork,bind,fsync,fdatasync,syncfs,"
    "sync,sync_file_range,fallocate,copy_file_range,sendfile,splice";

// Why a traced call changes something; empty where it does not. `pipes`
// holds the descriptors that are pipes, as the calls so far made them.
std::string change_of(const SystemCall& call, bool first_exec, std::set<std::string>& pipes) {
  const std::string& name = call.name;
  if (name == "pipe" || name == "pipe2") {
    // "[4, 5]"
    const std::string& ends = call.args.at(0);
    std::size_t comma = ends.find(',');
    if (ends.size() > 2 && comma != std::string::npos) {
      pipes.insert(ends.substr(1, comma - 1));
      pipes.insert(ends.substr(comma + 2, ends.size() - comma - 3));
    }
    return "";
  }
  if (name == "write" || name == "pwrite64" || name == "writev" || name == "pwritev" ||
      name == "pwritev2") {
    const std::string fd = call.args.empty() ? "" : call.args[0];
    return fd == "1" || fd == "2" || pipes.count(fd) ? "" : "writes to a file";
  }
  if (name == "open" || name == "openat") {
    const std::string& flags = call.args.at(name == "open" ? 1 : 2);
    if (!call.failed) pipes.erase(std::to_string(call.result));
    for (const char* flag : {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_TMPFILE", "O_APPEND"})
      if (has_flag(flags, flag)) return std::string("opens with ") + flag;
    return "";
  }
  if (name == "fcntl") {
    const std::string& command = call.args.at(1);
    for (const char* lock : {"F_SETLK", "F_SETLKW", "F_OFD_SETLK", "F_OFD_SETLKW", "F_SETLEASE"})
      if (command == lock) return "takes a lock";
    return "";
  }
  if ((name == "execve" || name == "execveat") && first_exec) return "";
  return "is a change";
}

void expect_no_change(int tickets) {
  SCOPED_TRACE(std::to_string(tickets) + " tickets");
  BbsTree bbs;
  std::vector<Announced> files = fill_areas(bbs, tickets, 4);
  RunOptions options = bbs.run_options();
  options.args = {"--check"};
  RunResult run;
  std::vector<SystemCall> calls = trace_program(jorlu_path(), options, run, nullptr, kChanging);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  const CheckPrediction predicted = read_prediction(run.out);
  EXPECT_EQ(predicted.status, 0) << run.out.substr(0, 2000);
  EXPECT_EQ(predicted.tickets.size(), static_cast<std::size_t>(tickets));
  const std::string n = std::to_string(tickets);
  EXPECT_NE(predicted.summary.find("found " + n + ", taken " + n + ", moved " + n + ","),
            std::string::npos)
      << predicted.summary;
  int changes = 0;
  bool first_exec = true;
  std::map<int, std::set<std::string>> pipes;  // by process
  for (const SystemCall& call : calls) {
    std::string change = change_of(call, first_exec, pipes[call.pid]);
    if (call.name == "execve") first_exec = false;
    if (change.empty()) continue;
    if (++changes <= 10) ADD_FAILURE() << change << ": " << readable_call(call.line);
  }
  EXPECT_EQ(changes, 0);
  for (const Announced& file : files)
    ASSERT_TRUE(bbs.tree().exists("BBS/IN/" + file.name)) << file.name;
}

TEST(DryCheckTrace, ChangesNothingOnASmallTreeAndOnALargeOne) {
  const char* asked = std::getenv("JORLU_DRY_TRACE_TICKETS");
  for (int tickets : {3, asked ? std::atoi(asked) : 2000}) expect_no_change(tickets);
}

}  // namespace
}  // namespace jorlu::test
