// The in-memory system answers as the host layer does: the same probes run on
// a real tree and on the same tree in memory, and their transcripts agree.
#include "tests/support/memory_system.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/linux_system.h"
#include "tests/support/temp_tree.h"
#include "tests/sys/files/drive_d.h"

namespace jorlu {
namespace {

using test::MemorySystem;

// The files both trees hold below D:\BBS, which is current.
struct Entry {
  const char* name;
  const char* bytes;  // null for a directory
  bool read_only = false;
};
// The first two names differ only in case, which tests the choice between case-blind matches.
// LONGFILENAME.ZIP has 12 characters before the dot and so does not fit 8.3. SUB stands before
// SUB/In.Tic, so the directory is made before the file inside it.
const Entry kEntries[] = {
    {"Games1.zip", "g"},   {"games1.ZIP", "gg"}, {"LONGFILENAME.ZIP", "l"}, {".HIDDEN", ""},
    {"RO.TXT", "r", true}, {"a.txt", "abc"},     {"SUB", nullptr},          {"SUB/In.Tic", "t"},
};

// One probe: what a call answered, as text.
using Probe = std::function<std::string(System&)>;

// Turns the host path back into a DOS path because the two trees have different roots on the host;
// the raw paths could not agree.
std::string mapped(System& system, const std::string& name) {
  FileInfo info;
  DosError error = system.file_info(name, info);
  return error ? "error " + std::to_string(error) : system.dos_path_of(info.host_path);
}

// Lists the matches in the order the system yields them, so a difference in order counts as a
// difference. The error that ended the search closes the text: a search without a match gives only
// "end " and its number.
std::string found(System& system, const std::string& spec, std::uint8_t attributes) {
  FindRecord record;
  std::string out;
  DosError error = system.find_first(spec, attributes, record);
  for (; error == dos::kOk; error = system.find_next(record))
    // A directory's size is the host file system's own business.
    out += record.found.name + "/" + std::to_string(record.found.attributes) + "/" +
           (record.found.attributes & attr::kDirectory ? "" : std::to_string(record.found.size)) +
           " ";
  return out + "end " + std::to_string(error);
}

// Puts the status of the read before the bytes, so a failed open ("error N") and a failed read ("N
// ") remain distinct. One read is enough: the longest content the probes meet is the five bytes of
// "hello", well within the buffer.
std::string opened(System& system, const std::string& name, Access access) {
  Handle h = -1;
  DosError error = system.open_file(name, access, h);
  if (error) return "error " + std::to_string(error);
  char buffer[16];
  std::size_t count = 0;
  error = system.read(h, buffer, sizeof buffer, count);
  system.close(h);
  return std::to_string(error) + " " + std::string(buffer, count);
}

// Writes "hello" by one of two routes and reads it back by name. A plain creation is finished by
// close, a replacement by commit_replacement, which is why the handle is not closed after a
// commit. An error while opening and one while committing give different texts.
std::string created(System& system, const std::string& name, bool replacement) {
  Handle h = -1;
  std::optional<FileInfo> existing;
  DosError error =
      replacement ? system.begin_replacement(name, h, existing) : system.create_file(name, h);
  if (error) return "error " + std::to_string(error);
  std::size_t count = 0;
  system.write(h, "hello", 5, count);
  system.write(h, "", 0, count);  // cuts nothing at the end
  if (replacement) {
    if (DosError committed = system.commit_replacement(h))
      return "commit error " + std::to_string(committed);
  } else {
    system.close(h);
  }
  return "made " + opened(system, name, Access::kRead);
}

// The two leading digits are the directory and regular-file flags, so a plain file starts with
// "01" and a directory with "10". For a.txt the text ends in its size, 3.
std::string info(System& system, const std::string& name) {
  FileInfo out;
  if (DosError error = system.file_info(name, out)) return "error " + std::to_string(error);
  return std::to_string(out.is_directory) + std::to_string(out.is_regular) + " " +
         std::to_string(out.attributes) + " " + (out.is_directory ? "" : std::to_string(out.size));
}

// The drive is a letter, or 0 for the current drive. The error is part of the text even on
// success.
std::string current(System& system, char drive) {
  std::string out;
  DosError error = system.current_directory(drive, out);
  return std::to_string(error) + " " + out;
}

// The order matters, since each probe finds the tree as the earlier ones left it. Out.txt is
// created, then replaced as out.TXT, and later tried as a directory; ro.txt is deleted before it
// is made again. The changes of directory come last because the relative names above them depend
// on D:\BBS being current. A probe added in the middle can change the answers of those after it.
const std::vector<Probe>& probes() {
  static const std::vector<Probe> all = {
      // The mapping: exact spelling, else the first case-blind match in byte
      // order, else the given spelling.
      [](System& s) { return mapped(s, "games1.ZIP"); },
      [](System& s) { return mapped(s, "GAMES1.ZIP"); },
      [](System& s) { return mapped(s, "new.TXT"); },
      [](System& s) { return mapped(s, "sub\\in.tic"); },
      [](System& s) { return mapped(s, "..\\BBS\\.\\A.TXT"); },
      [](System& s) { return mapped(s, "\\..\\x"); },
      [](System& s) { return mapped(s, "Q:x"); },
      // Searches: 8.3 names only, hidden and directories when asked for.
      [](System& s) { return found(s, "*.*", 0); },
      [](System& s) { return found(s, "*.*", attr::kHidden | attr::kDirectory); },
      [](System& s) { return found(s, "GAMES1.ZIP", 0); },
      [](System& s) { return found(s, "longfilename.zip", 0); },
      [](System& s) { return found(s, "SUB", 0); },
      [](System& s) { return found(s, "SUB", attr::kDirectory); },
      [](System& s) { return found(s, "sub\\*.TIC", 0); },
      [](System& s) { return found(s, "missing.zip", 0); },
      [](System& s) { return found(s, "nodir\\x", 0); },
      [](System& s) { return found(s, "nodir\\*.*", 0); },
      // Files.
      [](System& s) { return opened(s, "A.TXT", Access::kRead); },
      [](System& s) { return opened(s, "missing", Access::kRead); },
      [](System& s) { return opened(s, "nodir\\x", Access::kRead); },
      [](System& s) { return opened(s, "sub", Access::kRead); },
      [](System& s) { return opened(s, "ro.txt", Access::kRead); },
      [](System& s) { return created(s, "Out.txt", false); },
      [](System& s) { return created(s, "out.TXT", true); },
      [](System& s) { return created(s, "nodir\\x", false); },
      [](System& s) { return created(s, "sub", false); },
      [](System& s) { return info(s, "a.txt"); },
      [](System& s) { return info(s, "RO.TXT"); },
      [](System& s) { return info(s, ".hidden"); },
      [](System& s) { return info(s, "sub"); },
      [](System& s) { return info(s, "nodir\\x"); },
      [](System& s) { return info(s, "missing"); },
      // Deletion and replacing.
      [](System& s) { return std::to_string(s.delete_file("ro.txt")); },
      [](System& s) { return std::to_string(s.delete_file("sub")); },
      [](System& s) { return std::to_string(s.delete_file("missing")); },
      [](System& s) { return std::to_string(s.delete_file("nodir\\x")); },
      [](System& s) { return created(s, "sub", true); },
      [](System& s) { return created(s, "ro.txt", true); },
      [](System& s) { return created(s, "nodir\\x", true); },
      [](System& s) { return created(s, "sub\\IN.TIC", true); },
      [](System& s) { return opened(s, "sub\\in.tic", Access::kRead); },
      [](System& s) { return std::to_string(s.delete_file("games1.zip")); },
      [](System& s) { return found(s, "*.ZIP", 0); },
      // Directories.
      [](System& s) { return std::to_string(s.set_current_directory("out.txt")); },
      [](System& s) { return std::to_string(s.set_current_directory("D:")); },
      [](System& s) { return std::to_string(s.set_current_directory("nodir")); },
      [](System& s) { return current(s, 'Q'); },
      [](System& s) { return std::to_string(s.set_current_directory("sub")) + current(s, 0); },
      [](System& s) { return std::to_string(s.set_current_directory("C:\\")) + current(s, 'C'); },
      [](System& s) { return std::string(1, s.current_drive()); },
  };
  return all;
}

// Gives one answer per probe, in list order, so the same index in two transcripts means the same
// probe.
std::vector<std::string> transcript(System& system) {
  std::vector<std::string> out;
  for (const Probe& probe : probes()) out.push_back(probe(system));
  return out;
}

TEST(MemorySystem, AnswersAsTheHostDoes) {
  test::TempTree tree;
  // Drive D: stands for /d and the start directory is /d/bbs, to match the real tree, where DriveD
  // makes "bbs" current.
  MemorySystem memory("D:=/d", "/d/bbs");
  for (const Entry& e : kEntries) {
    std::string name = std::string("bbs/") + e.name;
    if (!e.bytes) {
      tree.mkdir(name);
      memory.add_directory("/d/" + name);
      continue;
    }
    std::string path = tree.write(name, e.bytes);
    // The mode is changed only after the bytes are written, as a file without write permission
    // could not be opened for writing by an ordinary user.
    if (e.read_only) ::chmod(path.c_str(), 0444);
    memory.add_file("/d/" + name, e.bytes, e.read_only);
  }
  std::vector<std::string> on_disk;
  {
    // Declared before the host so that it is destroyed after it: the drive setting holds for the
    // whole life of the system that uses it.
    test::DriveD drive(tree, "bbs");
    test::LinuxSystem host;
    on_disk = transcript(host);
  }
  std::vector<std::string> in_memory = transcript(memory);
  ASSERT_EQ(on_disk.size(), in_memory.size());
  // Prints the index of the probe on a mismatch and carries on. When several fail, look at the
  // lowest index first, as one wrong change to the tree can spoil later answers.
  for (std::size_t i = 0; i < on_disk.size(); ++i) EXPECT_EQ(in_memory[i], on_disk[i]) << i;
}

// What a test reads back: the records of reads, writes, deletions and
// program starts, and a program run by the test's own hand.
TEST(MemorySystem, RecordsWhatWasDone) {
  MemorySystem memory("D:=/d", "/d");
  memory.add_file("/d/A.TXT", "a");
  memory.add_file("/d/PROG.EXE", "");
  Handle h = -1;
  ASSERT_EQ(memory.open_file("a.txt", Access::kRead, h), dos::kOk);
  memory.close(h);
  ASSERT_EQ(memory.create_file("b.txt", h), dos::kOk);
  memory.close(h);
  ASSERT_EQ(memory.delete_file("A.TXT"), dos::kOk);
  // The records hold full host paths: an existing file appears in its stored spelling (opened as
  // a.txt, recorded as A.TXT), a new one as it was given.
  EXPECT_EQ(memory.reads, std::vector<std::string>{"/d/A.TXT"});
  EXPECT_EQ(memory.writes, std::vector<std::string>{"/d/b.txt"});
  EXPECT_EQ(memory.removed, std::vector<std::string>{"/d/A.TXT"});
  EXPECT_EQ(memory.open_handles(), 0u);

  EXPECT_EQ(memory.execute("nothing.exe", "/C x"), dos::kFileNotFound);
  // Plays the program: it may change the files, and what it returns becomes the answer of execute.
  memory.on_execute = [](MemorySystem& system, const MemorySystem::Execution& run) {
    system.add_file("/d/RAN", run.tail);
    return dos::kNotEnoughMemory;
  };
  EXPECT_EQ(memory.execute("prog.exe", "/C y"), dos::kNotEnoughMemory);
  EXPECT_EQ(memory.file("/d/RAN"), "/C y");
  // The start that failed with file not found is recorded too, so prog.exe is the second entry, at
  // index 1. Its path is kept as the caller gave it, not mapped to /d/PROG.EXE.
  ASSERT_EQ(memory.executions.size(), 2u);
  EXPECT_EQ(memory.executions[1].path, "prog.exe");

  // A read-only file is not opened for writing, nor emptied by a creation.
  memory.add_file("/d/RO.TXT", "r", /*read_only=*/true);
  EXPECT_EQ(memory.open_file("ro.txt", Access::kWrite, h), dos::kAccessDenied);
  EXPECT_EQ(memory.open_file("ro.txt", Access::kReadWrite, h), dos::kAccessDenied);
  EXPECT_EQ(memory.create_file("ro.txt", h), dos::kAccessDenied);
  EXPECT_EQ(memory.file("/d/RO.TXT"), "r");

  // A file keeps its identity across the making of others.
  FileInfo before, after;
  ASSERT_EQ(memory.file_info("b.txt", before), dos::kOk);
  // "0.TXT" sorts before "b.txt", so an identity taken from a file's position in a sorted list
  // would shift here.
  memory.add_file("/d/0.TXT", "");
  ASSERT_EQ(memory.file_info("B.TXT", after), dos::kOk);
  EXPECT_EQ(after.inode, before.inode);
  ASSERT_EQ(memory.file_info("0.txt", after), dos::kOk);
  EXPECT_NE(after.inode, before.inode);

  // C: is current unless the start says otherwise.
  EXPECT_EQ(MemorySystem().current_drive(), 'C');
}

}  // namespace
}  // namespace jorlu
