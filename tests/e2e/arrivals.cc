/*
 * Feeds an inbound directory with pairs, starts programs as children of the test and watches them,
 * and takes or inspects the lock of such a directory. A started process's exit status can be
 * collected once: wait_for_exit reaps it, while still_running only peeks. The lock rests on a mark
 * file in the directory, and DirectoryHold and lock_is_free reach it through the one name that
 * lock_mark_of builds. The guide functions read commands out of the README.
 */
#include "tests/e2e/arrivals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

// area_tags must not be empty, since the index is taken modulo its size. With two tags, pairs 0
// and 2 get the first tag and pair 1 the second.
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
    // The length grows with the index, 100 filler bytes for pair 0 and 174 for pair 2, so contents
    // differ in size as well as in text.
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
  // The partial file lies in the same directory, so the rename stays within one file system and is
  // atomic: the final name shows either nothing or the whole content.
  std::string partial = directory + "/." + name + ".part";
  write_host_file(partial, bytes);
  if (::rename(partial.c_str(), (directory + "/" + name).c_str()) != 0)
    ADD_FAILURE() << "cannot rename " << partial;
}
}  // namespace

void arrive(const std::string& inbound, const Pair& pair) {
  // The file goes in before its ticket, so whoever sees the ticket can already find the file it
  // announces.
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

// Polls every 5 ms, since waitpid itself has no time limit. An interrupted call is retried; any
// other error, such as a child already reaped by an earlier call, gives -1 at once.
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
  // With WNOHANG, waitid also succeeds when nothing has ended yet, and then si_pid stays 0; that
  // is what tells a running child from an ended one. For a process that is no child the call
  // fails, and the answer is false.
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

// The condition is tested before the clock, so it is tried at least once even with a bound of 0
// seconds.
bool wait_until(const std::function<bool()>& condition, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

EndsWithScope::~EndsWithScope() {
  // After wait_for_exit has reaped the process its id may belong to another one; still_running is
  // false then, and no signal is sent.
  if (!still_running(pid_)) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

std::string lock_mark_of(const std::string& directory) {
  return directory + "/.jorlu-lock";
}

std::string waiting_mark_of(const std::string& directory) {
  return directory + "/.jorlu-wait";
}

DirectoryHold::DirectoryHold(const std::string& directory) : mark_(lock_mark_of(directory)) {
  struct stat owner;
  for (;;) {
    // O_NOFOLLOW makes the open fail on a symlink placed under the mark's name, so the ownership
    // change below cannot reach another file.
    fd_ = ::open(mark_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0 || ::stat(directory.c_str(), &owner) != 0 ||
        ::fchown(fd_, owner.st_uid, owner.st_gid) != 0 || ::flock(fd_, LOCK_EX) != 0) {
      ADD_FAILURE() << "cannot lock " << directory;
      return;
    }
    // flock may have waited for a holder that removed the mark before letting go. The lock then
    // sits on a file without a name, and others could lock a new mark beside it, so the hold
    // counts only if descriptor and name give the same inode.
    struct stat held, named;
    if (::fstat(fd_, &held) == 0 && ::lstat(mark_.c_str(), &named) == 0 &&
        held.st_ino == named.st_ino)
      return;
    ::close(fd_);  // a mark its holder removed: the name again
  }
}

DirectoryHold::~DirectoryHold() {
  release();
}

// The mark is removed while still locked, so this cannot remove a mark that a later holder has
// made. Setting fd_ to -1 makes a second call, such as the destructor's, do nothing.
void DirectoryHold::release() {
  if (fd_ < 0) return;
  ::unlink(mark_.c_str());
  ::close(fd_);
  fd_ = -1;
}

int flock_holder_of(const std::string& path) {
  struct stat file;
  if (::stat(path.c_str(), &file) != 0) return 0;
  std::istringstream locks(read_host_file("/proc/locks"));
  // /proc/locks names a file by device numbers in hex and inode in decimal, as in " 08:01:1234 ".
  // The blanks at both ends keep inode 234 from matching inside 1234.
  char inode[64];
  std::snprintf(inode, sizeof inode, " %02x:%02x:%llu ", major(file.st_dev), minor(file.st_dev),
                static_cast<unsigned long long>(file.st_ino));
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, advisory, mode;
    int pid = 0;
    fields >> number >> kind >> advisory >> mode >> pid;
    // A process still waiting for a lock has "->" where the kind stands, so it is not taken for
    // the holder.
    if (kind == "FLOCK" && mode == "WRITE" && line.find(inode) != std::string::npos) return pid;
  }
  return 0;
}

bool lock_is_free(const std::string& directory) {
  // A mark that does not exist counts as free, because flock_holder_of gives 0 for a path it
  // cannot stat.
  return flock_holder_of(lock_mark_of(directory)) == 0;
}

std::vector<std::string> guide_commands(const std::string& section) {
  std::istringstream in(read_host_file(std::string(JORLU_SOURCE_DIR) + "/dist/doc/README.node"));
  std::vector<std::string> commands;
  bool inside = false, block = false;
  for (std::string line; std::getline(in, line);) {
    if (line == section) inside = true;
    if (!inside) continue;
    // A fence that opens as anything but "```sh" leaves block false, and so does its closing
    // fence, so other blocks are passed over. The closing fence of the first sh block ends the
    // search; an unknown section gives an empty list.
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
