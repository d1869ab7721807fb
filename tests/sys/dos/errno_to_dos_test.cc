// The DOS answers a caller of test::LinuxSystem sees when the host refuses: each
// refusal made real on a temporary tree (a missing file, a file in the way, a
// loop, a full or read-only disk, no handles left, a busy program), and the
// failure number the program makes of the critical ones.
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "sys/failure.h"
#include "tests/support/child_process.h"
#include "tests/support/linux_system.h"
#include "tests/support/special_files.h"
#include "tests/support/temp_tree.h"
#include "tests/sys/files/drive_d.h"

namespace jorlu {
namespace {

using test::as_ordinary_user;
using test::DriveD;
using test::in_child;
using test::in_private_mounts;
using test::make_socket;
using test::read_only_bind;
using test::small_tmpfs;
using test::TempTree;
using test::write_text;

// A child's exit status where its case cannot be arranged here.
constexpr int kCannotArrange = 250;

void make_symlink(const std::string& target, const std::string& path) {
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
}

DosError open_for(System& system, const char* path, Access access) {
  Handle h = -1;
  DosError error = system.open_file(path, access, h);
  if (error == dos::kOk) (void)system.close(h);  // the case is about the answer before
  return error;
}

DosError create(System& system, const char* path) {
  Handle h = -1;
  DosError error = system.create_file(path, h);
  if (error == dos::kOk) (void)system.close(h);  // the case is about the answer before
  return error;
}

DosError facts(System& system, const char* path) {
  FileInfo info;
  return system.file_info(path, info);
}

DosError find(System& system, const char* spec) {
  FindRecord record;
  return system.find_first(spec, 0, record);
}

DosError replace(System& system, const char* path) {
  Handle h = -1;
  std::optional<FileInfo> existing;
  DosError error = system.begin_replacement(path, h, existing);
  if (error == dos::kOk) (void)system.close(h);  // the case is about the answer before
  return error;
}

// Reads a byte of the file at `path`: the answer of the open, else the read's.
DosError read_byte(System& system, const char* path) {
  Handle h = -1;
  if (DosError error = system.open_file(path, Access::kRead, h)) return error;
  char byte;
  std::size_t count = 0;
  DosError error = system.read(h, &byte, 1, count);
  (void)system.close(h);  // the case is about the read
  return error;
}

// Writes more to a new file at `path` than there is room for: no error, and
// a short count, is the answer (a general failure stands for a full count).
DosError write_falls_short(System& system, const char* path) {
  Handle h = -1;
  if (DosError error = system.create_file(path, h)) return error;
  std::string block(1 << 16, 'x');
  std::size_t written = 0;
  DosError error = system.write(h, block.data(), block.size(), written);
  (void)system.close(h);  // the case is about the write
  return error == dos::kOk && written == block.size() ? DosError(dos::kGeneralFailure) : error;
}

struct Case {
  const char* what;
  std::function<void(const TempTree&)> arrange;
  std::function<DosError(System&)> call;
  DosError answer;
};

// Refusals any user can bring about in the test process itself.
TEST(HostErrorAnswers, WhatACallerSees) {
  const Case cases[] = {
      {"open a missing file (ENOENT)", [](const TempTree&) {},
       [](System& s) { return open_for(s, "D:\\MISSING.TXT", Access::kRead); }, dos::kFileNotFound},
      {"open below a missing directory (ENOENT)", [](const TempTree&) {},
       [](System& s) { return open_for(s, "D:\\NODIR\\FILE.TXT", Access::kRead); },
       dos::kPathNotFound},
      {"open below a file (ENOTDIR)", [](const TempTree& t) { t.write("FILE.TXT", "x"); },
       [](System& s) { return open_for(s, "D:\\FILE.TXT\\X.TXT", Access::kRead); },
       dos::kPathNotFound},
      {"open a directory for writing (EISDIR)", [](const TempTree& t) { t.mkdir("SUB"); },
       [](System& s) { return open_for(s, "D:\\SUB", Access::kWrite); }, dos::kAccessDenied},
      {"read through a symlink loop (ELOOP)",
       [](const TempTree& t) { make_symlink("LOOP", t.at("LOOP")); },
       [](System& s) { return open_for(s, "D:\\LOOP", Access::kRead); }, dos::kPathNotFound},
      {"write to a symlink (ELOOP under O_NOFOLLOW)",
       [](const TempTree& t) {
         t.write("REAL.TXT", "x");
         make_symlink("REAL.TXT", t.at("LINK.TXT"));
       },
       [](System& s) { return open_for(s, "D:\\LINK.TXT", Access::kWrite); }, dos::kAccessDenied},
      {"read a name too long for the host (ENAMETOOLONG)",
       [](const TempTree& t) {
         make_symlink(t.path() + "/" + std::string(300, 'x'), t.at("LONG"));
       },
       [](System& s) { return open_for(s, "D:\\LONG", Access::kRead); }, dos::kPathNotFound},
      {"write to a pipe without a reader (ENXIO)",
       [](const TempTree& t) { ASSERT_EQ(::mkfifo(t.at("PIPE").c_str(), 0644), 0); },
       [](System& s) { return open_for(s, "D:\\PIPE", Access::kWrite); }, dos::kFileNotFound},
      {"read a socket (ENXIO)", [](const TempTree& t) { make_socket(t.at("SOCK")); },
       [](System& s) { return open_for(s, "D:\\SOCK", Access::kRead); }, dos::kFileNotFound},
      {"create below a missing directory (ENOENT)", [](const TempTree&) {},
       [](System& s) { return create(s, "D:\\NODIR\\NEW.TXT"); }, dos::kPathNotFound},
      {"facts of a missing file (ENOENT)", [](const TempTree&) {},
       [](System& s) { return facts(s, "D:\\MISSING.TXT"); }, dos::kFileNotFound},
      {"facts below a missing directory (ENOENT)", [](const TempTree&) {},
       [](System& s) { return facts(s, "D:\\NODIR\\MISSING.TXT"); }, dos::kPathNotFound},
      {"facts below a file (ENOTDIR)", [](const TempTree& t) { t.write("FILE.TXT", "x"); },
       [](System& s) { return facts(s, "D:\\FILE.TXT\\X.TXT"); }, dos::kPathNotFound},
      {"kind of a missing entry (ENOENT)", [](const TempTree&) {},
       [](System& s) {
         EntryKind kind;
         return s.entry_kind("D:\\MISSING.TXT", kind);
       },
       dos::kFileNotFound},
      {"delete a missing file (ENOENT)", [](const TempTree&) {},
       [](System& s) { return s.delete_file("D:\\MISSING.TXT"); }, dos::kFileNotFound},
      {"delete below a missing directory (ENOENT)", [](const TempTree&) {},
       [](System& s) { return s.delete_file("D:\\NODIR\\MISSING.TXT"); }, dos::kPathNotFound},
      {"find one missing name (ENOENT)", [](const TempTree&) {},
       [](System& s) { return find(s, "D:\\MISSING.TXT"); }, dos::kNoMoreFiles},
      {"find one name below a missing directory (ENOENT)", [](const TempTree&) {},
       [](System& s) { return find(s, "D:\\NODIR\\MISSING.TXT"); }, dos::kPathNotFound},
      {"find one name below a file (ENOTDIR)", [](const TempTree& t) { t.write("FILE.TXT", "x"); },
       [](System& s) { return find(s, "D:\\FILE.TXT\\X.TXT"); }, dos::kPathNotFound},
      {"find by pattern in a missing directory (ENOENT)", [](const TempTree&) {},
       [](System& s) { return find(s, "D:\\NODIR\\*.*"); }, dos::kPathNotFound},
      {"find by pattern in a file (ENOTDIR)", [](const TempTree& t) { t.write("FILE.TXT", "x"); },
       [](System& s) { return find(s, "D:\\FILE.TXT\\*.*"); }, dos::kPathNotFound},
      {"change into a missing directory (ENOENT)", [](const TempTree&) {},
       [](System& s) { return s.set_current_directory("D:\\NODIR"); }, dos::kPathNotFound},
      {"change below a file (ENOTDIR)", [](const TempTree& t) { t.write("FILE.TXT", "x"); },
       [](System& s) { return s.set_current_directory("D:\\FILE.TXT\\SUB"); }, dos::kPathNotFound},
      {"replace below a missing directory (ENOENT)", [](const TempTree&) {},
       [](System& s) { return replace(s, "D:\\NODIR\\NEW.TXT"); }, dos::kPathNotFound},
      {"lock a missing directory (ENOENT)", [](const TempTree&) {},
       [](System& s) { return s.lock_directory("D:\\NODIR"); }, dos::kPathNotFound},
      {"flush a missing directory's entries (ENOENT)", [](const TempTree&) {},
       [](System& s) { return s.flush_directory("D:\\NODIR\\."); }, dos::kPathNotFound},
      {"read a handle that is not open (EBADF)", [](const TempTree&) {},
       [](System& s) {
         char byte;
         std::size_t count = 0;
         return s.read(987, &byte, 1, count);
       },
       dos::kInvalidHandle},
      {"write a handle that is not open (EBADF)", [](const TempTree&) {},
       [](System& s) {
         std::size_t count = 0;
         return s.write(987, "x", 1, count);
       },
       dos::kInvalidHandle},
      {"seek a handle that is not open (EBADF)", [](const TempTree&) {},
       [](System& s) { return s.seek(987, 0); }, dos::kInvalidHandle},
      {"close a handle that is not open (EBADF)", [](const TempTree&) {},
       [](System& s) { return s.close(987); }, dos::kInvalidHandle},
      {"flush a handle that is not open (EBADF)", [](const TempTree&) {},
       [](System& s) { return s.flush_file(987); }, dos::kInvalidHandle},
      {"execute a file that is no program (ENOEXEC)",
       [](const TempTree& t) {
         t.write("JUNK.EXE", "no program\n");
         ASSERT_EQ(::chmod(t.at("JUNK.EXE").c_str(), 0755), 0);
       },
       [](System& s) { return s.execute("D:\\JUNK.EXE", ""); }, dos::kAccessDenied},
      {"execute a script without its interpreter (ENOENT)",
       [](const TempTree& t) {
         t.write("RUN.BAT", "#!/nonexistent/interpreter\n");
         ASSERT_EQ(::chmod(t.at("RUN.BAT").c_str(), 0755), 0);
       },
       [](System& s) { return s.execute("D:\\RUN.BAT", ""); }, dos::kFileNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    ASSERT_NO_FATAL_FAILURE(c.arrange(tree));
    DriveD drive(tree);
    test::LinuxSystem system;
    DosError answer = c.call(system);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(critical_failure(answer), 0);  // none of these stops the program
  }
}

// A character device without its driver (ENXIO at the open) is no file at
// all, as a pipe or a socket is.
TEST(HostErrorAnswers, DeviceWithoutDriverIsNoFile) {
  TempTree tree;
  if (::mknod(tree.at("DEV").c_str(), S_IFCHR | 0666, ::makedev(240, 0)) != 0)
    GTEST_SKIP() << "no device node can be made here";
  DriveD drive(tree);
  test::LinuxSystem system;
  EXPECT_EQ(open_for(system, "D:\\DEV", Access::kRead), dos::kFileNotFound);
  EXPECT_EQ(open_for(system, "D:\\DEV", Access::kWrite), dos::kFileNotFound);
}

// Refusals that need a child of their own: another user, a lower limit, a
// mount of its own. `arrange` runs in the test, `prepare` in the child before
// the test::LinuxSystem is made; false from it means the case cannot be had here.
struct ChildCase {
  const char* what;
  std::function<void(const TempTree&)> arrange;
  std::function<bool(const TempTree&)> prepare;
  std::function<DosError(System&)> call;
  DosError answer;
  int failure;  // the failure number the program raises for the answer, 0 for none
};

void run_in_child(const ChildCase& c) {
  SCOPED_TRACE(c.what);
  TempTree tree;
  ASSERT_NO_FATAL_FAILURE(c.arrange(tree));
  DriveD drive(tree);
  int answer = in_child([&] {
    if (!c.prepare(tree)) return kCannotArrange;
    test::LinuxSystem system;
    return static_cast<int>(c.call(system));
  });
  if (answer == kCannotArrange) {
    std::cout << "[  SKIPPED ] " << c.what << ": cannot be arranged here\n";
    return;
  }
  EXPECT_EQ(answer, c.answer);
  EXPECT_EQ(critical_failure(static_cast<DosError>(answer)), c.failure);
}

// A directory nobody but its owner may enter, in a tree the ordinary user may.
void locked_directory(const TempTree& t) {
  t.write("LOCKED/FILE.TXT", "x");
  t.mkdir("LOCKED/SUB");
  ASSERT_EQ(::chmod(t.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(t.at("LOCKED").c_str(), 0), 0);
}

bool ordinary_user_in(const TempTree& t) {
  return as_ordinary_user() && ::access(t.path().c_str(), X_OK) == 0;
}

// Takes every descriptor below a low limit, then makes the call on `system`;
// its answer, or a general failure where the limit cannot be had.
DosError with_no_descriptor_left(System& system, const std::function<DosError()>& call) {
  // The sanitizer's first check of the object's type reads files of its own.
  system.current_drive();
  rlimit limit{32, 32};
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return dos::kGeneralFailure;
  // Taken back after the call: the sanitizer checks the type of every base
  // of the system again as it is destroyed, and needs descriptors for that.
  std::vector<int> taken;
  taken.reserve(limit.rlim_cur);
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
  DosError error = errno == EMFILE ? call() : DosError(dos::kGeneralFailure);
  for (int fd : taken) ::close(fd);
  return error;
}

bool anywhere(const TempTree&) {
  return true;
}

// No process may be started by this user.
bool no_process_left(const TempTree& t) {
  rlimit limit{0, 0};
  return ordinary_user_in(t) && ::setrlimit(RLIMIT_NPROC, &limit) == 0;
}

TEST(HostErrorAnswers, InAChildOfItsOwn) {
  auto nothing = [](const TempTree&) {};
  const ChildCase cases[] = {
      {"open in a directory that cannot be entered (EACCES)", locked_directory, ordinary_user_in,
       [](System& s) { return open_for(s, "D:\\LOCKED\\FILE.TXT", Access::kRead); },
       dos::kAccessDenied, 0},
      {"facts in a directory that cannot be entered (EACCES)", locked_directory, ordinary_user_in,
       [](System& s) { return facts(s, "D:\\LOCKED\\FILE.TXT"); }, dos::kAccessDenied, 0},
      {"change below a directory that cannot be entered (EACCES)", locked_directory,
       ordinary_user_in, [](System& s) { return s.set_current_directory("D:\\LOCKED\\SUB"); },
       dos::kAccessDenied, 0},
      {"write another's read-only file (EACCES)",
       [](const TempTree& t) {
         t.write("THEIRS.TXT", "x");
         ASSERT_EQ(::chmod(t.path().c_str(), 0755), 0);
         ASSERT_EQ(::chmod(t.at("THEIRS.TXT").c_str(), 0644), 0);
       },
       [](const TempTree& t) { return ::geteuid() == 0 && ordinary_user_in(t); },
       [](System& s) { return open_for(s, "D:\\THEIRS.TXT", Access::kWrite); }, dos::kAccessDenied,
       0},
      {"open with no handle left (EMFILE)", [](const TempTree& t) { t.write("FILE.TXT", "x"); },
       anywhere,
       [](System& s) {
         return with_no_descriptor_left(s,
                                        [&] { return open_for(s, "D:\\FILE.TXT", Access::kRead); });
       },
       dos::kTooManyOpenFiles, 0},
      {"create with no handle left (EMFILE)", nothing, anywhere,
       [](System& s) {
         return with_no_descriptor_left(s, [&] { return create(s, "D:\\NEW.TXT"); });
       },
       dos::kTooManyOpenFiles, 0},
      {"execute with no process left (EAGAIN)",
       [](const TempTree& t) {
         ASSERT_EQ(::chmod(t.path().c_str(), 0755), 0);
         ASSERT_EQ(::system(("cp /bin/true " + t.at("TRUE.EXE")).c_str()), 0);
       },
       no_process_left, [](System& s) { return s.execute("D:\\TRUE.EXE", ""); },
       dos::kNotEnoughMemory, 0},
      {"create on a read-only disk (EROFS)", [](const TempTree& t) { t.mkdir("RO"); },
       [](const TempTree& t) { return in_private_mounts() && read_only_bind(t.at("RO")); },
       [](System& s) { return create(s, "D:\\RO\\NEW.TXT"); }, dos::kWriteProtect, 70},
      {"write on a read-only disk (EROFS)", [](const TempTree& t) { t.write("RO/OLD.TXT", "x"); },
       [](const TempTree& t) { return in_private_mounts() && read_only_bind(t.at("RO")); },
       [](System& s) { return open_for(s, "D:\\RO\\OLD.TXT", Access::kWrite); }, dos::kWriteProtect,
       70},
      {"delete on a read-only disk (EROFS)", [](const TempTree& t) { t.write("RO/OLD.TXT", "x"); },
       [](const TempTree& t) { return in_private_mounts() && read_only_bind(t.at("RO")); },
       [](System& s) { return s.delete_file("D:\\RO\\OLD.TXT"); }, dos::kWriteProtect, 70},
      {"replace on a read-only disk (EROFS)", [](const TempTree& t) { t.write("RO/OLD.TXT", "x"); },
       [](const TempTree& t) { return in_private_mounts() && read_only_bind(t.at("RO")); },
       [](System& s) { return replace(s, "D:\\RO\\OLD.TXT"); }, dos::kWriteProtect, 70},
      {"create with no directory entry left (ENOSPC)", [](const TempTree& t) { t.mkdir("FULL"); },
       [](const TempTree& t) {
         // The root takes one of the two entries, the file the other.
         return in_private_mounts() && small_tmpfs(t.at("FULL"), "size=64k,nr_inodes=2") &&
                write_text(t.at("FULL/ONE.TXT"), "x");
       },
       [](System& s) { return create(s, "D:\\FULL\\TWO.TXT"); }, dos::kCannotMake, 0},
      {"replace with no unnamed file left (ENOSPC)", [](const TempTree& t) { t.mkdir("FULL"); },
       [](const TempTree& t) {
         return in_private_mounts() && small_tmpfs(t.at("FULL"), "size=64k,nr_inodes=2") &&
                write_text(t.at("FULL/ONE.TXT"), "x");
       },
       [](System& s) { return replace(s, "D:\\FULL\\ONE.TXT"); }, dos::kCannotMake, 0},
      {"write more than there is room for (ENOSPC): a short count, no error",
       [](const TempTree& t) { t.mkdir("FULL"); },
       [](const TempTree& t) {
         return in_private_mounts() && small_tmpfs(t.at("FULL"), "size=16k");
       },
       [](System& s) { return write_falls_short(s, "D:\\FULL\\BIG.DAT"); }, dos::kOk, 0},
      {"write beyond the file size limit (EFBIG): a short count, no error", nothing,
       [](const TempTree&) {
         rlimit limit{4096, 4096};
         return ::signal(SIGXFSZ, SIG_IGN) != SIG_ERR && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
       },
       [](System& s) { return write_falls_short(s, "D:\\BIG.DAT"); }, dos::kOk, 0},
      {"read where the device fails (EIO)",
       [](const TempTree& t) { make_symlink("/proc/self/mem", t.at("MEM.DAT")); }, anywhere,
       [](System& s) { return read_byte(s, "D:\\MEM.DAT"); }, dos::kGeneralFailure, 57},
  };
  for (const ChildCase& c : cases) run_in_child(c);
}

// A program running from the tree is busy for writing; the program makes of
// the refusal a critical error.
TEST(HostErrorAnswers, RunningProgramIsBusy) {
  TempTree tree;
  std::string program = tree.at("BUSY.EXE");
  ASSERT_EQ(::system(("cp /bin/sleep " + program).c_str()), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(program.c_str(), program.c_str(), "30", nullptr);
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  // Until its image is loaded the file is not yet busy.
  bool busy = false;
  for (int i = 0; i < 500 && !busy; ++i) {
    int fd = ::open(program.c_str(), O_WRONLY | O_CLOEXEC);
    busy = fd < 0 && errno == ETXTBSY;
    if (fd >= 0) ::close(fd);
    if (!busy) ::usleep(10000);
  }
  DosError answer = dos::kOk;
  if (busy) {
    DriveD drive(tree);
    test::LinuxSystem system;
    answer = open_for(system, "D:\\BUSY.EXE", Access::kWrite);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  if (!busy) GTEST_SKIP() << "this kernel lets a running program be written";
  EXPECT_EQ(answer, dos::kSharingViolation);
  EXPECT_EQ(critical_failure(answer), 70);
}

// A file that may not be removed even by its owner (EPERM: immutable) is
// refused as access denied.
TEST(HostErrorAnswers, ImmutableFileIsRefused) {
  TempTree tree;
  std::string path = tree.write("KEEP.TXT", "x");
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  int flags = 0;
  bool immutable = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                   (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  DosError answer = dos::kOk;
  if (immutable) {
    DriveD drive(tree);
    test::LinuxSystem system;
    answer = system.delete_file("D:\\KEEP.TXT");
    flags &= ~FS_IMMUTABLE_FL;
    EXPECT_EQ(::ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
  }
  ::close(fd);
  if (!immutable) GTEST_SKIP() << "no immutable files here (root on a file system that has them)";
  EXPECT_EQ(answer, dos::kAccessDenied);
  EXPECT_TRUE(tree.exists("KEEP.TXT"));
}

}  // namespace
}  // namespace jorlu
