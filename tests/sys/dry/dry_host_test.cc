// The dry host against the disk, step by step: the same tree is made twice,
// each case's steps run over the dry host on one and over the Linux host on
// the other, and every answer (value, errno, call, subject) is the same.
// Afterwards the dry host shows of its tree what the disk shows of the
// other (names, kinds, sizes, link counts, write bits, bytes), and its own
// tree on the disk is as it was before, to the change time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sys/dry/dry_host.h"
#include "sys/dry/dry_terminal.h"
#include "sys/linux/linux_host.h"
#include "tests/support/disk_snapshot.h"
#include "tests/support/special_files.h"
#include "tests/support/temp_tree.h"

namespace jorlu::test {
namespace {

namespace fs = std::filesystem;

// strerrorname_np is a GNU extension that returns null for a number it does not know, so such a
// number is shown in decimal instead of building a string from null.
std::string errno_name(int number) {
  const char* name = ::strerrorname_np(number);
  return name ? name : std::to_string(number);
}

// One side: a host over its own copy of the tree, and the handles its steps
// opened, by the names the steps give them.
struct Side {
  // Only referred to: the host must outlive the Side, which run_case sees to by declaring the
  // hosts first.
  Host& host;
  std::string root;
  // A name stays here after its close step, so a later step can use the closed handle on purpose,
  // as reading from "two" after its close does. Opening under a name again replaces the number.
  std::map<std::string, int> handles;

  std::string at(std::string_view relative) const {
    // The empty path means the root itself, without a trailing slash; list("") relies on it.
    return relative.empty() ? root : root + "/" + std::string(relative);
  }
  // A path or subject with the side's root put as ROOT, so that both read alike.
  std::string shown(std::string text) const {
    // The search goes on from where ROOT was put in. The root is an absolute path and begins with
    // a slash, so the inserted word can never match again and the loop ends.
    for (std::size_t at = text.find(root); at != std::string::npos; at = text.find(root, at))
      text.replace(at, root.size(), "ROOT");
    return text;
  }
  // A handle's number is each host's own: its subject is shown without it.
  template <class Result>
  std::string refusal(const Result& result) const {
    const std::string& subject = result.error().subject;
    return errno_name(result.error().number) + " " +
           std::string(host_call_name(result.error().call)) + " " +
           (subject.starts_with("handle ") ? "handle" : shown(subject));
  }
  int handle(const std::string& name) const {
    // A name whose open was refused has no entry. find leaves the map alone where operator[] would
    // add handle 0, and both hosts are then asked about the same number, 999.
    auto it = handles.find(name);
    return it == handles.end() ? 999 : it->second;
  }
};

// Puts the facts in one line that can be compared between the hosts: a writable file of 3 bytes
// with one name reads "f size 3 links 1 w". The time is left out unless asked for, because the two
// trees are made at different moments and their times differ.
std::string facts_text(const HostStat& facts, bool with_time = false) {
  const char* kinds = "fdlo";
  // The kind's numeric value is the index into the letters above, so their order has to follow the
  // order of HostKind's values, and a new kind needs a letter of its own.
  std::string text(1, kinds[static_cast<int>(facts.kind)]);
  // A directory's size is the file system's own affair and says nothing about its entries, so it
  // is not compared.
  if (facts.kind != HostKind::kDirectory) text += " size " + std::to_string(facts.size);
  text += " links " + std::to_string(facts.links);
  text += facts.owner_writable ? " w" : " r";
  if (with_time) text += " mtime " + std::to_string(facts.mtime_ns);
  return text;
}

using Step = std::function<std::string(Side&)>;

// The value comes as a function because the steps dereference their result in it: it is called on
// success only, and a refused result is never read as a value. A step without a value to show
// answers just "ok ".
template <class Result>
std::string answer(Side& side, const Result& result, const std::function<std::string()>& value) {
  return result ? "ok " + value() : side.refusal(result);
}

Step open(std::string name, std::string path, OpenOptions options = {}) {
  // Captured by copy, since the step runs long after the arguments of this call are gone. The Side
  // comes in at each run, so one step serves both hosts and leaves its handle in the map of the
  // side it ran on.
  return [=](Side& s) {
    HostResult<int> h = s.host.open(s.at(path), options);
    if (h) s.handles[name] = *h;
    return answer(s, h, [] { return std::string(); });
  };
}
Step make(std::string name, std::string path) {
  // With create_new a name that is already there is to be refused, not opened; the symlink case
  // tries this on a link that leads nowhere.
  return open(std::move(name), std::move(path),
              {.access = OpenAccess::kReadWrite, .create_new = true});
}
// Opens a file that has no name in the directory. It stays out of listings until a link step names
// it, and a close without a link loses it, as the lock case checks with list.
Step unnamed(std::string name, std::string directory) {
  return [=](Side& s) {
    HostResult<int> h = s.host.open_unnamed(s.at(directory));
    if (h) s.handles[name] = *h;
    return answer(s, h, [] { return std::string(); });
  };
}
Step write(std::string name, std::string bytes) {
  return [=](Side& s) {
    auto r = s.host.write(s.handle(name), bytes.data(), bytes.size());
    return answer(s, r, [&] { return std::to_string(*r); });
  };
}
Step read(std::string name, std::size_t count) {
  return [=](Side& s) {
    std::string buffer(count, '\0');
    auto r = s.host.read(s.handle(name), buffer.data(), count);
    // Cut to the count the host gave, so a short read shows as fewer bytes and the unused zeros of
    // the buffer do not look like file contents.
    return answer(s, r, [&] { return buffer.substr(0, *r); });
  };
}
// Reads what one file gives and writes it to another, as a copy does: the
// same buffer, the same bytes.
Step copy_block(std::string from, std::string to, std::size_t count) {
  return [=](Side& s) {
    std::string buffer(count, '\0');
    auto got = s.host.read(s.handle(from), buffer.data(), count);
    if (!got) return s.refusal(got);
    // Writes what was read, not what was asked for: "the bytes of one" has 16 bytes, so blocks of
    // 6 and then 100 write 6 and then 10.
    auto put = s.host.write(s.handle(to), buffer.data(), *got);
    return answer(s, put, [&] { return std::to_string(*put); });
  };
}
Step seek(std::string name, std::uint64_t position) {
  return [=](Side& s) {
    auto r = s.host.seek(s.handle(name), position);
    return answer(s, r, [&] { return std::to_string(*r); });
  };
}
Step truncate(std::string name, std::uint64_t size) {
  return [=](Side& s) {
    auto r = s.host.truncate(s.handle(name), size);
    return answer(s, r, [] { return std::string(); });
  };
}
Step set_time(std::string name, std::int64_t mtime_ns) {
  return [=](Side& s) {
    auto r = s.host.set_modification_time(s.handle(name), mtime_ns);
    if (!r) return s.refusal(r);
    // Reads the time back through the handle, so that the answer shows what was stored and not
    // just that the call succeeded. The time can be compared here because the step itself set it
    // on both sides.
    auto facts = s.host.fstat(s.handle(name));
    return answer(s, facts, [&] { return facts_text(*facts, true); });
  };
}
Step fstat(std::string name) {
  return [=](Side& s) {
    auto r = s.host.fstat(s.handle(name));
    return answer(s, r, [&] { return facts_text(*r); });
  };
}
Step next_data(std::string name, std::uint64_t from) {
  return [=](Side& s) {
    auto r = s.host.next_data(s.handle(name), from);
    return answer(s, r, [&] { return std::to_string(r->start) + "-" + std::to_string(r->end); });
  };
}
Step lock(std::string name) {
  return [=](Side& s) {
    auto r = s.host.lock(s.handle(name), false);
    return answer(s, r, [] { return std::string(); });
  };
}
Step link(std::string name, std::string path) {
  return [=](Side& s) {
    auto r = s.host.link(s.handle(name), s.at(path));
    return answer(s, r, [] { return std::string(); });
  };
}
Step close(std::string name) {
  return [=](Side& s) {
    auto r = s.host.close(s.handle(name));
    return answer(s, r, [] { return std::string(); });
  };
}
Step stat(std::string path) {
  return [=](Side& s) {
    auto r = s.host.stat(s.at(path));
    return answer(s, r, [&] { return facts_text(*r); });
  };
}
Step lstat(std::string path) {
  return [=](Side& s) {
    auto r = s.host.lstat(s.at(path));
    return answer(s, r, [&] { return facts_text(*r); });
  };
}
Step unlink(std::string path) {
  return [=](Side& s) {
    auto r = s.host.unlink(s.at(path));
    return answer(s, r, [] { return std::string(); });
  };
}
Step rename(std::string from, std::string to) {
  return [=](Side& s) {
    auto r = s.host.rename(s.at(from), s.at(to));
    return answer(s, r, [] { return std::string(); });
  };
}
Step real_path(std::string path) {
  return [=](Side& s) {
    auto r = s.host.real_path(s.at(path));
    return answer(s, r, [&] { return s.shown(*r); });
  };
}
Step may_write(std::string path) {
  return [=](Side& s) {
    auto r = s.host.may_write(s.at(path));
    return answer(s, r, [] { return std::string(); });
  };
}
Step list(std::string path) {
  return [=](Side& s) {
    // Gathered first and sorted below, since a directory is listed in no promised order and the
    // two hosts may differ in it. When the listing is refused, the entries gathered so far are
    // dropped and only the refusal is answered.
    std::vector<std::string> entries;
    auto r = s.host.list(
        s.at(path), [](std::string_view) { return true; },
        [&](std::string_view name, const HostStat& facts) {
          entries.push_back(std::string(name) + " " + facts_text(facts));
        });
    std::sort(entries.begin(), entries.end());
    std::string text;
    for (const std::string& entry : entries) text += entry + "; ";
    return answer(s, r, [&] { return text; });
  };
}
Step watch(std::string path) {
  return [=](Side& s) {
    auto r = s.host.watch(s.at(path));
    return answer(s, r, [] { return std::string(); });
  };
}
// Shows the notices in the order they were taken, unsorted, so their order is compared as well as
// their names. Taking them is no result that can be refused, hence no "ok " in front.
Step notices() {
  return [](Side& s) {
    std::string text;
    for (const Notice& notice : s.host.take_notices())
      text += (notice.kind == Notice::Kind::kMade      ? "+"
               : notice.kind == Notice::Kind::kRemoved ? "-"
                                                       : "?") +
              notice.name + " ";
    return text;
  };
}

// What the host shows below `path`: every entry's facts, and a file's bytes.
std::vector<std::string> view(Host& host, const std::string& root, const std::string& path = "") {
  std::vector<std::string> seen;
  std::vector<std::pair<std::string, HostStat>> entries;
  std::string directory = path.empty() ? root : root + "/" + path;
  (void)host.list(
      directory, [](std::string_view) { return true; },
      [&](std::string_view name, const HostStat&) { entries.emplace_back(name, HostStat{}); });
  // Names are sorted so that the order of the listing does not count as a difference. The HostStat
  // beside each name is an empty placeholder; the facts are asked for below.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [name, unused] : entries) {
    std::string relative = path.empty() ? name : path + "/" + name;
    // lstat, so that a symlink is shown as itself. Followed, in/AREALINK would count as a
    // directory and the whole of area would be walked a second time under its name.
    HostResult<HostStat> facts = host.lstat(root + "/" + relative);
    // A name that is listed but cannot be looked at stays in the view with its errno, so that a
    // disagreement between list and lstat shows up.
    if (!facts) {
      seen.push_back(relative + " " + errno_name(facts.error_number()));
      continue;
    }
    std::string line = relative + " " + facts_text(*facts);
    // Only regular files are opened. The tree holds a FIFO, and a plain open of one for reading
    // waits until a writer comes.
    if (facts->kind == HostKind::kRegular) {
      HostResult<int> h = host.open(root + "/" + relative, {});
      if (h) {
        // One byte more than the size, so that a host that gives more bytes than its lstat
        // promised is found out. A refused read leaves the text empty.
        std::string bytes(static_cast<std::size_t>(facts->size) + 1, '\0');
        HostResult<std::size_t> got = host.read(*h, bytes.data(), bytes.size());
        bytes.resize(got ? *got : 0);
        // A large file by a digest of its bytes.
        line += bytes.size() <= 64 ? " [" + bytes + "]"
                                   : " #" + std::to_string(std::hash<std::string>()(bytes));
        (void)host.close(*h);
      }
    }
    seen.push_back(line);
    // Each directory's own line comes before what lies below it, and the paths stay relative to
    // the root, so the lines of both trees match. Symlinked directories are of another kind here,
    // so the walk cannot run in circles.
    if (facts->kind == HostKind::kDirectory)
      for (std::string& below : view(host, root, relative)) seen.push_back(std::move(below));
  }
  return seen;
}

// The tree both sides start from.
void make_tree(const std::string& root) {
  // The directories have to be made before the files put into them. The assertions below leave
  // only this function when they fail, which is why run_case wraps its calls in
  // ASSERT_NO_FATAL_FAILURE.
  auto file = [&](const std::string& relative, const std::string& bytes) {
    write_host_file(root + "/" + relative, bytes);
  };
  fs::create_directories(root + "/in");
  fs::create_directories(root + "/area/sub");
  fs::create_directories(root + "/empty");
  fs::create_directories(root + "/shut");
  file("in/ONE.ZIP", "the bytes of one");
  file("in/TWO.ZIP", "two");
  file("area/OLD.ZIP", "an old file");
  file("area/sub/DEEP.TXT", "deep");
  file("in/SHARED", "shared bytes");
  // A second name for the same file: both show a link count of 2, and a write through either is
  // seen through the other.
  ASSERT_EQ(::link((root + "/in/SHARED").c_str(), (root + "/area/SHARED").c_str()), 0);
  file("in/READONLY", "kept");
  ASSERT_EQ(::chmod((root + "/in/READONLY").c_str(), 0444), 0);
  ASSERT_EQ(::symlink("ONE.ZIP", (root + "/in/LINK").c_str()), 0);
  // A relative target is resolved from the directory that holds the link, so this one leads from
  // in to the area beside it, in whichever tree it stands.
  ASSERT_EQ(::symlink("../area", (root + "/in/AREALINK").c_str()), 0);
  ASSERT_EQ(::symlink("MISSING", (root + "/in/DANGLING").c_str()), 0);
  ASSERT_EQ(::mkfifo((root + "/in/PIPE").c_str(), 0644), 0);
  // A directory nobody but root may change.
  file("shut/INSIDE", "inside");
  // Closed only after INSIDE was written; the other way round, an ordinary user could not have
  // made the file.
  ASSERT_EQ(::chmod((root + "/shut").c_str(), 0555), 0);
  // A file with a hole: data, then 1 MiB of nothing, then data.
  int fd = ::open((root + "/in/SPARSE").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, "head", 4, 0), 4);
  // The offset is 1,048,576, so the file's size is 1,048,580 while only 8 bytes were written. view
  // shows a file of this size by its digest.
  ASSERT_EQ(::pwrite(fd, "tail", 4, 1 << 20), 4);
  ::close(fd);
}

struct Case {
  const char* name;
  std::vector<Step> steps;
};

// Makes both trees afresh, runs the steps in pairs, compares what is left on both sides, and then
// checks the dry tree on the disk. No case sees the changes of another, but within a case each
// step builds on those before it.
void run_case(const Case& c) {
  SCOPED_TRACE(c.name);
  TempTree dry_tree, disk_tree;
  // Made canonical because real_path answers with symlinks resolved. If the temporary directory
  // lay behind a symlink, shown would not find the root in that answer, and the two different
  // roots would read as a difference.
  std::string dry_root = fs::canonical(dry_tree.path()).string();
  std::string disk_root = fs::canonical(disk_tree.path()).string();
  ASSERT_NO_FATAL_FAILURE(make_tree(dry_root));
  ASSERT_NO_FATAL_FAILURE(make_tree(disk_root));
  // Taken after the tree is made and before the dry host exists, so any difference found at the
  // end arose during the run.
  const DiskSnapshot before = snapshot_of(dry_root);

  // One Linux host serves twice: the dry host is built over it, and the steps of the other side
  // run on it directly.
  LinuxHost disk;
  DryTerminal terminal(disk);
  {
    DryHost dry(disk, terminal);
    Side on_dry{dry, dry_root, {}}, on_disk{disk, disk_root, {}};
    int number = 0;
    for (const Step& step : c.steps) {
      ++number;
      // An expectation, not an assertion: the later steps still run, and the handles are still
      // closed. The step's number counts from 1 in the order of the case's list.
      EXPECT_EQ(step(on_dry), step(on_disk)) << "step " << number;
    }
    // The map also holds handles the steps have closed already. Closing those again is refused,
    // and the answer is ignored.
    for (auto& [name, handle] : on_dry.handles) (void)dry.close(handle);
    for (auto& [name, handle] : on_disk.handles) (void)disk.close(handle);
    (void)disk.take_notices();
    disk.unwatch();
    // Compared while the dry host is alive, since its changes are to be seen through it alone and
    // not on the disk.
    EXPECT_EQ(view(dry, dry_root), view(disk, disk_root));
  }
  // Outside the block, so that the dry host is destroyed first and whatever it does at its end is
  // covered as well.
  EXPECT_EQ(snapshot_difference(before, snapshot_of(dry_root)), "");
}

TEST(DryHost, AnswersAsTheDiskDoesAndLeavesItAsItWas) {
  const OpenOptions writing{.access = OpenAccess::kWrite};
  const OpenOptions both{.access = OpenAccess::kReadWrite};
  // With no_follow the open must not go through a symlink at the end of the path, so in/LINK and
  // in/DANGLING are tried with it.
  const OpenOptions own{.access = OpenAccess::kWrite, .no_follow = true};
  // A step's expected answer is whatever the disk gives, so none is written here. In the second
  // case "two" becomes "tWOW" by writing at 1, "tW" by the cut to 2, and "tW" with four zero bytes
  // by the extension to 6; the "!" written at 10 then makes 11 bytes.
  const Case cases[] = {
      {"a replacement made unnamed, copied into and linked in place",
       {open("source", "in/ONE.ZIP"),
        unnamed("copy", "area"),
        copy_block("source", "copy", 6),
        copy_block("source", "copy", 100),
        fstat("copy"),
        set_time("copy", 1'500'000'000'000'000'000),
        link("copy", "area/ONE.ZIP"),
        link("copy", "area/ONE.ZIP"),
        stat("area/ONE.ZIP"),
        unnamed("over", "area"),
        write("over", "replacing"),
        link("over", "area/.~0.tmp"),
        rename("area/.~0.tmp", "area/OLD.ZIP"),
        close("over"),
        unlink("in/ONE.ZIP"),
        stat("in/ONE.ZIP"),
        stat("in/LINK"),
        fstat("source"),
        read("source", 10),
        list("area"),
        list("in")}},
      {"a file rewritten in place, cut and extended",
       {open("f", "in/TWO.ZIP", both),
        seek("f", 1),
        write("f", "WOW"),
        seek("f", 0),
        read("f", 10),
        truncate("f", 2),
        truncate("f", 6),
        seek("f", 0),
        read("f", 10),
        seek("f", 10),
        write("f", "!"),
        fstat("f"),
        stat("in/TWO.ZIP"),
        close("f"),
        make("n", "in/NEW.TXT"),
        write("n", "line one\r\n"),
        write("n", "line two\r\n"),
        truncate("n", 0),
        write("n", "again"),
        seek("n", 0),
        read("n", 100),
        close("n")}},
      {"a file of two names, written through one and removed by the other",
       {stat("in/SHARED"), open("s", "area/SHARED", writing), write("s", "SHARED"), close("s"),
        open("r", "in/SHARED"), read("r", 100), unlink("area/SHARED"), stat("in/SHARED"),
        fstat("r"), unlink("in/SHARED"), fstat("r"), link("r", "in/BACK"), close("r"),
        stat("in/SHARED")}},
      {"symlinks followed, refused and removed",
       {open("w", "in/LINK", writing), write("w", "THE"), close("w"), stat("in/LINK"),
        lstat("in/LINK"), open("x", "in/LINK", own), open("d", "in/DANGLING", own),
        make("m", "in/DANGLING"), stat("in/DANGLING"), lstat("in/DANGLING"),
        stat("in/AREALINK/OLD.ZIP"), real_path("in/AREALINK/sub/DEEP.TXT"), unlink("in/LINK"),
        stat("in/LINK"), stat("in/ONE.ZIP"), rename("in/AREALINK", "in/MOVEDLINK"),
        stat("in/MOVEDLINK/OLD.ZIP"), stat("in/AREALINK/OLD.ZIP"), list("in")}},
      {"directories moved with what they hold",
       {make("f", "area/sub/NEW.TXT"), write("f", "new"), close("f"), rename("area/sub", "moved"),
        stat("area/sub/DEEP.TXT"), stat("moved/DEEP.TXT"), stat("moved/NEW.TXT"),
        real_path("moved/NEW.TXT"), rename("moved", "area"), rename("moved", "empty"),
        stat("empty/NEW.TXT"), rename("empty", "empty/x/y"), rename("in", "area"), list(""),
        list("empty"), make("g", "empty/MORE"), unlink("empty/DEEP.TXT"), list("empty")}},
      {"what is no file is refused",
       {open("d", "area", writing),
        open("p", "in/PIPE", writing),
        unlink("area"),
        unlink("in/ONE.ZIP/"),
        rename("in/ONE.ZIP", "area"),
        rename("area", "in/ONE.ZIP"),
        rename("area", "area/sub/inside"),
        rename("in/MISSING", "x"),
        stat("in/ONE.ZIP/x"),
        make("f", "in/NEW"),
        stat("in/NEW/x"),
        unlink("in/NEW/x"),
        unlink("in/NEW"),
        stat("in/NEW/x"),
        open("f2", "in/NEW"),
        link("f", "in/NEW"),
        make("e", "empty/."),
        unlink("empty/.."),
        rename("in/TWO.ZIP", "in/TWO.ZIP"),
        list("in/ONE.ZIP"),
        may_write("in/ONE.ZIP"),
        may_write("in/GONE"),
        may_write("in/READONLY/x")}},
      {"the holes of a file and of its copy",
       {open("s", "in/SPARSE"), next_data("s", 0), next_data("s", 4), next_data("s", 1 << 20),
        next_data("s", (1 << 20) + 4), make("c", "area/COPY"), copy_block("s", "c", 4),
        seek("c", 1 << 20), seek("s", 1 << 20), copy_block("s", "c", 4), fstat("c"),
        rename("in/SPARSE", "in/MOVED"), next_data("s", 0), fstat("s")}},
      {"notices of the watched directory",
       {watch("in"), make("a", "in/A"), make("b", "area/B"), rename("in/A", "in/C"),
        rename("area/B", "in/D"), rename("in/D", "in/C"), unlink("in/C"), unnamed("u", "in"),
        notices(), link("u", "in/E"), notices(), watch("area"), unlink("area/OLD.ZIP"),
        rename("area", "gone"), notices()}},
      {"locks between handles, and files gone while open",
       {open("one", "in/TWO.ZIP"),
        open("two", "in/TWO.ZIP"),
        lock("one"),
        lock("one"),
        lock("two"),
        close("one"),
        lock("two"),
        unnamed("u", "in"),
        write("u", "lost"),
        close("u"),
        list("in"),
        open("g", "in/TWO.ZIP", both),
        unlink("in/TWO.ZIP"),
        write("g", "still"),
        fstat("g"),
        seek("g", 0),
        read("g", 10),
        link("g", "in/AGAIN"),
        close("g"),
        close("two"),
        read("two", 1),
        close("two")}},
  };
  // A failed assertion inside run_case ends that case only, and the remaining ones still run.
  for (const Case& c : cases) run_case(c);
}

// What the permission bits hold back, for whoever runs the test: root passes
// where an ordinary user is refused, on both hosts alike.
TEST(DryHost, IsHeldBackByPermissionsAsTheDiskIs) {
  const OpenOptions writing{.access = OpenAccess::kWrite};
  // Here the expected answers depend on the user, so nothing is skipped for root: what the Linux
  // host allows, the dry host has to allow too.
  run_case({"a read-only file and a directory that may not be written",
            {open("r", "in/READONLY", writing), may_write("in/READONLY"), make("n", "shut/NEW"),
             unnamed("u", "shut"), open("o", "in/ONE.ZIP"), link("o", "shut/LINKED"),
             rename("in/TWO.ZIP", "shut/TWO.ZIP"), rename("shut/INSIDE", "in/OUT"),
             unlink("shut/INSIDE"), may_write("shut"), list("shut"), stat("shut/INSIDE")}});
}

}  // namespace
}  // namespace jorlu::test
