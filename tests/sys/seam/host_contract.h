// What every Host answers, tried through the seam alone: the same calls on
// the same files give the same values and the same errno, call and subject,
// whether the host is the disk or memory. A host joins with a world type and
// INSTANTIATE_TYPED_TEST_SUITE_P(Name, HostContract, Worlds). A world gives
//
//   Host& host();
//   const std::string& scratch();  // an empty directory's host path
//   bool privileged();             // permission bits do not hold the caller back
//   // What the seam does not do, for setting a case up:
//   void make_directory(const std::string& path);
//   void make_program(const std::string& path);  // a file that runs and does nothing
//   void set_writable(const std::string& path, bool writable);  // the owner's write bit
//   void set_searchable(const std::string& directory, bool searchable);
//   // What the host was started with, and the process it is:
//   const std::string& started_in();            // the working directory
//   std::vector<std::string> started_with();    // the environment
//   bool ask_to_stop();  // a termination, held back; false where none can be asked
//
// and takes what it made away again at its end, whatever bits a test left
// and whatever signal it left pending.
// Files are made here with open(create_new) and write, never behind the seam.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sys/seam/host.h"
#include "tests/support/host_call_print.h"

namespace jorlu::test {

// An errno by its name, for messages.
inline std::string errno_name(int number) {
  if (number == 0) return "no error";
  const char* name = ::strerrorname_np(number);
  return name ? name : std::to_string(number);
}

template <class World>
class HostContract : public ::testing::Test {
 protected:
  std::string at(std::string_view name) { return world.scratch() + "/" + std::string(name); }

  // Makes a file through the seam and closes it.
  void make_file(const std::string& path, std::string_view bytes = "") {
    HostResult<int> h = host.open(path, {.access = OpenAccess::kWrite, .create_new = true});
    ASSERT_TRUE(h) << path << ": " << errno_name(h.error_number());
    write_all(*h, bytes);
    EXPECT_TRUE(host.close(*h));
  }
  void write_all(int handle, std::string_view bytes) {
    HostResult<std::size_t> written = host.write(handle, bytes.data(), bytes.size());
    ASSERT_TRUE(written) << errno_name(written.error_number());
    EXPECT_EQ(*written, bytes.size());
  }
  int open(const std::string& path, OpenAccess access = OpenAccess::kRead) {
    HostResult<int> h = host.open(path, {.access = access});
    EXPECT_TRUE(h) << path << ": " << errno_name(h.error_number());
    return h ? *h : -1;
  }
  // What is left from the handle's position on.
  std::string read_rest(int handle) {
    std::string bytes;
    char buffer[7];  // small, so that a file takes several reads
    for (;;) {
      HostResult<std::size_t> got = host.read(handle, buffer, sizeof buffer);
      EXPECT_TRUE(got) << errno_name(got.error_number());
      if (!got || *got == 0) return bytes;
      bytes.append(buffer, *got);
    }
  }
  std::string contents(const std::string& path) {
    int h = open(path);
    std::string bytes = read_rest(h);
    EXPECT_TRUE(host.close(h));
    return bytes;
  }
  // The names in a directory, sorted: the host's order is its own.
  std::vector<std::string> names(const std::string& directory) {
    std::vector<std::string> found;
    HostStatus listed = host.list(
        directory, [](std::string_view) { return true; },
        [&](std::string_view name, const HostStat&) { found.emplace_back(name); });
    EXPECT_TRUE(listed) << directory << ": " << errno_name(listed.error_number());
    std::sort(found.begin(), found.end());
    return found;
  }
  // Every path below a directory, sorted, a directory's with a '/'.
  std::vector<std::string> tree(const std::string& directory, const std::string& prefix = "") {
    std::vector<std::string> paths;
    for (const std::string& name : names(directory)) {
      std::string path = directory + "/" + name;
      if (facts(path).kind != HostKind::kDirectory) {
        paths.push_back(prefix + name);
        continue;
      }
      paths.push_back(prefix + name + "/");
      for (std::string& below : tree(path, prefix + name + "/")) paths.push_back(std::move(below));
    }
    return paths;
  }
  HostStat facts(const std::string& path) {
    HostResult<HostStat> s = host.stat(path);
    EXPECT_TRUE(s) << path << ": " << errno_name(s.error_number());
    return s ? *s : HostStat{};
  }
  HostStat facts(int handle) {
    HostResult<HostStat> s = host.fstat(handle);
    EXPECT_TRUE(s) << errno_name(s.error_number());
    return s ? *s : HostStat{};
  }
  // Expects a failure with `number` from `call` on `subject`.
  template <class Result>
  void expect_error(const Result& result, int number, HostCall call, const std::string& subject) {
    ASSERT_FALSE(result) << host_call_name(call) << " " << subject << ": no error, "
                         << errno_name(number) << " expected";
    EXPECT_EQ(errno_name(result.error().number), errno_name(number))
        << host_call_name(call) << " " << subject;
    EXPECT_EQ(result.error().call, call) << subject;
    EXPECT_EQ(result.error().subject, subject);
  }
  static std::string handle_subject(int handle) { return "handle " + std::to_string(handle); }

  World world;
  Host& host = world.host();
};

TYPED_TEST_SUITE_P(HostContract);

// Which names open finds, makes and refuses, and how.
TYPED_TEST_P(HostContract, OpensAndMakesFilesAndRefusesWhatIsNoFile) {
  this->world.make_directory(this->at("dir"));
  this->make_file(this->at("file"), "x");
  const OpenOptions read{}, write{.access = OpenAccess::kWrite},
      both{.access = OpenAccess::kReadWrite},
      make{.access = OpenAccess::kWrite, .create_new = true};
  struct Case {
    const char* path;
    OpenOptions options;
    int error;  // 0: it opens
  } cases[] = {
      {"file", read, 0},
      {"file", both, 0},
      {"dir", read, 0},  // a directory opens for reading
      {"dir", write, EISDIR},
      {"dir", both, EISDIR},
      {"missing", read, ENOENT},
      {"missing", write, ENOENT},
      {"missing/x", read, ENOENT},
      {"file/x", read, ENOTDIR},
      {"file/", read, ENOTDIR},
      {"dir/", read, 0},
      {"new", make, 0},
      {"file", make, EEXIST},
      {"dir", make, EEXIST},
      {"missing/x", make, ENOENT},
      {"file/x", make, ENOTDIR},
      {"other/", make, EISDIR},
  };
  for (const Case& c : cases) {
    std::string path = this->at(c.path);
    HostResult<int> h = this->host.open(path, c.options);
    if (c.error == 0) {
      EXPECT_TRUE(h) << c.path << ": " << errno_name(h.error_number());
      if (h) {
        EXPECT_GT(*h, 2) << c.path;
        EXPECT_TRUE(this->host.close(*h));
      }
    } else {
      this->expect_error(h, c.error, HostCall::kOpen, path);
    }
  }
  EXPECT_EQ(this->names(this->world.scratch()), (std::vector<std::string>{"dir", "file", "new"}));
  EXPECT_EQ(this->contents(this->at("file")), "x");  // opening for writing cut nothing
}

TYPED_TEST_P(HostContract, ReadsWritesSeeksAndTruncatesThroughHandles) {
  std::string path = this->at("data");
  HostResult<int> made =
      this->host.open(path, {.access = OpenAccess::kReadWrite, .create_new = true});
  ASSERT_TRUE(made);
  int h = *made;
  this->write_all(h, "hello world");
  EXPECT_EQ(this->host.position(h).value(), 11u);
  EXPECT_EQ(this->host.seek(h, 0).value(), 0u);
  char five[5];
  EXPECT_EQ(this->host.read(h, five, 5).value(), 5u);
  EXPECT_EQ(std::string(five, 5), "hello");
  EXPECT_EQ(this->host.position(h).value(), 5u);
  // A write past the end leaves zeros between.
  EXPECT_EQ(this->host.seek(h, 13).value(), 13u);
  this->write_all(h, "!");
  EXPECT_EQ(this->facts(h).size, 14u);
  EXPECT_TRUE(this->host.truncate(h, 3));
  EXPECT_EQ(this->facts(h).size, 3u);
  EXPECT_EQ(this->host.position(h).value(), 14u);  // truncating moves no position
  EXPECT_EQ(this->read_rest(h), "");
  EXPECT_TRUE(this->host.truncate(h, 6));
  EXPECT_TRUE(this->host.seek(h, 0));
  EXPECT_EQ(this->read_rest(h), std::string("hel\0\0\0", 6));
  EXPECT_TRUE(this->host.sync(h));
  EXPECT_TRUE(this->host.close(h));
  EXPECT_EQ(this->contents(path), std::string("hel\0\0\0", 6));

  // Each handle does what it was opened for.
  int reading = this->open(path);
  int writing = this->open(path, OpenAccess::kWrite);
  char byte;
  this->expect_error(this->host.write(reading, "x", 1), EBADF, HostCall::kWrite,
                     this->handle_subject(reading));
  this->expect_error(this->host.truncate(reading, 0), EINVAL, HostCall::kTruncate,
                     this->handle_subject(reading));
  this->expect_error(this->host.read(writing, &byte, 1), EBADF, HostCall::kRead,
                     this->handle_subject(writing));
  EXPECT_TRUE(this->host.sync(reading));
  EXPECT_TRUE(this->host.close(reading));
  EXPECT_TRUE(this->host.close(writing));

  // A closed handle is no handle.
  std::string closed = this->handle_subject(reading);
  this->expect_error(this->host.read(reading, &byte, 1), EBADF, HostCall::kRead, closed);
  this->expect_error(this->host.write(reading, "x", 1), EBADF, HostCall::kWrite, closed);
  this->expect_error(this->host.close(reading), EBADF, HostCall::kClose, closed);
  this->expect_error(this->host.fstat(reading), EBADF, HostCall::kHandleFacts, closed);

  // A directory's handle tells what it is and gives no bytes.
  int directory = this->open(this->world.scratch());
  EXPECT_EQ(this->facts(directory).kind, HostKind::kDirectory);
  this->expect_error(this->host.read(directory, &byte, 1), EISDIR, HostCall::kRead,
                     this->handle_subject(directory));
  EXPECT_TRUE(this->host.sync(directory));
  EXPECT_TRUE(this->host.close(directory));
}

// A file's facts follow the file, not its name.
TYPED_TEST_P(HostContract, FactsFollowTheFileAcrossRenameAndUnlink) {
  std::string first = this->at("first"), second = this->at("second");
  this->make_file(first, "abc");
  HostStat made = this->facts(first);
  EXPECT_EQ(made.kind, HostKind::kRegular);
  EXPECT_EQ(made.size, 3u);
  EXPECT_EQ(made.links, 1u);
  EXPECT_TRUE(made.owner_writable);
  EXPECT_EQ(made.owner, ::geteuid());
  EXPECT_EQ(made.device, this->facts(this->world.scratch()).device);
  EXPECT_EQ(this->facts(this->world.scratch()).kind, HostKind::kDirectory);
  HostResult<HostStat> unfollowed = this->host.lstat(first);
  ASSERT_TRUE(unfollowed);
  EXPECT_EQ(unfollowed->inode, made.inode);

  int h = this->open(first, OpenAccess::kReadWrite);
  EXPECT_EQ(this->facts(h).inode, made.inode);
  EXPECT_TRUE(this->host.rename(first, second));
  EXPECT_EQ(this->facts(second).inode, made.inode);
  this->expect_error(this->host.stat(first), ENOENT, HostCall::kStat, first);

  // The change time moves on a write; the modification time can be set.
  HostStat before = this->facts(h);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // past a coarse clock's tick
  this->write_all(h, "d");
  HostStat written = this->facts(h);
  EXPECT_GT(written.ctime_ns, before.ctime_ns);
  EXPECT_GT(written.mtime_ns, before.mtime_ns);
  const std::int64_t kLongAgo = 1'000'000'000'123'456'789;
  EXPECT_TRUE(this->host.set_modification_time(h, kLongAgo));
  HostStat set = this->facts(h);
  EXPECT_EQ(set.mtime_ns, kLongAgo);
  EXPECT_GE(set.ctime_ns, written.ctime_ns);

  // Unlinked while open, the file lives on with no name.
  EXPECT_TRUE(this->host.unlink(second));
  HostStat gone = this->facts(h);
  EXPECT_EQ(gone.links, 0u);
  EXPECT_EQ(gone.inode, made.inode);
  EXPECT_TRUE(this->host.seek(h, 0));
  EXPECT_EQ(this->read_rest(h), "dbc");
  EXPECT_TRUE(this->host.close(h));
  EXPECT_EQ(this->names(this->world.scratch()), std::vector<std::string>{});
}

TYPED_TEST_P(HostContract, DataLiesInOneStretchAndLocksShutOutOtherHandles) {
  std::string path = this->at("file");
  this->make_file(path, "abc");
  int one = this->open(path), other = this->open(path);
  struct Case {
    std::uint64_t from, start, end;
  } stretches[] = {{0, 0, 3}, {2, 2, 3}, {3, 3, 3}, {10, 3, 3}};
  for (const Case& c : stretches) {
    HostResult<DataStretch> data = this->host.next_data(one, c.from);
    ASSERT_TRUE(data) << c.from << ": " << errno_name(data.error_number());
    EXPECT_EQ(data->start, c.start) << c.from;
    EXPECT_EQ(data->end, c.end) << c.from;
  }

  EXPECT_TRUE(this->host.lock(one, false));
  EXPECT_TRUE(this->host.lock(one, false));  // held already
  this->expect_error(this->host.lock(other, false), EWOULDBLOCK, HostCall::kLock,
                     this->handle_subject(other));
  EXPECT_TRUE(this->host.close(one));  // the lock goes with its handle
  EXPECT_TRUE(this->host.lock(other, false));
  EXPECT_TRUE(this->host.close(other));
}

// A file no name shows until link names it, as a replacement is made.
TYPED_TEST_P(HostContract, AnUnnamedFileShowsOnlyOnceLinked) {
  std::string directory = this->world.scratch();
  this->make_file(this->at("taken"), "old");
  HostResult<int> unnamed = this->host.open_unnamed(directory);
  if (!unnamed && unnamed.error_number() == EOPNOTSUPP)
    GTEST_SKIP() << "the file system here makes no unnamed files";
  ASSERT_TRUE(unnamed) << errno_name(unnamed.error_number());
  int h = *unnamed;
  this->write_all(h, "new");
  EXPECT_EQ(this->facts(h).links, 0u);
  EXPECT_EQ(this->names(directory), std::vector<std::string>{"taken"});

  this->expect_error(this->host.link(h, this->at("taken")), EEXIST, HostCall::kLink,
                     this->at("taken"));
  this->expect_error(this->host.link(h, this->at("missing/name")), ENOENT, HostCall::kLink,
                     this->at("missing/name"));
  EXPECT_TRUE(this->host.link(h, this->at("name")));
  EXPECT_EQ(this->facts(h).links, 1u);
  EXPECT_EQ(this->facts(this->at("name")).inode, this->facts(h).inode);
  EXPECT_TRUE(this->host.close(h));
  EXPECT_EQ(this->names(directory), (std::vector<std::string>{"name", "taken"}));
  EXPECT_EQ(this->contents(this->at("name")), "new");
  EXPECT_EQ(this->contents(this->at("taken")), "old");

  // A file whose last name was removed cannot be named again.
  int removed = this->open(this->at("taken"));
  EXPECT_TRUE(this->host.unlink(this->at("taken")));
  this->expect_error(this->host.link(removed, this->at("back")), ENOENT, HostCall::kLink,
                     this->at("back"));
  EXPECT_TRUE(this->host.close(removed));
  this->expect_error(this->host.link(removed, this->at("back")), EBADF, HostCall::kLink,
                     this->handle_subject(removed));
}

// unlink and rename, each on a fresh set of names: a (file "A"), b (file
// "B"), an empty directory and a full one.
TYPED_TEST_P(HostContract, UnlinksAndRenamesAsTheHostDoes) {
  using Names = std::vector<std::string>;
  const Names kUntouched = {"a", "b", "empty/", "full/", "full/inner"};
  struct Case {
    const char* what;
    const char* from;
    const char* to;  // null: unlink `from`
    int error;
    Names after;  // empty: untouched
  } cases[] = {
      {"unlink a file", "a", nullptr, 0, {"b", "empty/", "full/", "full/inner"}},
      {"unlink nothing", "missing", nullptr, ENOENT, {}},
      {"unlink a directory", "empty", nullptr, EISDIR, {}},
      {"unlink below a file", "a/x", nullptr, ENOTDIR, {}},
      {"rename a file", "a", "c", 0, {"b", "c", "empty/", "full/", "full/inner"}},
      {"rename over a file", "a", "b", 0, {"b", "empty/", "full/", "full/inner"}},
      {"rename a file over a directory", "a", "empty", EISDIR, {}},
      {"rename a directory over a file", "empty", "a", ENOTDIR, {}},
      {"rename over a full directory", "empty", "full", ENOTEMPTY, {}},
      {"rename over an empty directory", "full", "empty", 0, {"a", "b", "empty/", "empty/inner"}},
      {"rename a directory into itself", "full", "full/sub", EINVAL, {}},
      {"rename a directory", "full", "moved", 0, {"a", "b", "empty/", "moved/", "moved/inner"}},
      {"rename nothing", "missing", "c", ENOENT, {}},
      {"rename into nothing", "a", "missing/c", ENOENT, {}},
      {"rename onto itself", "a", "a", 0, {}},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string place = this->at("round" + std::to_string(++round));
    auto in = [&](std::string_view name) { return place + "/" + std::string(name); };
    this->world.make_directory(place);
    this->make_file(in("a"), "A");
    this->make_file(in("b"), "B");
    this->world.make_directory(in("empty"));
    this->world.make_directory(in("full"));
    this->make_file(in("full/inner"), "I");
    HostStatus done =
        c.to ? this->host.rename(in(c.from), in(c.to)) : this->host.unlink(in(c.from));
    if (c.error == 0) {
      EXPECT_TRUE(done) << errno_name(done.error_number());
    } else {
      this->expect_error(done, c.error, c.to ? HostCall::kRename : HostCall::kUnlink, in(c.from));
    }
    EXPECT_EQ(this->tree(place), c.after.empty() ? kUntouched : c.after);
    if (c.to && std::string_view(c.to) == "b") {
      EXPECT_EQ(this->contents(in("b")), "A");
    }
  }
}

TYPED_TEST_P(HostContract, ListsEveryNameAndTheFactsOfThoseWanted) {
  std::string directory = this->world.scratch();
  this->make_file(this->at("b.txt"), "12");
  this->make_file(this->at("A.TXT"), "1");
  this->world.make_directory(this->at("sub"));
  std::vector<std::string> seen, found;
  EXPECT_TRUE(this->host.list(
      directory,
      [&](std::string_view name) {
        seen.emplace_back(name);
        return name != "b.txt";
      },
      [&](std::string_view name, const HostStat& s) {
        found.emplace_back(name);
        EXPECT_EQ(s.kind, name == "sub" ? HostKind::kDirectory : HostKind::kRegular) << name;
        if (name == "A.TXT") {
          EXPECT_EQ(s.size, 1u);
        }
      }));
  std::sort(seen.begin(), seen.end());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"A.TXT", "b.txt", "sub"}));
  EXPECT_EQ(found, (std::vector<std::string>{"A.TXT", "sub"}));
}

// The calls on names, on paths that lead nowhere and on a file: each gives
// the error of the path, naming itself and the path as given.
TYPED_TEST_P(HostContract, CallsOnNamesGiveTheErrorOfThePath) {
  this->make_file(this->at("file"));
  auto error_of = [](const auto& result) { return result ? HostError{} : result.error(); };
  struct Call {
    HostCall call;
    std::function<HostError(Host&, const std::string&)> ask;
    int on_file;  // the answer for the file itself
  } calls[] = {
      {HostCall::kStat, [&](Host& h, const std::string& p) { return error_of(h.stat(p)); }, 0},
      {HostCall::kLinkFacts, [&](Host& h, const std::string& p) { return error_of(h.lstat(p)); },
       0},
      {HostCall::kMayExecute,
       [&](Host& h, const std::string& p) { return error_of(h.may_execute(p)); }, EACCES},
      {HostCall::kRealPath, [&](Host& h, const std::string& p) { return error_of(h.real_path(p)); },
       0},
      {HostCall::kOpen,
       [&](Host& h, const std::string& p) { return error_of(h.sync_directory(p)); }, ENOTDIR},
      {HostCall::kList,
       [&](Host& h, const std::string& p) {
         return error_of(h.list(
             p, [](std::string_view) { return true; }, [](std::string_view, const HostStat&) {}));
       },
       ENOTDIR},
      {HostCall::kWatch,
       [&](Host& h, const std::string& p) {
         HostError error = error_of(h.watch(p));
         h.unwatch();
         return error;
       },
       ENOTDIR},
      {HostCall::kOpen,  // the lock's directory
       [&](Host& h, const std::string& p) {
         HostError error = error_of(h.lock_directory(p, kWaitWithoutBound, {}));
         h.unlock_directory();
         return error;
       },
       ENOTDIR},
      {HostCall::kOpen,  // an unnamed file's directory
       [&](Host& h, const std::string& p) {
         HostResult<int> unnamed = h.open_unnamed(p);
         if (unnamed) {
           EXPECT_TRUE(h.close(*unnamed));
         }
         return error_of(unnamed);
       },
       ENOTDIR},
      {HostCall::kUnlink, [&](Host& h, const std::string& p) { return error_of(h.unlink(p)); }, -1},
  };
  struct Path {
    const char* path;
    int error;  // 0: the file's own answer
  } paths[] = {{"missing", ENOENT}, {"missing/x", ENOENT}, {"file/x", ENOTDIR}, {"file", 0}};
  int row = 0;
  for (const Call& c : calls) {
    ++row;
    for (const Path& p : paths) {
      if (p.error == 0 && c.on_file < 0) continue;
      SCOPED_TRACE(std::string(host_call_name(c.call)) + " (row " + std::to_string(row) + ") on " +
                   p.path);
      std::string path = this->at(p.path);
      int expected = p.error ? p.error : c.on_file;
      HostError error = c.ask(this->host, path);
      EXPECT_EQ(errno_name(error.number), errno_name(expected));
      if (expected == 0) continue;
      EXPECT_EQ(error.call, c.call);
      EXPECT_EQ(error.subject, path);
    }
  }
}

TYPED_TEST_P(HostContract, RealPathFoldsTheSpelling) {
  this->world.make_directory(this->at("dir"));
  this->make_file(this->at("dir/file"));
  HostResult<std::string> scratch = this->host.real_path(this->world.scratch());
  ASSERT_TRUE(scratch);
  HostResult<std::string> folded = this->host.real_path(this->at("dir/.//../dir/file"));
  ASSERT_TRUE(folded) << errno_name(folded.error_number());
  EXPECT_EQ(*folded, *scratch + "/dir/file");
  EXPECT_EQ(this->host.real_path(this->at("dir/")).value(), *scratch + "/dir");
  this->expect_error(this->host.real_path(this->at("dir/file/..")), ENOTDIR, HostCall::kRealPath,
                     this->at("dir/file/.."));
  this->expect_error(this->host.real_path(this->at("missing/..")), ENOENT, HostCall::kRealPath,
                     this->at("missing/.."));
}

// The owner's write bit and a directory's search bit hold an ordinary user
// back, and not the superuser; the execute bit of a file holds both.
TYPED_TEST_P(HostContract, PermissionBitsHoldBackWhomTheyHold) {
  bool held = !this->world.privileged();
  auto expect = [&](const auto& result, int error, HostCall call, const std::string& subject) {
    if (held) {
      this->expect_error(result, error, call, subject);
    } else {
      EXPECT_TRUE(result) << host_call_name(call) << " " << subject << ": "
                          << errno_name(result.error_number());
    }
  };
  auto close_if_open = [&](const HostResult<int>& h) {
    if (h) {
      EXPECT_TRUE(this->host.close(h.value()));
    }
  };

  // A file whose write bit is off.
  std::string file = this->at("read-only");
  this->make_file(file, "kept");
  int before = this->open(file, OpenAccess::kWrite);
  this->world.set_writable(file, false);
  EXPECT_FALSE(this->facts(file).owner_writable);
  HostResult<int> writing = this->host.open(file, {.access = OpenAccess::kWrite});
  expect(writing, EACCES, HostCall::kOpen, file);
  close_if_open(writing);
  EXPECT_TRUE(this->host.close(this->open(file)));  // reading it is allowed
  this->write_all(before, "K");                     // a handle opened before is not held back
  EXPECT_TRUE(this->host.close(before));
  this->world.set_writable(file, true);

  // A directory whose write bit is off: nothing is made or removed in it.
  std::string shut = this->at("shut");
  this->world.make_directory(shut);
  this->make_file(shut + "/old");
  this->world.set_writable(shut, false);
  HostResult<int> made =
      this->host.open(shut + "/new", {.access = OpenAccess::kWrite, .create_new = true});
  expect(made, EACCES, HostCall::kOpen, shut + "/new");
  close_if_open(made);
  HostResult<int> unnamed = this->host.open_unnamed(shut);
  if (unnamed.error_number() != EOPNOTSUPP) expect(unnamed, EACCES, HostCall::kOpen, shut);
  close_if_open(unnamed);
  expect(this->host.unlink(shut + "/old"), EACCES, HostCall::kUnlink, shut + "/old");
  this->world.set_writable(shut, true);

  // A directory that may not be searched: its names can be read, but nothing
  // in it looked up.
  std::string locked = this->at("locked");
  this->world.make_directory(locked);
  this->make_file(locked + "/inside", "x");
  this->world.set_searchable(locked, false);
  EXPECT_TRUE(this->host.stat(locked));
  expect(this->host.stat(locked + "/inside"), EACCES, HostCall::kStat, locked + "/inside");
  HostResult<HostStat> missing = this->host.stat(locked + "/missing");
  if (held)
    this->expect_error(missing, EACCES, HostCall::kStat, locked + "/missing");
  else
    this->expect_error(missing, ENOENT, HostCall::kStat, locked + "/missing");
  HostResult<int> inside = this->host.open(locked + "/inside", {});
  expect(inside, EACCES, HostCall::kOpen, locked + "/inside");
  close_if_open(inside);
  expect(this->host.may_execute(locked), EACCES, HostCall::kMayExecute, locked);
  std::vector<std::string> seen, found;
  EXPECT_TRUE(this->host.list(
      locked,
      [&](std::string_view name) {
        seen.emplace_back(name);
        return true;
      },
      [&](std::string_view name, const HostStat&) { found.emplace_back(name); }));
  EXPECT_EQ(seen, std::vector<std::string>{"inside"});
  EXPECT_EQ(found, held ? std::vector<std::string>{} : std::vector<std::string>{"inside"});
  this->world.set_searchable(locked, true);

  // Only a file with an execute bit runs, for anyone.
  std::string program = this->at("program");
  this->world.make_program(program);
  EXPECT_TRUE(this->host.may_execute(program));
  EXPECT_TRUE(this->host.may_execute(this->world.scratch()));
  this->expect_error(this->host.may_execute(file), EACCES, HostCall::kMayExecute, file);
}

TYPED_TEST_P(HostContract, RunsOnlyAProgramThatIsThere) {
  std::string program = this->at("program"), plain = this->at("plain");
  this->world.make_program(program);
  this->make_file(plain, "not a program");
  const std::vector<std::string> environment = {"PATH=/usr/bin:/bin"};
  auto run = [&](const std::string& path) {
    return this->host.run(path, {"program"}, environment, this->world.scratch());
  };
  EXPECT_TRUE(run(program));
  this->expect_error(run(this->at("missing")), ENOENT, HostCall::kRun, this->at("missing"));
  this->expect_error(run(plain), EACCES, HostCall::kRun, plain);
  this->expect_error(run(this->world.scratch()), EACCES, HostCall::kRun, this->world.scratch());
  this->expect_error(this->host.run(program, {"program"}, environment, this->at("missing")), ENOENT,
                     HostCall::kRun, program);
}

// Names made and removed in the watched directory are told, in order; its
// going is told as lost.
TYPED_TEST_P(HostContract, NoticesTellWhatCameAndWentInTheWatchedDirectory) {
  using Kind = Notice::Kind;
  std::string watched = this->at("watched");
  this->world.make_directory(watched);
  this->make_file(this->at("outside"));
  ASSERT_TRUE(this->host.watch(watched));
  auto take = [&] {
    std::vector<std::pair<Kind, std::string>> told;
    for (const Notice& n : this->host.take_notices()) told.emplace_back(n.kind, n.name);
    return told;
  };
  using Told = std::vector<std::pair<Kind, std::string>>;

  this->make_file(watched + "/a");
  this->make_file(this->at("not-watched"));
  EXPECT_EQ(take(), (Told{{Kind::kMade, "a"}}));
  EXPECT_TRUE(this->host.rename(watched + "/a", watched + "/b"));
  EXPECT_TRUE(this->host.rename(this->at("outside"), watched + "/c"));
  EXPECT_TRUE(this->host.rename(watched + "/c", watched + "/b"));  // b replaced
  EXPECT_TRUE(this->host.unlink(watched + "/b"));
  EXPECT_EQ(take(), (Told{{Kind::kRemoved, "a"},
                          {Kind::kMade, "b"},
                          {Kind::kMade, "c"},
                          {Kind::kRemoved, "c"},
                          {Kind::kMade, "b"},
                          {Kind::kRemoved, "b"}}));

  HostResult<int> unnamed = this->host.open_unnamed(watched);
  if (unnamed) {
    EXPECT_EQ(take(), Told{});  // no name yet
    EXPECT_TRUE(this->host.link(*unnamed, watched + "/linked"));
    EXPECT_TRUE(this->host.close(*unnamed));
    EXPECT_EQ(take(), (Told{{Kind::kMade, "linked"}}));
  }

  EXPECT_TRUE(this->host.rename(watched, this->at("moved")));
  Told lost = take();
  ASSERT_FALSE(lost.empty());
  EXPECT_EQ(lost.back().first, Kind::kLost);
  this->host.unwatch();
  EXPECT_EQ(take(), Told{});
}

TYPED_TEST_P(HostContract, LocksADirectory) {
  std::string directory = this->at("locked");
  this->world.make_directory(directory);
  EXPECT_TRUE(this->host.lock_directory(directory, kWaitWithoutBound, {}));
  // Held: let go and taken again.
  EXPECT_TRUE(this->host.lock_directory(directory, kWaitWithoutBound, {}));
  this->host.unlock_directory();
  EXPECT_EQ(this->host.lock_holder(directory).lock.pid, 0);
  this->host.unlock_directory();  // twice is no harm
}

// Whether a write would be allowed, asked without opening anything: the
// answers an open for writing, a creation or a removal would meet.
TYPED_TEST_P(HostContract, TellsWhetherAWriteWouldBeAllowedAndTheRoomLeft) {
  bool held = !this->world.privileged();
  this->make_file(this->at("file"), "x");
  this->make_file(this->at("read-only"), "x");
  this->world.set_writable(this->at("read-only"), false);
  this->world.make_directory(this->at("shut"));
  this->world.set_writable(this->at("shut"), false);
  struct Case {
    const char* path;
    int error;  // for an ordinary user; the superuser is held back by nothing here
  } cases[] = {
      {"file", 0},         {"read-only", EACCES}, {"shut", EACCES},    {"", 0},
      {"missing", ENOENT}, {"missing/x", ENOENT}, {"file/x", ENOTDIR},
  };
  for (const Case& c : cases) {
    std::string path = *c.path ? this->at(c.path) : this->world.scratch();
    int expected = c.error == EACCES && !held ? 0 : c.error;
    HostStatus answer = this->host.may_write(path);
    if (expected == 0) {
      EXPECT_TRUE(answer) << c.path << ": " << errno_name(answer.error_number());
    } else {
      this->expect_error(answer, expected, HostCall::kMayWrite, path);
    }
  }
  this->world.set_writable(this->at("shut"), true);

  HostResult<FreeSpace> room = this->host.free_space(this->world.scratch());
  ASSERT_TRUE(room) << errno_name(room.error_number());
  EXPECT_GT(room->block_size, 0u);
  EXPECT_EQ(room->bytes % room->block_size, 0u);
  this->expect_error(this->host.free_space(this->at("missing/x")), ENOENT, HostCall::kFreeSpace,
                     this->at("missing/x"));
  // The files the caller makes are its own.
  EXPECT_EQ(this->facts(this->at("file")).owner, this->host.effective_user());
}

// What the host was started with, and whom it runs as.
TYPED_TEST_P(HostContract, TellsWhereItStartedAndWhoRunsIt) {
  EXPECT_EQ(this->host.working_directory(), this->world.started_in());
  EXPECT_EQ(this->facts(this->host.working_directory()).kind, HostKind::kDirectory);
  EXPECT_EQ(this->host.starting_environment(), this->world.started_with());
  EXPECT_EQ(this->host.runs_as_root(), this->world.privileged());
  EXPECT_EQ(this->host.user_name(0), "root");
  EXPECT_EQ(this->host.user_name(3'999'999'999u), "user 3999999999");  // nobody's number
}

// Break checking goes off and on again; a termination waits, held back,
// until it is asked about.
TYPED_TEST_P(HostContract, HoldsAStopBackAndTurnsBreakCheckingOff) {
  this->host.set_break_checking(false);
  EXPECT_FALSE(this->host.break_checking());
  this->host.set_break_checking(true);
  EXPECT_TRUE(this->host.break_checking());

  EXPECT_FALSE(this->host.stop_requested());
  this->host.hold_stop_signals();
  EXPECT_FALSE(this->host.stop_requested());
  if (!this->world.ask_to_stop()) GTEST_SKIP() << "termination is ignored here";
  EXPECT_TRUE(this->host.stop_requested());
  EXPECT_TRUE(this->host.stop_requested());  // asking takes nothing away
}

REGISTER_TYPED_TEST_SUITE_P(HostContract, OpensAndMakesFilesAndRefusesWhatIsNoFile,
                            ReadsWritesSeeksAndTruncatesThroughHandles,
                            FactsFollowTheFileAcrossRenameAndUnlink,
                            DataLiesInOneStretchAndLocksShutOutOtherHandles,
                            AnUnnamedFileShowsOnlyOnceLinked, UnlinksAndRenamesAsTheHostDoes,
                            ListsEveryNameAndTheFactsOfThoseWanted,
                            CallsOnNamesGiveTheErrorOfThePath, RealPathFoldsTheSpelling,
                            PermissionBitsHoldBackWhomTheyHold, RunsOnlyAProgramThatIsThere,
                            NoticesTellWhatCameAndWentInTheWatchedDirectory, LocksADirectory,
                            TellsWhereItStartedAndWhoRunsIt, HoldsAStopBackAndTurnsBreakCheckingOff,
                            TellsWhetherAWriteWouldBeAllowedAndTheRoomLeft);

}  // namespace jorlu::test
