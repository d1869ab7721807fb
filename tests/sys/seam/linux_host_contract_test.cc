// The seam's contract over the Linux host, on a real temporary directory: the
// answers the memory host is held to are the disk's own.
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sys/linux/linux_host.h"
#include "tests/support/temp_tree.h"
#include "tests/sys/seam/host_contract.h"

namespace jorlu::test {
namespace {

class LinuxWorld {
 public:
  LinuxWorld()
      : scratch_(std::filesystem::canonical(tree_.path()).string()),
        started_in_(std::filesystem::current_path().string()) {
    for (char** entry = environ; *entry; ++entry) started_with_.emplace_back(*entry);
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask_);
  }
  // Whatever bits a case left, the tree can be removed; a termination left
  // pending is taken off, and the signal mask is as it was.
  ~LinuxWorld() {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    timespec none{0, 0};
    while (::sigtimedwait(&stops, nullptr, &none) == SIGTERM) {
    }
    ::pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(scratch_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (it->is_symlink(ignored)) continue;
      ::chmod(it->path().c_str(), it->is_directory(ignored) ? 0755 : 0644);
      if (it->is_directory(ignored))
        it.disable_recursion_pending();  // entered after its bits are back
    }
    std::filesystem::remove_all(scratch_, ignored);
  }
  Host& host() { return host_; }
  const std::string& scratch() { return scratch_; }
  bool privileged() { return ::geteuid() == 0; }
  void make_directory(const std::string& path) { std::filesystem::create_directories(path); }
  void make_program(const std::string& path) {
    write_host_file(path, "#!/bin/sh\n");
    ::chmod(path.c_str(), 0755);
  }
  void set_writable(const std::string& path, bool writable) {
    struct stat info;
    if (::stat(path.c_str(), &info) == 0)
      ::chmod(path.c_str(), writable ? (info.st_mode | S_IWUSR) : (info.st_mode & ~S_IWUSR));
  }
  void set_searchable(const std::string& directory, bool searchable) {
    struct stat info;
    if (::stat(directory.c_str(), &info) == 0)
      ::chmod(directory.c_str(), searchable ? (info.st_mode | S_IXUSR) : (info.st_mode & ~S_IXUSR));
  }
  const std::string& started_in() { return started_in_; }
  std::vector<std::string> started_with() { return started_with_; }
  bool ask_to_stop() {
    struct sigaction now {};
    if (::sigaction(SIGTERM, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) return false;
    return ::raise(SIGTERM) == 0;
  }

 private:
  TempTree tree_;
  std::string scratch_;
  std::string started_in_;
  std::vector<std::string> started_with_;
  sigset_t mask_{};
  LinuxHost host_;
};

using LinuxWorlds = ::testing::Types<LinuxWorld>;
INSTANTIATE_TYPED_TEST_SUITE_P(Linux, HostContract, LinuxWorlds);

}  // namespace
}  // namespace jorlu::test
