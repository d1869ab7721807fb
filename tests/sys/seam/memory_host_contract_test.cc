// The seam's contract over the memory host, once as an ordinary user and once
// as the superuser, so that both answers to a permission bit are held
// whoever runs the tests.
#include <unistd.h>

#include "tests/support/memory_host.h"
#include "tests/sys/seam/host_contract.h"

namespace jorlu::test {
namespace {

template <bool kPrivileged>
class MemoryWorld {
 public:
  MemoryWorld() {
    memory_.privileged = kPrivileged;
    memory_.user = ::geteuid();
    memory_.add_directory(scratch_);
    memory_.cwd = scratch_;
    memory_.environment = {"PATH=/usr/bin:/bin", "HOME=/home/sysop"};
  }
  Host& host() { return memory_; }
  const std::string& scratch() { return scratch_; }
  bool privileged() { return kPrivileged; }
  void make_directory(const std::string& path) { memory_.add_directory(path); }
  void make_program(const std::string& path) { memory_.add_program(path); }
  void set_writable(const std::string& path, bool writable) {
    memory_.set_writable(path, writable);
  }
  void set_searchable(const std::string& directory, bool searchable) {
    memory_.set_searchable(directory, searchable);
  }
  const std::string& started_in() { return memory_.cwd; }
  std::vector<std::string> started_with() { return memory_.environment; }
  bool ask_to_stop() {
    memory_.stop_pending = true;
    return true;
  }

 private:
  MemoryHost memory_;
  std::string scratch_ = "/home/sysop/scratch";
};

using MemoryWorlds = ::testing::Types<MemoryWorld<false>, MemoryWorld<true>>;
INSTANTIATE_TYPED_TEST_SUITE_P(Memory, HostContract, MemoryWorlds);

}  // namespace
}  // namespace jorlu::test
