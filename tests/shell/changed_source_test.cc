// copy of a source that changes while it is read, in-process on a real
// directory: each of the three facts the check compares (size, modification
// time, change time) is shown changing alone, staged by a hook after the
// first block is read rather than by timing. None is reported as arrived.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "shell/interpreter.h"
#include "sys/linux/linux_host.h"
#include "tests/support/host_wrapper.h"
#include "tests/support/temp_tree.h"
#include "tests/sys/files/drive_d.h"

namespace jorlu::shell {
namespace {

using test::DriveD;
using test::TempTree;

// Runs `after_first_read` once the first block of the file opened for
// reading under a host path holding "BIG" is read, and from then on shows
// its facts through `staged`.
class ChangingSource : public test::HostWrapper {
 public:
  using HostWrapper::HostWrapper;
  std::function<void()> after_first_read = [] {};
  std::function<void(HostStat&)> staged = [](HostStat&) {};

  HostResult<int> open(const std::string& path, OpenOptions options) override {
    HostResult<int> opened = HostWrapper::open(path, options);
    if (opened && options.access == OpenAccess::kRead && path.find("BIG") != std::string::npos)
      source_ = *opened;
    return opened;
  }
  HostResult<std::size_t> read(int handle, void* buffer, std::size_t count) override {
    HostResult<std::size_t> got = HostWrapper::read(handle, buffer, count);
    if (handle == source_ && !read_once_) {
      read_once_ = true;
      after_first_read();
    }
    return got;
  }
  HostResult<HostStat> fstat(int handle) override {
    HostResult<HostStat> facts = HostWrapper::fstat(handle);
    if (facts && handle == source_ && read_once_) staged(*facts);
    return facts;
  }

 private:
  int source_ = -1;
  bool read_once_ = false;
};

class ChangedSource : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.write("in/BIG.ZIP", std::string(200000, 'b'));
    tree.mkdir("files");
  }
  void expect_not_arrived(const std::string& original) {
    Output out(system, Output::Kind::kMemory), err(system, Output::Kind::kMemory);
    Input in(system, Input::Kind::kEmpty);
    Interpreter shell(system, {&out, &err, &in}, 0);
    shell.run_line("copy D:\\IN\\BIG.ZIP D:\\FILES");
    EXPECT_EQ(shell.errorlevel(), 1);
    EXPECT_EQ(err.collected(), "File changed while it was copied - D:\\IN\\BIG.ZIP\r\n");
    EXPECT_EQ(out.collected(), "        0 file(s) copied\r\n");
    EXPECT_EQ(tree.list("files"), std::vector<std::string>{});
    EXPECT_EQ(tree.read("in/BIG.ZIP"), original);
  }

  TempTree tree;
  DriveD drive{tree};
  LinuxHost host;
  ChangingSource changing{host};
  System system{changing, host};
};

// A real rewrite in place: the same size, the modification time put back;
// only the change time tells.
TEST_F(ChangedSource, ARewriteWithItsSizeAndTimePutBack) {
  std::string path = tree.at("in/BIG.ZIP");
  std::string rewritten = std::string(100000, 'b') + std::string(100000, 'R');
  changing.after_first_read = [&] {
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, rewritten.data() + 100000, 100000, 100000), 100000);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
    struct stat after;
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  };
  expect_not_arrived(rewritten);
}

TEST_F(ChangedSource, TheSizeAlone) {
  changing.staged = [](HostStat& facts) { facts.size += 1; };
  expect_not_arrived(std::string(200000, 'b'));
}

TEST_F(ChangedSource, TheModificationTimeAlone) {
  changing.staged = [](HostStat& facts) { facts.mtime_ns += 1; };
  expect_not_arrived(std::string(200000, 'b'));
}

}  // namespace
}  // namespace jorlu::shell
