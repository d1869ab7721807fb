// Who besides root may change what a name leads to, over the memory host: the
// rule walks from the host root to the place a run uses, as the name maps.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "sys/dos/system.h"
#include "tests/support/memory_system.h"

namespace jorlu::test {
namespace {

// Checks open_to_others against a table of cases, each run on a memory disk of its own. A run
// first lays out a tree owned by root, then lets the case change owners, modes or files, and only
// then asks about one DOS name and its intended use. The answer is either nothing or a reason with
// the host path it applies to, and both are compared with the table.
struct Case {
  const char* name;
  std::function<void(MemoryHost&)> arrange;
  const char* dos_name;
  PlaceUse use;
  std::optional<OpenToOthers::Why> why;  // nothing: root alone can change it
  // Empty where why is empty, and then never compared.
  const char* at;                        // the host path at fault
};

// A tree of root's: /srv/bbs/in and /srv/bbs/files/area, /srv/bbs/jorlu.cfg,
// and a sticky /tmp (1777) holding root's /tmp/bbs.
void roots_tree(MemoryHost& disk) {
  for (const char* directory : {"/", "/srv", "/srv/bbs", "/srv/bbs/in", "/srv/bbs/files",
                                "/srv/bbs/files/area", "/tmp", "/tmp/bbs"}) {
    // The root directory gets an owner but is not added; the list names parents before their
    // children.
    if (std::string(directory) != "/") disk.add_directory(directory);
    disk.set_owner(directory, 0, 0);
  }
  disk.add_file("/srv/bbs/jorlu.cfg", "x");
  disk.set_owner("/srv/bbs/jorlu.cfg", 0, 0);
  // The owner's digit is 0 in every mode set here: 01077 is the sticky bit plus full access for
  // group and others.
  disk.set_mode_bits("/tmp", 01077);
}

TEST(OpenToOthers, TheWayFromTheRootDecides) {
  using Why = OpenToOthers::Why;
  // The sticky bit protects entries, not the directory itself: root's /tmp/bbs passes below a
  // 01077 /tmp, while /srv/bbs/in with the same bits is kWritable. A name not there yet, /tmp/new,
  // or found only by folding case, /tmp/BBS, has no such protection, so the fault lies with /tmp.
  const Case cases[] = {
      {"root's alone", [](MemoryHost&) {}, "/srv/bbs/in", PlaceUse::kDirectory, std::nullopt, ""},
      {"a directory of another user's", [](MemoryHost& d) { d.set_owner("/srv/bbs/in", 7, 7); },
       "/srv/bbs/in", PlaceUse::kDirectory, Why::kOwner, "/srv/bbs/in"},
      {"a parent of another user's", [](MemoryHost& d) { d.set_owner("/srv", 7, 7); },
       "/srv/bbs/in", PlaceUse::kDirectory, Why::kOwner, "/srv"},
      {"a parent its group may write", [](MemoryHost& d) { d.set_mode_bits("/srv/bbs", 075); },
       "/srv/bbs/in", PlaceUse::kDirectory, Why::kWritable, "/srv/bbs"},
      {"the directory itself sticky and shared",
       [](MemoryHost& d) { d.set_mode_bits("/srv/bbs/in", 01077); }, "/srv/bbs/in",
       PlaceUse::kDirectory, Why::kWritable, "/srv/bbs/in"},
      {"root's below the sticky /tmp", [](MemoryHost&) {}, "/tmp/bbs", PlaceUse::kDirectory,
       std::nullopt, ""},
      {"another user's below the sticky /tmp", [](MemoryHost& d) { d.set_owner("/tmp/bbs", 7, 7); },
       "/tmp/bbs", PlaceUse::kDirectory, Why::kOwner, "/tmp/bbs"},
      {"below /tmp found without regard to case", [](MemoryHost&) {}, "/tmp/BBS",
       PlaceUse::kDirectory, Why::kNotAsSpelled, "/tmp"},
      {"not there yet below /tmp", [](MemoryHost&) {}, "/tmp/new", PlaceUse::kDestination,
       Why::kMadeByOthers, "/tmp"},
      {"a destination not there yet in root's directory", [](MemoryHost&) {}, "/srv/bbs/files/new",
       PlaceUse::kDestination, std::nullopt, ""},
      {"a destination that is a file: its directory decides",
       [](MemoryHost& d) {
         d.add_file("/srv/bbs/files/plain", "");
         // The file's own mode is left alone, so the fault can come only from the directory.
         d.set_mode_bits("/srv/bbs/files", 077);
       },
       "/srv/bbs/files/plain", PlaceUse::kDestination, Why::kWritable, "/srv/bbs/files"},
      {"a file of another user's", [](MemoryHost& d) { d.set_owner("/srv/bbs/jorlu.cfg", 7, 7); },
       "/srv/bbs/jorlu.cfg", PlaceUse::kFile, Why::kOwner, "/srv/bbs/jorlu.cfg"},
      {"a file others may write", [](MemoryHost& d) { d.set_mode_bits("/srv/bbs/jorlu.cfg", 066); },
       "/srv/bbs/jorlu.cfg", PlaceUse::kFile, Why::kWritable, "/srv/bbs/jorlu.cfg"},
      {"a missing file in root's directory", [](MemoryHost&) {}, "/srv/bbs/none.cfg",
       PlaceUse::kFile, std::nullopt, ""},
      {"a name relative to the current directory",
       [](MemoryHost& d) { d.set_owner("/srv/bbs/files/area", 7, 7); }, "files\\area",
       PlaceUse::kDestination, Why::kOwner, "/srv/bbs/files/area"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySystem system("", "/srv/bbs");
    roots_tree(system.disk);
    // Must follow roots_tree, which would set the changed owners back to root.
    c.arrange(system.disk);
    std::optional<OpenToOthers> fault = system.open_to_others(c.dos_name, c.use);
    // Equality here makes both dereferences below valid: once fault holds a value, why does too. A
    // mismatch ends the whole test, leaving later cases unrun.
    ASSERT_EQ(fault.has_value(), c.why.has_value());
    if (!fault) continue;
    EXPECT_EQ(fault->why, *c.why);
    EXPECT_EQ(fault->host_path, c.at);
  }
}

}  // namespace
}  // namespace jorlu::test
