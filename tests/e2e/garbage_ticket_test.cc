// Tickets of random bytes among real ones, from a fixed seed, through the real
// jorlu: every run ends in the trap or in its closing lines (exit status 0, or
// 3 with tickets left waiting), never in a crash or a sanitizer report, and
// changes nothing but the inbound directory and the areas.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/bbs_tree.h"

namespace jorlu::test {
namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 40;
constexpr std::uint32_t kSeed = 0x4A6F726C;

const std::vector<std::string> kAreaTags = {"NODEDIFF", "FIDONEWS"};
const std::vector<std::string> kAreas = {"NODELIST", "NEWS"};

// Every file and directory below `root`: relative path to its bytes (a mark
// for a directory) and its modification time, which a copy keeps.
using Listing = std::map<std::string, std::string>;

Listing list_tree(const std::string& root) {
  Listing listing;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    std::string relative = fs::relative(entry.path(), root).string();
    std::string what = entry.is_directory() ? "<directory>" : read_host_file(entry.path());
    listing[relative] =
        what + "@" + std::to_string(entry.last_write_time().time_since_epoch().count());
  }
  return listing;
}

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Garbage of several shapes, so that some of it gets past the reading of the
// four lines and reaches the lookup, the orphan deletion and the move batch.
class Garbage {
 public:
  explicit Garbage(std::uint32_t seed) : random_(seed) {}

  std::size_t below(std::size_t n) { return random_() % n; }

  std::string bytes(std::size_t n) {
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(random_());
    return out;
  }

  // A name the disposition takes: no byte below 0x21 and none of the refused
  // ones; high bytes, '%' and a trailing blank are fine.
  std::string plain_name() {
    static const std::string kAllowed = "ABCXYZabcxyz0189%!#$&'()-@^_`{}~.";
    std::string name(1, 'N');
    for (std::size_t n = below(14); n > 0; --n) {
      name +=
          below(3) == 0 ? static_cast<char>(0x80 + below(0x80)) : kAllowed[below(kAllowed.size())];
    }
    if (below(4) == 0) name += ' ';
    return name;
  }

  struct Ticket {
    std::string bytes;
    std::string announced;  // a plain name the ticket announces, or empty
  };

  Ticket ticket() {
    Ticket t;
    switch (below(5)) {
      case 0:  // bytes and nothing else
        t.bytes = bytes(below(700));
        break;
      case 1:  // lines of bytes, with any line end or none
        for (std::size_t n = 1 + below(7); n > 0; --n) t.bytes += bytes(below(40)) + line_end();
        break;
      case 2:  // a real area, or an orphan's, and garbage around a plain name
      case 3:
        t.announced = plain_name();
        t.bytes = "Area " + (below(2) ? kAreaTags[below(kAreaTags.size())] : bytes(8)) + "\r\n" +
                  bytes(below(30)) + "\r\n" + bytes(below(30)) + "\r\n" + "File " + t.announced +
                  "\r\n" + bytes(below(200));
        break;
      default:  // a first line beyond the longest text
        t.bytes = std::string(32760 + below(20), 'x') + "\r\n" + bytes(below(100));
        break;
    }
    return t;
  }

 private:
  std::string line_end() {
    static const char* const kEnds[] = {"\r\n", "\r", "\n", "", "\x1A", "\0\r\n"};
    std::size_t i = below(6);
    return i == 5 ? std::string("\0\r\n", 3) : kEnds[i];
  }

  std::mt19937 random_;
};

bool is_sanitizer_report(const std::string& err) {
  return err.find("Sanitizer") != std::string::npos ||
         err.find("runtime error:") != std::string::npos;
}

TEST(GarbageTickets, EndInTheTrapOrACleanRunAndTouchNothingElse) {
  for (int round = 0; round < kRounds; ++round) {
    const std::uint32_t seed = kSeed + static_cast<std::uint32_t>(round);
    SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(seed));
    Garbage garbage(seed);

    BbsTree bbs;
    for (const std::string& area : kAreas) bbs.tree().mkdir("FILES/" + area);
    bbs.configure(garbage.below(2) ? "Y" : "N",
                  {{kAreaTags[0], bbs.area(kAreas[0])}, {kAreaTags[1], bbs.area(kAreas[1])}});

    // A few tickets in random order of their names, one to three of them garbage.
    const std::size_t count = 2 + garbage.below(4);
    std::size_t garbage_count = 1 + garbage.below(std::min<std::size_t>(3, count));
    struct Normal {
      std::string ticket, file, area;
    };
    std::vector<Normal> normals;
    for (std::size_t i = 0; i < count; ++i) {
      const std::string name =
          "T" + std::to_string(garbage.below(90) + 10) + std::to_string(i) + ".TIC";
      if (garbage_count > 0 && garbage.below(count - i) < garbage_count) {
        --garbage_count;
        Garbage::Ticket t = garbage.ticket();
        bbs.tree().write("BBS/IN/" + name, t.bytes);
        if (!t.announced.empty() && garbage.below(2)) bbs.announce(t.announced);
        continue;
      }
      const std::size_t area = garbage.below(kAreas.size());
      Normal normal{name, "N" + std::to_string(round) + "X" + std::to_string(i) + ".ZIP",
                    kAreas[area]};
      bbs.ticket(name, "Area " + kAreaTags[area], "File " + normal.file);
      bbs.announce(normal.file, garbage.bytes(1 + garbage.below(3000)));
      normals.push_back(normal);
    }

    const Listing before = list_tree(bbs.tree().path());
    RunResult r = bbs.run();
    const Listing after = list_tree(bbs.tree().path());

    EXPECT_EQ(r.signal, 0);
    EXPECT_FALSE(is_sanitizer_report(r.err)) << r.err;
    const bool completed = ends_with(r.out, closing_bytes());
    // A completed run that left a ticket waiting says so on standard error
    // and in its exit status.
    const bool waiting = r.err.find("jorlu: waiting: ") != std::string::npos ||
                         r.err.find("jorlu: not delivered: ") != std::string::npos;
    EXPECT_EQ(r.exit_status, !completed ? 1 : waiting ? 3 : 0) << r.err;
    EXPECT_TRUE(completed || ends_with(r.out, kTrapBytes)) << r.out;
    EXPECT_TRUE(starts_with(mask_clock(r.out), banner_bytes()));

    // What was there is unchanged, or gone from the inbound directory; only the
    // inbound directory and the areas have their entries changed.
    const std::set<std::string> changing = {"BBS/IN", "FILES/NODELIST", "FILES/NEWS"};
    std::set<std::string> inbound_bytes;
    for (const auto& [path, bytes] : before) {
      const bool inbound = starts_with(path, "BBS/IN/");
      if (inbound) inbound_bytes.insert(bytes);
      if (changing.count(path)) continue;
      auto now = after.find(path);
      if (now == after.end()) {
        EXPECT_TRUE(inbound) << path << " is gone";
      } else {
        EXPECT_EQ(now->second, bytes) << path << " changed";
      }
    }
    // What is new: the list file and the move batch in the inbound directory,
    // and whole copies of inbound files in the areas.
    for (const auto& [path, bytes] : after) {
      if (before.count(path)) continue;
      if (path == "BBS/IN/jotemp" || path == "BBS/IN/jotemp.bat") continue;
      const bool in_area = starts_with(path, "FILES/NODELIST/") || starts_with(path, "FILES/NEWS/");
      EXPECT_TRUE(in_area) << path << " is new";
      EXPECT_FALSE(fs::path(path).filename().string().front() == '.') << path << " is left over";
      EXPECT_TRUE(inbound_bytes.count(bytes)) << path << " is not a copy of an inbound file";
    }

    // The real tickets: handled, or not reached.
    for (const Normal& n : normals) {
      const bool handled = !after.count("BBS/IN/" + n.ticket);
      EXPECT_TRUE(handled || !completed) << n.ticket;
      const std::string moved = "FILES/" + n.area + "/" + n.file;
      if (handled) {
        EXPECT_FALSE(after.count("BBS/IN/" + n.file)) << n.file;
        ASSERT_TRUE(after.count(moved)) << moved;
        EXPECT_EQ(after.at(moved), before.at("BBS/IN/" + n.file)) << moved;
      } else {
        EXPECT_TRUE(after.count("BBS/IN/" + n.file)) << n.file;
        EXPECT_FALSE(after.count(moved)) << moved;
      }
    }
    EXPECT_FALSE(completed && after.count("BBS/IN/jotemp"));
  }
}

}  // namespace
}  // namespace jorlu::test
