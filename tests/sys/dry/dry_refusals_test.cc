// Where the disk would refuse a change, the dry host refuses it with the same
// answer, found without changing anything: another user's files and
// directories, a read-only mount, a file system without room or without
// inodes, an immutable file. Each case runs in a child of its own (the user,
// the mounts), first over the dry host, whose disk must then be as it was,
// then over the Linux host; the DOS answers and the counts written are the
// same.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>

#include "sys/dos/system.h"
#include "sys/dry/dry_host.h"
#include "sys/dry/dry_terminal.h"
#include "sys/linux/linux_host.h"
#include "tests/support/child_process.h"
#include "tests/support/disk_snapshot.h"
#include "tests/support/temp_tree.h"
#include "tests/sys/files/drive_d.h"

namespace jorlu {
namespace {

using test::DiskSnapshot;
using test::DriveD;
using test::TempTree;

// Serves both as the child's whole report and as the mark by which the test tells a skipped case
// from a failed one.
constexpr const char* kCannotArrange = "cannot be arranged here";

bool ordinary_user_in(const TempTree& t) {
  // The user is changed first, so that access asks with the new user's rights. Without search
  // permission on the temporary directory each call would fail for that reason, and not for the
  // one the case is about.
  return test::as_ordinary_user() && ::access(t.path().c_str(), X_OK) == 0;
}

// The mounts a case makes, in a mount namespace of the child's own.
bool read_only_here(const std::string& directory) {
  // The private namespace has to come first: if it cannot be had, nothing is mounted, and the
  // mounts seen by other processes stay as they are.
  return test::in_private_mounts() && test::read_only_bind(directory);
}

bool small_tmpfs_here(const std::string& directory, const std::string& options) {
  return test::in_private_mounts() && test::small_tmpfs(directory, options);
}

// Changes one flag and keeps the others, by reading them first. Opening for reading is needed
// because an immutable file cannot be opened for writing, not even to clear the flag. False means
// that the file is not there or that the flag was refused.
bool set_immutable(const std::string& path, bool on) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  // The comma expression computes the new flags between the two calls and yields the second call's
  // result; if reading the flags fails, none are written.
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
              (flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL,
               ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  ::close(fd);
  return done;
}

std::string answer_of(DosError error) {
  return "answer " + std::to_string(static_cast<int>(error));
}

// Writes `size` bytes in blocks to an open handle: the answer and the count
// taken, as a copy writes.
std::string write_blocks(System& s, Handle h, std::size_t size) {
  std::string block(4096, 'x');
  std::size_t total = 0;
  while (total < size) {
    std::size_t written = 0;
    // The last block is cut to what remains: 10 bytes make a single write of 10.
    DosError error = s.write(h, block.data(), std::min(block.size(), size - total), written);
    // The count is that of the calls that succeeded before the refusal.
    if (error != dos::kOk) return answer_of(error) + " after " + std::to_string(total);
    // A full disk may also answer success with nothing taken. Without this stop the loop would
    // never end; a count that is merely short lets it try again with the rest.
    if (written == 0) break;
    total += written;
  }
  return "wrote " + std::to_string(total);
}

std::string create(System& s, const char* path, std::size_t size = 0) {
  Handle h = -1;
  if (DosError error = s.create_file(path, h)) return answer_of(error);
  // Kept in a variable because the operands of + have no fixed order of evaluation, and the close
  // must come after the writes. The file is closed even when the writing stopped early, so that
  // answer is compared too.
  std::string written = write_blocks(s, h, size);
  return written + ", closed " + answer_of(s.close(h));
}

std::string open_for_writing(System& s, const char* path) {
  Handle h = -1;
  DosError error = s.open_file(path, Access::kWrite, h);
  if (error == dos::kOk) (void)s.close(h);  // only the open is asked about
  return answer_of(error);
}

// A whole replacement, as copy makes it: begun, written, flushed, put in place.
std::string replace(System& s, const char* path, std::size_t size) {
  Handle h = -1;
  std::optional<FileInfo> existing;
  if (DosError error = s.begin_replacement(path, h, existing)) return answer_of(error);
  std::string written = write_blocks(s, h, size);
  // A statement of its own, so that the flush surely comes before the commit. The commit is tried
  // even after a short write or a refused flush, since both hosts have to agree on that answer as
  // well.
  DosError flushed = s.flush_file(h);
  return written + ", flushed " + answer_of(flushed) + ", committed " +
         answer_of(s.commit_replacement(h));
}

// arrange runs in the test's own process with its rights; prepare and calls run in the child.
// calls runs twice on the same tree, first dry and then for real, so it must carry nothing over
// from one run to the next.
struct Case {
  const char* what;
  std::function<void(const TempTree&)> arrange;
  std::function<bool(const TempTree&)> prepare;  // in the child; false: cannot be had here
  std::function<std::string(System&)> calls;
};

// The child's report: the dry host's answers, the Linux host's, and what the
// dry host changed on the disk.
std::string run_in_child(const Case& c, const TempTree& tree) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return "no pipe";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_ends[0]);
    std::string report;
    if (!c.prepare(tree)) {
      report = kCannotArrange;
    } else {
      // Taken after prepare, so that the mounts and files it made belong to the state the dry run
      // has to leave alone.
      const DiskSnapshot before = test::snapshot_of(tree.path());
      LinuxHost disk;
      DryTerminal terminal(disk);
      {
        // The block ends the dry host before the second snapshot, so that anything done at its
        // destruction counts as a change.
        DryHost dry(disk, terminal);
        System on_dry(dry, terminal);
        report += "dry: " + c.calls(on_dry) + "\n";
      }
      report += "changed: " + test::snapshot_difference(before, test::snapshot_of(tree.path()));
      // The real run has to come last, because it changes the tree that both runs start from. The
      // Linux host is its own terminal here.
      System on_disk(disk, disk);
      report += "\ndisk: " + c.calls(on_disk) + "\n";
    }
    (void)!::write(pipe_ends[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  std::string report;
  char buffer[4096];
  // Reading ends when no write end of the pipe is open, which is why the parent closed its own
  // copy above. It reads before waiting, as a child blocked on a full pipe would never exit.
  for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_ends[0]);
  ::waitpid(pid, nullptr, 0);
  return report;
}

TEST(DryRefusals, AreTheDisksOwnFoundWithoutChangingIt) {
  auto shut_directory = [](const TempTree& t) {
    t.write("SHUT/OLD.TXT", "old");
    // The tree's root is opened to other users, so that the refusal comes from SHUT and not from
    // the way there. SHUT itself is closed only after its file was written.
    ASSERT_EQ(::chmod(t.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(t.at("SHUT").c_str(), 0555), 0);
  };
  auto read_only_disk = [](const TempTree& t) { t.write("RO/OLD.TXT", "old"); };
  const Case cases[] = {
      {"create in another's directory", shut_directory, ordinary_user_in,
       [](System& s) { return create(s, "D:\\SHUT\\NEW.TXT", 10); }},
      {"write another's file", shut_directory, ordinary_user_in,
       [](System& s) { return open_for_writing(s, "D:\\SHUT\\OLD.TXT"); }},
      {"delete in another's directory", shut_directory, ordinary_user_in,
       [](System& s) { return answer_of(s.delete_file("D:\\SHUT\\OLD.TXT")); }},
      {"replace in another's directory", shut_directory, ordinary_user_in,
       [](System& s) { return replace(s, "D:\\SHUT\\OLD.TXT", 10); }},
      {"look into a directory that cannot be entered",
       [](const TempTree& t) {
         t.write("LOCKED/FILE.TXT", "x");
         ASSERT_EQ(::chmod(t.path().c_str(), 0755), 0);
         ASSERT_EQ(::chmod(t.at("LOCKED").c_str(), 0), 0);
       },
       ordinary_user_in,
       [](System& s) {
         FileInfo info;
         return answer_of(s.file_info("D:\\LOCKED\\FILE.TXT", info)) + " " +
                create(s, "D:\\LOCKED\\NEW.TXT");
       }},
      {"create on a read-only disk", read_only_disk,
       [](const TempTree& t) { return read_only_here(t.at("RO")); },
       [](System& s) { return create(s, "D:\\RO\\NEW.TXT"); }},
      {"write on a read-only disk", read_only_disk,
       [](const TempTree& t) { return read_only_here(t.at("RO")); },
       [](System& s) { return open_for_writing(s, "D:\\RO\\OLD.TXT"); }},
      {"delete on a read-only disk", read_only_disk,
       [](const TempTree& t) { return read_only_here(t.at("RO")); },
       [](System& s) { return answer_of(s.delete_file("D:\\RO\\OLD.TXT")); }},
      {"replace on a read-only disk", read_only_disk,
       [](const TempTree& t) { return read_only_here(t.at("RO")); },
       [](System& s) { return replace(s, "D:\\RO\\OLD.TXT", 10); }},
      {"write more than there is room for", [](const TempTree& t) { t.mkdir("FULL"); },
       [](const TempTree& t) { return small_tmpfs_here(t.at("FULL"), "size=16k"); },
       [](System& s) { return create(s, "D:\\FULL\\BIG.DAT", 64 * 1024); }},
      {"replace with more than there is room for", [](const TempTree& t) { t.mkdir("FULL"); },
       [](const TempTree& t) {
         // The file is written after the mount, since a mount hides whatever the directory held
         // before.
         return small_tmpfs_here(t.at("FULL"), "size=32k") &&
                test::write_text(t.at("FULL/OLD.DAT"), "old");
       },
       [](System& s) { return replace(s, "D:\\FULL\\OLD.DAT", 64 * 1024); }},
      {"two files that fit apart and not together", [](const TempTree& t) { t.mkdir("FULL"); },
       [](const TempTree& t) { return small_tmpfs_here(t.at("FULL"), "size=64k"); },
       [](System& s) {
         // Either file of 40 KiB fits into 64 KiB, but the two need 80. The dry host can answer
         // the second as the disk does only by counting the room taken by the first, which it has
         // not really written.
         std::string first = create(s, "D:\\FULL\\ONE.DAT", 40 * 1024);
         return first + "; " + create(s, "D:\\FULL\\TWO.DAT", 40 * 1024);
       }},
      {"room made by a deletion", [](const TempTree& t) { t.mkdir("FULL"); },
       [](const TempTree& t) {
         // The old file's 48 KiB leave at most 16, too little for 40. Once it is deleted the same
         // create has room, and the dry host must count that room as free although the file is
         // still on the disk.
         return small_tmpfs_here(t.at("FULL"), "size=64k") &&
                test::write_text(t.at("FULL/OLD.DAT"), std::string(48 * 1024, 'o'));
       },
       [](System& s) {
         std::string first = create(s, "D:\\FULL\\NEW.DAT", 40 * 1024);
         std::string removed = answer_of(s.delete_file("D:\\FULL\\OLD.DAT"));
         return first + "; " + removed + "; " + create(s, "D:\\FULL\\NEW.DAT", 40 * 1024);
       }},
      {"create with no inode left", [](const TempTree& t) { t.mkdir("FULL"); },
       [](const TempTree& t) {
         // The root takes one of the two inodes, the file the other.
         return small_tmpfs_here(t.at("FULL"), "size=64k,nr_inodes=2") &&
                test::write_text(t.at("FULL/ONE.TXT"), "x");
       },
       [](System& s) { return create(s, "D:\\FULL\\TWO.TXT"); }},
      {"replace with no inode left", [](const TempTree& t) { t.mkdir("FULL"); },
       [](const TempTree& t) {
         return small_tmpfs_here(t.at("FULL"), "size=64k,nr_inodes=2") &&
                test::write_text(t.at("FULL/ONE.TXT"), "x");
       },
       [](System& s) { return replace(s, "D:\\FULL\\ONE.TXT", 10); }},
      {"delete an immutable file", [](const TempTree& t) { t.write("KEEP.TXT", "x"); },
       [](const TempTree& t) { return ::geteuid() == 0 && set_immutable(t.at("KEEP.TXT"), true); },
       [](System& s) {
         return answer_of(s.delete_file("D:\\KEEP.TXT")) + " " +
                open_for_writing(s, "D:\\KEEP.TXT");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    ASSERT_NO_FATAL_FAILURE(c.arrange(tree));
    // Set up before run_in_child forks, so that the child starts with the drive in place.
    DriveD drive(tree);
    std::string report = run_in_child(c, tree);
    // Unlike the mounts, which go with the child's namespace, the flag stays on the file and would
    // keep the tree from being removed. In the other cases there is no KEEP.TXT and the call does
    // nothing.
    set_immutable(tree.at("KEEP.TXT"), false);
    if (report == kCannotArrange) {
      std::cout << "[  SKIPPED ] " << c.what << ": " << kCannotArrange << "\n";
      continue;
    }
    std::size_t dry = report.find("dry: "), changed = report.find("\nchanged: "),
                disk = report.find("\ndisk: ");
    // A child that died halfway leaves a report without some of its parts; this stops before
    // positions that were not found are used.
    ASSERT_TRUE(dry != std::string::npos && changed != std::string::npos &&
                disk != std::string::npos)
        << report;
    // The numbers are the lengths of the marks: 5 for "dry: ", 7 for the disk's and 10 for the
    // changes', the latter two with their leading newline. The disk's part keeps the newline at
    // its end, so one is added to the dry part for the comparison.
    std::string on_dry = report.substr(dry + 5, changed - dry - 5);
    std::string on_disk = report.substr(disk + 7);
    EXPECT_EQ(on_dry + "\n", on_disk) << report;
    EXPECT_EQ(report.substr(changed + 10, disk - changed - 10), "") << report;
  }
}

}  // namespace
}  // namespace jorlu
