#include "tests/support/linux_system.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "sys/dos/drive_state.h"
#include "sys/dos/name_mapping.h"
#include "sys/text.h"
#include "tests/support/launch_place.h"
#include "tests/support/special_files.h"
#include "tests/support/temp_tree.h"
#include "tests/sys/files/drive_d.h"

namespace jorlu {
namespace {

using test::DriveD;
using test::make_socket;
using test::TempTree;

void make_fifo(const std::string& path) {
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
}

void make_read_only(const std::string& path) {
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
}

// Every name a search for `spec` finds, in order.
std::vector<std::string> found(System& system, const std::string& spec,
                               std::uint8_t attributes = 0) {
  std::vector<std::string> names;
  FindRecord record;
  DosError error = system.find_first(spec, attributes, record);
  while (error == dos::kOk) {
    names.push_back(record.found.name);
    error = system.find_next(record);
  }
  EXPECT_EQ(error, dos::kNoMoreFiles) << spec;
  return names;
}

// Where an existing name maps to.
std::string mapped(System& system, const std::string& name) {
  FileInfo info;
  EXPECT_EQ(system.file_info(name, info), dos::kOk) << name;
  return info.host_path;
}

// Where a name maps to in a table with D: at `root` and `current` below it
// current, the file there or not.
std::string mapped_in(const std::string& root, std::vector<std::string> current,
                      const std::string& name) {
  DriveTable table;
  table.drives['C' - 'A'].root = "/";
  table.drives['C' - 'A'].set_current({});
  table.drives['D' - 'A'].root = root;
  table.drives['D' - 'A'].set_current(std::move(current));
  table.current = 'D';
  LinuxHost host;
  NameMapper mapper(host);
  HostPath out;
  EXPECT_EQ(mapper.map(table, name, out), dos::kOk) << name;
  return out.path;
}

// --- Name mapping --------------------------------------------------------------

TEST(HostNames, CaseInsensitiveMapping) {
  TempTree tree;
  tree.write("bbs/Games1.Zip", "1");
  tree.write("bbs/games1.zip", "2");
  tree.write("bbs/In Box/Readme.TXT", "");
  tree.write("bbs/\xe9t\xe9.txt", "");
  tree.write("bbs/Long Directory Name/jorlu.cfg", "");
  DriveD drive(tree, "bbs");
  test::LinuxSystem system;
  const std::string bbs = tree.at("bbs");
  const std::pair<std::string, std::string> cases[] = {
      {"games1.zip", bbs + "/games1.zip"},  // the exact spelling first
      {"Games1.Zip", bbs + "/Games1.Zip"},
      {"GAMES1.ZIP", bbs + "/Games1.Zip"},  // else the first in byte order
      {"gAMES1.zip", bbs + "/Games1.Zip"},
      {"in box\\README.txt", bbs + "/In Box/Readme.TXT"},
      {"IN BOX/readme.txt", bbs + "/In Box/Readme.TXT"},
      {"long directory name\\JORLU.CFG", bbs + "/Long Directory Name/jorlu.cfg"},
      {".\\games1.zip", bbs + "/games1.zip"},
      {"..\\BBS\\GAMES1.ZIP", bbs + "/Games1.Zip"},
      {"\\bbs\\in box", bbs + "/In Box"},
      {"D:\\BBS", bbs},
      {"D:games1.zip", bbs + "/games1.zip"},
      {"d:/", tree.path()},
      {"C:\\", "/"},
  };
  for (const auto& [name, host] : cases) EXPECT_EQ(mapped(system, name), host) << name;
  // No match: the caller's spelling; only a to z are folded.
  EXPECT_EQ(mapped_in(tree.path(), {"bbs"}, "NEW.TXT"), bbs + "/NEW.TXT");
  EXPECT_EQ(mapped_in(tree.path(), {"bbs"}, "missing\\SUB\\x"), bbs + "/missing/SUB/x");
  EXPECT_EQ(mapped_in(tree.path(), {"bbs"}, "\xc9T\xc9.TXT"), bbs + "/\xc9T\xc9.TXT");

  FileInfo info;
  EXPECT_EQ(system.file_info("\\..\\x", info), dos::kPathNotFound);
  EXPECT_EQ(system.file_info("Q:\\x", info), dos::kPathNotFound);
}

TEST(HostNames, CreationKeepsTheCallersSpellingOrTheFileThatIsThere) {
  TempTree tree;
  tree.write("bbs/games1.zip", "old");
  DriveD drive(tree, "bbs");
  test::LinuxSystem system;
  Handle h = -1;
  ASSERT_EQ(system.create_file("JoTemp.Bat", h), dos::kOk);
  EXPECT_EQ(system.close(h), dos::kOk);
  ASSERT_EQ(system.create_file("GAMES1.ZIP", h), dos::kOk);  // empties games1.zip
  std::size_t written = 0;
  EXPECT_EQ(system.write(h, "new", 3, written), dos::kOk);
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(system.close(h), dos::kOk);
  // A replacement puts a new file under the caller's spelling, and replaces
  // the file there under any other.
  std::optional<FileInfo> existing;
  ASSERT_EQ(system.begin_replacement("Fresh.Txt", h, existing), dos::kOk);
  EXPECT_FALSE(existing);
  EXPECT_EQ(system.commit_replacement(h), dos::kOk);
  ASSERT_EQ(system.begin_replacement("FRESH.TXT", h, existing), dos::kOk);
  ASSERT_TRUE(existing);
  EXPECT_EQ(existing->host_path, tree.at("bbs/Fresh.Txt"));
  EXPECT_EQ(system.commit_replacement(h), dos::kOk);
  EXPECT_EQ(tree.list("bbs"), (std::vector<std::string>{"Fresh.Txt", "JoTemp.Bat", "games1.zip"}));
  EXPECT_EQ(tree.read("bbs/games1.zip"), "new");
}

// --- Files -----------------------------------------------------------------------

TEST(HostFiles, OnlyOrdinaryFilesOpenByName) {
  TempTree tree;
  tree.write("a.txt", "A");
  tree.mkdir("dir");
  make_fifo(tree.at("pipe"));
  make_socket(tree.at("sock"));
  DriveD drive(tree);
  test::LinuxSystem system;
  Handle h = -1;
  struct Case {
    std::string name;
    DosError error;
  };
  const Case cases[] = {
      {"A.TXT", dos::kOk},
      {"missing.txt", dos::kFileNotFound},
      {"nodir\\a.txt", dos::kPathNotFound},
      {"a.txt\\x", dos::kPathNotFound},
      {"dir", dos::kAccessDenied},
      {"pipe", dos::kFileNotFound},  // never waits for a writer
      {"sock", dos::kFileNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(system.open_file(c.name, Access::kRead, h), c.error) << c.name;
    if (c.error == dos::kOk) {
      EXPECT_EQ(system.close(h), dos::kOk);
    }
  }
  EXPECT_EQ(system.create_file("dir", h), dos::kAccessDenied);
  EXPECT_EQ(system.create_file("nodir\\new.txt", h), dos::kPathNotFound);
}

// The last component as it is, a symlink there not followed; the directories
// on the way are mapped and followed as for every name.
TEST(HostFiles, EntryKindSeesTheLastComponentItself) {
  TempTree tree;
  tree.write("in/file.zip", "x");
  tree.mkdir("in/dir");
  tree.write("outside", "x");
  ASSERT_EQ(::symlink(tree.at("outside").c_str(), tree.at("in/tofile").c_str()), 0);
  ASSERT_EQ(::symlink(tree.at("in/dir").c_str(), tree.at("in/todir").c_str()), 0);
  ASSERT_EQ(::symlink(tree.at("gone").c_str(), tree.at("in/dangling").c_str()), 0);
  ASSERT_EQ(::symlink(tree.at("in").c_str(), tree.at("linked").c_str()), 0);
  make_fifo(tree.at("in/fifo"));
  make_socket(tree.at("in/socket"));
  DriveD drive(tree);
  test::LinuxSystem system;
  const std::pair<const char*, EntryKind> kinds[] = {
      {"in\\FILE.ZIP", EntryKind::kOrdinary}, {"IN\\DIR", EntryKind::kDirectory},
      {"in\\tofile", EntryKind::kSymlink},    {"in\\todir", EntryKind::kSymlink},
      {"in\\dangling", EntryKind::kSymlink},  {"in\\fifo", EntryKind::kOther},
      {"in\\socket", EntryKind::kOther},      {"linked\\file.zip", EntryKind::kOrdinary},
  };
  for (const auto& [name, kind] : kinds) {
    EntryKind out = EntryKind::kOther;
    ASSERT_EQ(system.entry_kind(name, out), dos::kOk) << name;
    EXPECT_EQ(out, kind) << name;
  }
  EntryKind out;
  EXPECT_EQ(system.entry_kind("in\\missing", out), dos::kFileNotFound);
  EXPECT_EQ(system.entry_kind("nowhere\\missing", out), dos::kPathNotFound);
}

TEST(HostFiles, ReadWriteAndAWriteOfNothingCuts) {
  TempTree tree;
  tree.write("a.txt", "0123456789");
  DriveD drive(tree);
  test::LinuxSystem system;
  Handle h = -1;
  ASSERT_EQ(system.open_file("a.txt", Access::kReadWrite, h), dos::kOk);
  char buffer[4];
  std::size_t count = 0;
  EXPECT_EQ(system.read(h, buffer, 4, count), dos::kOk);
  EXPECT_EQ(std::string(buffer, count), "0123");
  EXPECT_EQ(system.write(h, "ab", 2, count), dos::kOk);
  EXPECT_EQ(system.write(h, "", 0, count), dos::kOk);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(system.read(h, buffer, 4, count), dos::kOk);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(system.close(h), dos::kOk);
  EXPECT_EQ(tree.read("a.txt"), "0123ab");
  EXPECT_EQ(system.read(h, buffer, 4, count), dos::kInvalidHandle);
}

// A handle is no channel into a child: every file is opened close-on-exec.
TEST(HostFiles, HandlesAreCloseOnExec) {
  TempTree tree;
  tree.write("a.txt", "A");
  DriveD drive(tree);
  test::LinuxSystem system;
  Handle h = -1;
  ASSERT_EQ(system.open_file("a.txt", Access::kRead, h), dos::kOk);
  EXPECT_TRUE(::fcntl(h, F_GETFD) & FD_CLOEXEC);
  EXPECT_EQ(system.close(h), dos::kOk);
  ASSERT_EQ(system.create_file("b.txt", h), dos::kOk);
  EXPECT_TRUE(::fcntl(h, F_GETFD) & FD_CLOEXEC);
  EXPECT_EQ(system.close(h), dos::kOk);
}

TEST(HostFiles, ReadOnlyRefusesDeletion) {
  TempTree tree;
  tree.write("ro.zip", "keep");
  tree.write("rw.zip", "go");
  tree.mkdir("dir");
  make_read_only(tree.at("ro.zip"));
  DriveD drive(tree);
  test::LinuxSystem system;
  EXPECT_EQ(system.delete_file("RO.ZIP"), dos::kAccessDenied);
  EXPECT_TRUE(tree.exists("ro.zip"));
  EXPECT_EQ(system.delete_file("RW.ZIP"), dos::kOk);
  EXPECT_FALSE(tree.exists("rw.zip"));
  EXPECT_EQ(system.delete_file("rw.zip"), dos::kFileNotFound);
  EXPECT_EQ(system.delete_file("nodir\\x"), dos::kPathNotFound);
  EXPECT_EQ(system.delete_file("dir"), dos::kAccessDenied);
  EXPECT_TRUE(tree.exists("dir"));

  FileInfo info;
  ASSERT_EQ(system.file_info("ro.zip", info), dos::kOk);
  EXPECT_EQ(info.attributes & attr::kReadOnly, attr::kReadOnly);
  EXPECT_TRUE(info.is_regular);
  EXPECT_EQ(info.size, 4u);
}

// --- Searches ---------------------------------------------------------------------

TEST(HostFind, WildcardsSeeValid83NamesInHostByteOrder) {
  TempTree tree;
  for (const char* name : {"b.tic", "A.TIC", "a.tic", "Z1.tic", "x.zip", "longfilename.tic",
                           "two.dots.tic", "a b.tic", "x.tick", "%1.tic", ".hidden.tic"})
    tree.write(std::string("in/") + name, "xy");
  tree.mkdir("in/SUBDIR.TIC");
  tree.mkdir("in/.git");
  make_read_only(tree.write("in/ro.tic", "r"));
  make_fifo(tree.at("in/pipe.tic"));
  make_socket(tree.at("in/sock.tic"));
  tree.mkdir("bbs");
  DriveD drive(tree, "bbs");
  test::LinuxSystem system;

  using Names = std::vector<std::string>;
  const Names files = {"%1.tic", "A.TIC", "Z1.tic", "a.tic", "b.tic", "ro.tic"};
  EXPECT_EQ(found(system, "\\in\\*.tic"), files);
  EXPECT_EQ(found(system, "..\\IN\\*.TIC"), files);
  EXPECT_EQ(found(system, "d:/in/?.TIC"), (Names{"A.TIC", "a.tic", "b.tic"}));
  EXPECT_EQ(found(system, "\\in\\*.*"),
            (Names{"%1.tic", "A.TIC", "Z1.tic", "a.tic", "b.tic", "ro.tic", "x.zip"}));
  // Directories when asked for; dot names are no 8.3 names, sockets and pipes
  // are never found.
  EXPECT_EQ(found(system, "\\in\\*.tic", attr::kDirectory | attr::kHidden | attr::kSystem),
            (Names{"%1.tic", "A.TIC", "SUBDIR.TIC", "Z1.tic", "a.tic", "b.tic", "ro.tic"}));
  EXPECT_EQ(found(system, "\\in\\*.x"), Names{});
  EXPECT_EQ(found(system, "\\in\\pipe.*"), Names{});

  FindRecord record;
  ASSERT_EQ(system.find_first("\\in\\r*.tic", 0, record), dos::kOk);
  EXPECT_EQ(record.found.name, "ro.tic");
  EXPECT_EQ(record.found.attributes & attr::kReadOnly, attr::kReadOnly);
  EXPECT_EQ(record.found.size, 1u);
  EXPECT_EQ(system.find_next(record), dos::kNoMoreFiles);
  EXPECT_EQ(system.find_next(record), dos::kNoMoreFiles);
  EXPECT_EQ(system.find_first("\\nodir\\*.*", 0, record), dos::kPathNotFound);
}

// Without wildcards a search finds the one file the mapping gives, whatever
// its length, and a dot name only when hidden entries are asked for.
TEST(HostFind, WithoutWildcardsExactlyTheMappedFile) {
  TempTree tree;
  tree.write("in/Game1.Zip", "1");
  tree.write("in/game1.zip", "22");
  tree.write("in/A Long File Name.tic", "333");
  tree.write("in/.profile", "");
  tree.mkdir("in/sub");
  make_fifo(tree.at("in/pipe"));
  DriveD drive(tree, "in");
  test::LinuxSystem system;
  using Names = std::vector<std::string>;
  EXPECT_EQ(found(system, "GAME1.ZIP"), Names{"Game1.Zip"});
  EXPECT_EQ(found(system, "game1.zip"), Names{"game1.zip"});
  EXPECT_EQ(found(system, "a long file name.TIC"), Names{"A Long File Name.tic"});
  EXPECT_EQ(found(system, ".profile"), Names{});
  EXPECT_EQ(found(system, ".PROFILE", attr::kHidden), Names{".profile"});
  EXPECT_EQ(found(system, "sub"), Names{});
  EXPECT_EQ(found(system, "SUB", attr::kDirectory), Names{"sub"});
  EXPECT_EQ(found(system, "pipe", 0xff), Names{});
  EXPECT_EQ(found(system, "missing.zip"), Names{});
  FindRecord record;
  EXPECT_EQ(system.find_first("nodir\\game1.zip", 0, record), dos::kPathNotFound);
  ASSERT_EQ(system.find_first("game1.zip", 0, record), dos::kOk);
  EXPECT_EQ(record.found.size, 2u);
}

// --- Drives and current directories ----------------------------------------------

TEST(HostDrives, CurrentDirectoryPerDrive) {
  TempTree tree;
  tree.mkdir("Bbs Files/sub");
  tree.write("cd/In/x.tic", "");
  tree.write("Bbs Files/x.tic", "");
  tree.write("cd/file.txt", "");
  DriveD drive(tree, "Bbs Files", ";E:=" + tree.at("cd"));
  test::LinuxSystem system;
  auto current = [&](char letter) {
    std::string out = "?";
    EXPECT_EQ(system.current_directory(letter, out), dos::kOk) << letter;
    return out;
  };
  EXPECT_EQ(system.current_drive(), 'D');
  EXPECT_EQ(current(0), "BBS FILES");
  EXPECT_EQ(current('d'), "BBS FILES");
  EXPECT_EQ(current('E'), "");
  EXPECT_EQ(current('C'), "");
  std::string out;
  EXPECT_EQ(system.current_directory('Q', out), dos::kInvalidDrive);

  // Another drive's directory changes; the current drive stays.
  ASSERT_EQ(system.set_current_directory("E:\\IN"), dos::kOk);
  EXPECT_EQ(system.current_drive(), 'D');
  EXPECT_EQ(current('E'), "IN");
  EXPECT_EQ(current(0), "BBS FILES");
  EXPECT_EQ(mapped(system, "E:x.tic"), tree.at("cd/In/x.tic"));
  EXPECT_EQ(mapped(system, "x.tic"), tree.at("Bbs Files/x.tic"));

  ASSERT_EQ(system.set_current_directory("SUB"), dos::kOk);
  EXPECT_EQ(current(0), "BBS FILES\\SUB");
  ASSERT_EQ(system.set_current_directory(".."), dos::kOk);
  EXPECT_EQ(current(0), "BBS FILES");
  ASSERT_EQ(system.set_current_directory("\\"), dos::kOk);
  EXPECT_EQ(current(0), "");
  ASSERT_EQ(system.set_current_directory("e:.."), dos::kOk);
  EXPECT_EQ(current('E'), "");

  EXPECT_EQ(system.set_current_directory("nodir"), dos::kPathNotFound);
  EXPECT_EQ(system.set_current_directory("E:\\file.txt"), dos::kPathNotFound);
  EXPECT_EQ(system.set_current_directory("Q:\\"), dos::kPathNotFound);
  EXPECT_EQ(current(0), "");
  EXPECT_EQ(system.current_drive(), 'D');
}

// At start the drive whose directory is the longest prefix of the working
// directory is current, with the rest as its current directory.
TEST(HostDrives, StartsOnTheDriveOfTheWorkingDirectory) {
  TempTree tree;
  tree.mkdir("cd/In");
  DriveD drive(tree, "cd/In", ";E:=" + tree.at("cd"));
  test::LinuxSystem system;
  EXPECT_EQ(system.current_drive(), 'E');
  std::string out;
  ASSERT_EQ(system.current_directory(0, out), dos::kOk);
  EXPECT_EQ(out, "IN");
  ASSERT_EQ(system.current_directory('D', out), dos::kOk);
  EXPECT_EQ(out, "");
  EXPECT_TRUE(system.drive_table_problems().empty());
}

// With C: moved away, a working directory on no drive starts at the root of
// the first drive there is, and says so.
TEST(HostDrives, WorkingDirectoryOnNoDrive) {
  TempTree tree;
  tree.mkdir("c");
  tree.mkdir("elsewhere");
  DriveD drive(tree, "elsewhere");
  setenv("DOSDRIVES", ("C:=" + tree.at("c")).c_str(), 1);
  test::LinuxSystem system;
  EXPECT_EQ(system.current_drive(), 'C');
  std::string out = "?";
  ASSERT_EQ(system.current_directory(0, out), dos::kOk);
  EXPECT_EQ(out, "");
  EXPECT_EQ(system.drive_table_problems().size(), 1u);
}

TEST(HostDrives, DosPathOfAHostPath) {
  TempTree tree;
  tree.mkdir("cd");
  DriveD drive(tree, "", ";E:=" + tree.at("cd"));
  test::LinuxSystem system;
  EXPECT_EQ(system.dos_path_of(tree.at("cd/x/command.com")), "E:/x/command.com");
  EXPECT_EQ(system.dos_path_of(tree.at("bin/jorlu")), "D:/bin/jorlu");
  EXPECT_EQ(system.dos_path_of("/usr/local/bin/command.com"), "C:/usr/local/bin/command.com");
}

// A malformed DOSDRIVES entry is kept for jorlu to report; the rest stands.
TEST(HostDrives, MalformedEntriesAreKeptAsProblems) {
  TempTree tree;
  tree.mkdir("cd");
  DriveD drive(tree, "", ";E:=relative;F:=" + tree.at("cd"));
  test::LinuxSystem system;
  ASSERT_EQ(system.drive_table_problems().size(), 1u);
  EXPECT_NE(system.drive_table_problems()[0].find("E:=relative"), std::string::npos);
  std::string out;
  EXPECT_EQ(system.current_directory('E', out), dos::kInvalidDrive);
  EXPECT_EQ(system.current_directory('F', out), dos::kOk);
}

// The drive state handed to a child: taken when the child's working directory
// is the current directory it names, ignored otherwise.
TEST(HostDrives, HandedDriveStateOnlyWhereItFits) {
  TempTree tree;
  tree.mkdir("bbs");
  tree.mkdir("cd/In");
  tree.mkdir("other");
  DriveD drive(tree, "bbs", ";E:=" + tree.at("cd"));
  std::string state;
  {
    test::LinuxSystem parent;
    ASSERT_EQ(parent.set_current_directory("E:\\in"), dos::kOk);
    // Reach the encoded state the way a child does.
    parent.set_environment_variable("JORLU_TEST_GREETING", "hello");
    tree.write("child.sh",
               "#!/bin/sh\n"
               "printf '%s' \"$JORLU_DOSSTATE\" > \"$1\"\n"
               "pwd > \"$1.pwd\"\n"
               "printf '%s' \"$JORLU_TEST_GREETING\" > \"$1.env\"\n");
    ASSERT_EQ(::chmod(tree.at("child.sh").c_str(), 0755), 0);
    ASSERT_EQ(parent.execute("\\child.sh", tree.at("state")), dos::kOk);
    state = tree.read("state");
    // The child runs in the current directory of the current drive, with the
    // environment as the program keeps it.
    EXPECT_EQ(tree.read("state.pwd"), tree.at("bbs") + "\n");
    EXPECT_EQ(tree.read("state.env"), "hello");
  }
  ASSERT_FALSE(state.empty());
  // The child's own view, with DOSDRIVES gone: the state alone gives E:.
  unsetenv("DOSDRIVES");
  setenv("JORLU_DOSSTATE", state.c_str(), 1);
  {
    test::LinuxSystem child;
    std::string out;
    EXPECT_EQ(child.current_drive(), 'D');
    ASSERT_EQ(child.current_directory('E', out), dos::kOk);
    EXPECT_EQ(out, "IN");
  }
  // Somewhere else the state is someone else's: DOSDRIVES (none now) rules.
  ASSERT_EQ(::chdir(tree.at("other").c_str()), 0);
  {
    test::LinuxSystem stranger;
    std::string out;
    EXPECT_EQ(stranger.current_drive(), 'C');
    EXPECT_EQ(stranger.current_directory('E', out), dos::kInvalidDrive);
    EXPECT_EQ(stranger.current_directory(0, out), dos::kOk);
    std::string expected = upper_case(tree.at("other").substr(1));
    for (char& c : expected)
      if (c == '/') c = '\\';
    EXPECT_EQ(out, expected);
  }
}

// A drive whose root is a symlink (D:=/srv/bbs, /srv/bbs leading to
// /data/bbs): started in the directory it leads to, the run is on D:, both
// from DOSDRIVES and from a handed drive state.
TEST(HostDrives, RootReachedThroughASymlink) {
  TempTree tree;
  tree.write("data/bbs/In/x.tic", "");
  ASSERT_EQ(::symlink(tree.at("data/bbs").c_str(), tree.at("srv").c_str()), 0);
  test::LaunchPlace place(tree.at("data/bbs/In"), "D:=" + tree.at("srv"));
  std::string out;
  {
    test::LinuxSystem system;
    EXPECT_EQ(system.current_drive(), 'D');
    ASSERT_EQ(system.current_directory(0, out), dos::kOk);
    EXPECT_EQ(out, "IN");
    EXPECT_EQ(mapped(system, "\\IN\\x.tic"), tree.at("srv/In/x.tic"));
    EXPECT_TRUE(system.drive_table_problems().empty());
  }
  DriveTable table;
  table.drives['C' - 'A'].root = "/";
  table.drives['C' - 'A'].set_current({});
  table.drives['D' - 'A'].root = tree.at("srv");
  table.drives['D' - 'A'].set_current({"In"});
  table.current = 'D';
  unsetenv("DOSDRIVES");
  setenv("JORLU_DOSSTATE", encode_drive_state(table).c_str(), 1);
  test::LinuxSystem child;
  EXPECT_EQ(child.current_drive(), 'D');
  ASSERT_EQ(child.current_directory(0, out), dos::kOk);
  EXPECT_EQ(out, "IN");
}

// Whatever break checking says in the parent, a command line runs to its end:
// break and quit ignored, termination and hang-up held back, and nothing else.
TEST(HostProcesses, ChildIgnoresBreakAndQuitAndHoldsStopSignals) {
  TempTree tree;
  DriveD drive(tree);
  test::LinuxSystem system;
  system.set_break_checking(true);
  // The child reads its own status onto standard output, a file here (a
  // shell would set a mask of its own first).
  std::fflush(stdout);
  int saved_out = ::dup(1);
  int file = ::open(tree.at("status").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(file, 0);
  ::dup2(file, 1);
  ::close(file);
  DosError ran = system.execute("C:\\usr\\bin\\cat", "/proc/self/status");
  ::dup2(saved_out, 1);
  ::close(saved_out);
  ASSERT_EQ(ran, dos::kOk);
  std::string status = tree.read("status");
  unsigned long long blocked = 0, ignored = 0;
  std::size_t at = status.find("SigBlk:");
  ASSERT_NE(at, std::string::npos) << status;
  ASSERT_EQ(std::sscanf(status.c_str() + at, "SigBlk: %llx SigIgn: %llx", &blocked, &ignored), 2)
      << status;
  auto bit = [](int signal) { return 1ull << (signal - 1); };
  EXPECT_EQ(blocked, bit(SIGTERM) | bit(SIGHUP)) << status;
  EXPECT_EQ(ignored & (bit(SIGINT) | bit(SIGQUIT)), bit(SIGINT) | bit(SIGQUIT)) << status;
  // The parent's own dispositions are as they were.
  struct sigaction now {};
  ASSERT_EQ(::sigaction(SIGINT, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  ASSERT_EQ(::sigaction(SIGQUIT, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST(HostProcesses, ExecuteNeedsAnExecutableFile) {
  TempTree tree;
  tree.write("plain.txt", "");
  tree.mkdir("dir");
  DriveD drive(tree);
  test::LinuxSystem system;
  EXPECT_EQ(system.execute("missing", ""), dos::kFileNotFound);
  EXPECT_EQ(system.execute("plain.txt", ""), dos::kFileNotFound);
  EXPECT_EQ(system.execute("dir", ""), dos::kFileNotFound);
  EXPECT_EQ(system.execute("Q:\\x", ""), dos::kFileNotFound);
}

}  // namespace
}  // namespace jorlu
