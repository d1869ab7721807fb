// The seam's contract over the dry host on a real temporary directory: the
// answers are the Linux host's own, every change the cases make shows to the
// calls after it, and none of them reaches the disk, which holds at the end
// exactly what the world made on it to set the cases up.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "sys/dry/dry_host.h"
#include "sys/dry/dry_terminal.h"
#include "sys/linux/linux_host.h"
#include "tests/support/temp_tree.h"
#include "tests/sys/seam/host_contract.h"

namespace jorlu::test {
namespace {

namespace fs = std::filesystem;

class DryWorld {
 public:
  DryWorld()
      : scratch_(fs::canonical(tree_.path()).string()), started_in_(fs::current_path().string()) {
    for (char** entry = environ; *entry; ++entry) started_with_.emplace_back(*entry);
  }
  ~DryWorld() {
    std::error_code ignored;
    std::set<std::string> on_disk;
    for (auto it = fs::recursive_directory_iterator(scratch_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
      on_disk.insert(it->path().string());
      if (!it->is_symlink(ignored))
        ::chmod(it->path().c_str(), it->is_directory(ignored) ? 0755 : 0644);
    }
    EXPECT_EQ(on_disk, made_) << "the dry host changed the disk";
    for (const std::string& program : programs_) EXPECT_EQ(read_host_file(program), kProgram);
    fs::remove_all(scratch_, ignored);
  }
  Host& host() { return dry_; }
  const std::string& scratch() { return scratch_; }
  bool privileged() { return ::geteuid() == 0; }
  void make_directory(const std::string& path) {
    fs::create_directories(path);
    for (fs::path at = path; at.string().size() > scratch_.size(); at = at.parent_path())
      made_.insert(at.string());
  }
  void make_program(const std::string& path) {
    write_host_file(path, kProgram);
    ::chmod(path.c_str(), 0755);
    made_.insert(path);
    programs_.insert(path);
  }
  // On the disk where the world made it, else on what the dry run made.
  void set_writable(const std::string& path, bool writable) {
    struct stat info;
    if (made_.count(path) && ::stat(path.c_str(), &info) == 0)
      ::chmod(path.c_str(), writable ? (info.st_mode | S_IWUSR) : (info.st_mode & ~S_IWUSR));
    else
      dry_.set_owner_writable(path, writable);
  }
  void set_searchable(const std::string& directory, bool searchable) {
    struct stat info;
    if (::stat(directory.c_str(), &info) == 0)
      ::chmod(directory.c_str(), searchable ? (info.st_mode | S_IXUSR) : (info.st_mode & ~S_IXUSR));
  }
  const std::string& started_in() { return started_in_; }
  std::vector<std::string> started_with() { return started_with_; }
  // The dry run holds no stop back: a termination ends it as it ends any
  // program, and is not tried here.
  bool ask_to_stop() { return false; }

 private:
  static constexpr const char* kProgram = "#!/bin/sh\n";
  TempTree tree_;
  std::string scratch_;
  std::string started_in_;
  std::vector<std::string> started_with_;
  std::set<std::string> made_, programs_;
  LinuxHost disk_;
  DryTerminal terminal_{disk_};
  DryHost dry_{disk_, terminal_};
};

using DryWorlds = ::testing::Types<DryWorld>;
INSTANTIATE_TYPED_TEST_SUITE_P(Dry, HostContract, DryWorlds);

}  // namespace
}  // namespace jorlu::test
