#include "tests/e2e/arrivals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/temp_tree.h"

namespace jorlu::test {

std::vector<Pair> make_pairs(const std::string& prefix, int count,
                             const std::vector<std::string>& area_tags) {
  std::vector<Pair> pairs;
  for (int i = 0; i < count; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%03d", i);
    Pair pair;
    pair.area_tag = area_tags[static_cast<std::size_t>(i) % area_tags.size()];
    pair.file_name = prefix + number + ".zip";
    pair.ticket_name = prefix + number + ".tic";
    pair.bytes = "payload " + prefix + number + " " +
                 std::string(static_cast<std::size_t>(100 + i * 37), 'x');
    pairs.push_back(pair);
  }
  return pairs;
}

std::string ticket_bytes(const Pair& pair) {
  return crlf_lines({"Area " + pair.area_tag, "Origin 2:292/854", "From 2:292/854",
                     "File " + pair.file_name, "Desc A file for the area",
                     "Path 2:292/854 1766456400"});
}

namespace {
void store(const std::string& directory, const std::string& name, const std::string& bytes) {
  std::string partial = directory + "/." + name + ".part";
  write_host_file(partial, bytes);
  if (::rename(partial.c_str(), (directory + "/" + name).c_str()) != 0)
    ADD_FAILURE() << "cannot rename " << partial;
}
}  // namespace

void arrive(const std::string& inbound, const Pair& pair) {
  store(inbound, pair.file_name, pair.bytes);
  store(inbound, pair.ticket_name, ticket_bytes(pair));
}

Started start_in_background(const std::string& program, const RunOptions& options,
                            const std::string& output_prefix, bool own_group) {
  Started started;
  started.out_path = output_prefix + ".out";
  started.err_path = output_prefix + ".err";
  StandardHandles handles;
  handles.out = ::open(started.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  handles.err = ::open(started.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  started.pid = start_program(program, options, handles, own_group);
  ::close(handles.out);
  ::close(handles.err);
  return started;
}

int wait_for_exit(int pid, int seconds) {
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "process " << pid << " did not end within " << seconds << " s";
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool still_running(int pid) {
  // Looked at without reaping, so that wait_for_exit still gets the status.
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

bool wait_until(const std::function<bool()>& condition, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

EndsWithScope::~EndsWithScope() {
  if (!still_running(pid_)) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

DirectoryHold::DirectoryHold(const std::string& directory) {
  fd_ = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) ADD_FAILURE() << "cannot lock " << directory;
}

DirectoryHold::~DirectoryHold() {
  release();
}

void DirectoryHold::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool lock_is_free(const std::string& directory) {
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (fd >= 0) ::close(fd);
  return free;
}

std::vector<std::string> guide_commands(const std::string& section) {
  std::istringstream in(read_host_file(std::string(JORLU_SOURCE_DIR) + "/dist/doc/README.node"));
  std::vector<std::string> commands;
  bool inside = false, block = false;
  for (std::string line; std::getline(in, line);) {
    if (line == section) inside = true;
    if (!inside) continue;
    if (line.rfind("```", 0) == 0) {
      if (block) break;
      block = line == "```sh";
      continue;
    }
    if (block && !line.empty()) commands.push_back(line);
  }
  return commands;
}

std::vector<std::string> setup_commands() {
  return guide_commands("Setting up the node");
}

std::vector<std::string> removal_commands() {
  return guide_commands("Taking Jorlu out");
}

bool file_has_content(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && info.st_size > 0;
}

}  // namespace jorlu::test
