// jorlu --status through the real executable: its one line and state for
// what waits in the inbound and for how long, a held lock, and a jorlu.cfg no
// run gets past; the tree exactly as it was after it, down to the change
// times, and no call in its trace that could change anything.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "tests/e2e/arrivals.h"
#include "tests/e2e/bbs_tree.h"
#include "tests/support/private_mounts.h"
#include "tests/support/syscall_trace.h"

namespace jorlu::test {
namespace {

namespace fs = std::filesystem;

// Every entry below `root`, the root included: kind and mode, owner, size,
// bytes, and modification and change times to the nanosecond (a change time
// moves with every write, rename, link, chmod or time set, and nobody can
// put it back).
std::map<std::string, std::string> snapshot(const std::string& root) {
  // Keyed by path relative to the root, so comparing two snapshots also finds entries that were
  // added, removed or renamed, not just changed ones.
  std::map<std::string, std::string> entries;
  auto add = [&](const fs::path& path) {
    // lstat describes a symbolic link itself, not its target. The access time is left out of the
    // state below, because merely reading a file may move it.
    struct stat info;
    ::lstat(path.c_str(), &info);
    std::string state = std::to_string(info.st_mode) + " " + std::to_string(info.st_uid) + " " +
                        std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) +
                        "." + std::to_string(info.st_mtim.tv_nsec) + " " +
                        std::to_string(info.st_ctim.tv_sec) + "." +
                        std::to_string(info.st_ctim.tv_nsec);
    // Only regular files are read. A directory or link is judged by its stat fields alone, and
    // opening a pipe here could block.
    if (S_ISREG(info.st_mode)) state += " " + read_host_file(path);
    entries[fs::relative(path, root).string()] = state;
  };
  // The iterator below never yields the directory it starts from, so the root is added by hand;
  // its key is ".".
  add(root);
  for (const auto& entry : fs::recursive_directory_iterator(root)) add(entry.path());
  return entries;
}

// Sets a file's modification time `seconds` before now (after it, when
// negative), as a sender's time or an old ticket has it; its change time
// stays now.
void set_age(const std::string& path, long seconds) {
  timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  // A negative `seconds` moves the time ahead: -86400 gives a time one day from now.
  times[0].tv_sec -= seconds;
  // utimensat takes the access time first and the modification time second; both get the same
  // value.
  times[1] = times[0];
  // A failed ASSERT leaves only this function; the calling test runs on with the failure recorded.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Minutes and seconds, as an age: 5 min 20 s stays "5 min" for 40 seconds.
constexpr long minutes(long m, long s = 20) {
  // minutes(75) is 75 * 60 + 20 = 4520 seconds, well past a 60-minute threshold of 3600.
  return m * 60 + s;
}

// Runs the executable with --status first and `args` after it, on the options the tree gives for
// any run, so a test differs from a real run in its arguments alone.
RunResult status(const BbsTree& bbs, std::vector<std::string> args = {}) {
  RunOptions options = bbs.run_options();
  options.args = {"--status"};
  options.args.insert(options.args.end(), args.begin(), args.end());
  return run_program(jorlu_path(), options);
}

// Puts the tree's path in place of each "@". The search resumes where the path was put in, so the
// path itself must hold no "@".
std::string in_tree(std::string line, const BbsTree& bbs) {
  for (std::size_t at = line.find('@'); at != std::string::npos; at = line.find('@', at))
    line.replace(at, 1, bbs.tree().path());
  return line;
}

// The line's text and its performance data, each "label=value;warn;crit;..."
// by its label.
struct Line {
  std::string text;
  std::map<std::string, std::string> data;
};
// Cuts off one final newline, splits at the first " | ", then splits the rest at blanks. Any
// further newline stays in the result, so a comparison of the text or data shows it.
Line split_line(const std::string& out) {
  Line line;
  std::string body = out.ends_with("\n") ? out.substr(0, out.size() - 1) : out;
  std::size_t bar = body.find(" | ");
  line.text = body.substr(0, bar);
  // Without performance data the whole line is text and `data` stays empty; a later data.at() then
  // throws and fails the test.
  if (bar == std::string::npos) return line;
  // The added blank ends the last item as the others are ended, so the loop needs no special case
  // for it.
  std::string data = body.substr(bar + 3) + " ";
  for (std::size_t at = 0, blank; (blank = data.find(' ', at)) != std::string::npos;
       at = blank + 1) {
    std::string item = data.substr(at, blank - at);
    // Split at the first "=": "tickets=2;;;0" is stored as "2;;;0" under "tickets".
    line.data[item.substr(0, item.find('='))] = item.substr(item.find('=') + 1);
  }
  return line;
}

// The performance data of a line without jorlu.cfg faults: the counts, and
// the ages in whole seconds, which must lie within a few seconds after the
// ages the test set (`ticket_age`, `file_age`; 0 for none).
void expect_data(const Line& line, int tickets, long ticket_age, int files, long file_age,
                 bool locked, long warn_minutes = 60, long crit_minutes = 240) {
  // The thresholds come in minutes but are printed in seconds: 60 and 240 give ";3600;14400;0".
  const std::string thresholds =
      ";" + std::to_string(warn_minutes * 60) + ";" + std::to_string(crit_minutes * 60) + ";0";
  EXPECT_EQ(line.data.at("tickets"), std::to_string(tickets) + ";;;0");
  EXPECT_EQ(line.data.at("files_without_ticket"), std::to_string(files) + ";;;0");
  EXPECT_EQ(line.data.at("locked"), std::string(locked ? "1" : "0") + ";;;0;1");
  // Without a lock the age must be exactly zero. With one, its age is left to the caller, which
  // knows when the lock was taken.
  if (!locked) {
    EXPECT_EQ(line.data.at("lock_age"), "0s" + thresholds);
  }
  for (auto [label, age] :
       {std::pair{"oldest_ticket_age", ticket_age}, std::pair{"oldest_file_age", file_age}}) {
    const std::string& value = line.data.at(label);
    // Checked before the number is read, and an ASSERT, so that a malformed value ends the check
    // here.
    ASSERT_TRUE(value.ends_with("s" + thresholds)) << label << "=" << value;
    // stol stops at the first character that is no digit: "320s;3600;14400;0" gives 320.
    long seconds = std::stol(value);
    EXPECT_GE(seconds, age) << label;
    // The 30 seconds allow for a slow machine between setting the age and the program's look at
    // it. They stay below the 40 seconds for which the minutes in the text hold still.
    EXPECT_LE(seconds, age + 30) << label;
  }
}

// A node with one area; the orphan switch off.
void configure(BbsTree& bbs) {
  bbs.tree().mkdir("FILES/AREA");
  // The table names ABCDEFGH alone, so a ticket for any other tag, such as NOTHERE1 below, has no
  // area.
  bbs.configure("N", {{"ABCDEFGH", bbs.area("AREA")}});
}

// One inbound and what --status must say of it. `arrange` runs on a configured tree before the
// first snapshot, so its own changes are not held against the program.
struct WaitingCase {
  const char* what;
  std::function<void(BbsTree&)> arrange;
  std::vector<std::string> args;
  // The exit status, which goes with the word in the line: 0 for OK, 1 for WARNING, 2 for
  // CRITICAL.
  int state;
  const char* text;  // the line before its performance data, "@" the tree
  int tickets;
  // In seconds, and a lower bound: expect_data accepts up to 30 more. It is 0 where the ticket
  // counts as just arrived.
  long ticket_age;
  int files;
  // In minutes. A case that passes --warn or --crit in `args` must repeat the values here, since
  // expect_data checks them in the performance data.
  long warn = 60, crit = 240;
};

// Every case expects a file age of about zero: files are aged by their change time, which set_age
// cannot move back. Older files are left to AgesTheFilesWithoutATicketFromTheirArrival.
TEST(Status, SaysWhatWaitsAndForHowLongAndTouchesNothing) {
  const WaitingCase cases[] = {
      {"an empty inbound",
       [](BbsTree&) {},
       {},
       0,
       "JORLU OK - no ticket waiting; no file without a ticket; not locked; inbound @/BBS/IN",
       0,
       0,
       0},
      {"tickets younger than the warning, a file named in other letters' case, and the files "
       "no ticket names: a long name among them, no dot names, no directories",
       [](BbsTree& bbs) {
         // The ticket says "one.zip" and the disk has ONE.ZIP. Were the match to heed case, the
         // file would count as one without a ticket and the count would be 2, not 1.
         bbs.ticket("A.TIC", "Area ABCDEFGH", "File one.zip");
         bbs.announce("ONE.ZIP");
         set_age(bbs.inbound() + "/A.TIC", minutes(5));
         bbs.ticket("B.TIC", "Area ABCDEFGH", "File TWO.ZIP");
         bbs.announce("TWO.ZIP");
         set_age(bbs.inbound() + "/B.TIC", minutes(2));
         // The one file that counts here: the dot name and the directory made below must be passed
         // over.
         bbs.announce("nodelist_with_a_long_name.zip");
         bbs.announce(".~0.tmp");
         bbs.tree().mkdir("BBS/IN/SUB");
       },
       {},
       0,
       "JORLU OK - 2 tickets waiting, the oldest A.TIC for 5 min; 1 file without a ticket, "
       "nodelist_with_a_long_name.zip for under a minute; not locked; inbound @/BBS/IN",
       2,
       minutes(5),
       1},
      {"a ticket older than the warning",
       [](BbsTree& bbs) {
         bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
         bbs.announce("ONE.ZIP");
         // 4520 seconds lie between the warning at 3600 and the critical age at 14400, hence state
         // 1.
         set_age(bbs.inbound() + "/A.TIC", minutes(75));
       },
       {},
       1,
       "JORLU WARNING - 1 ticket waiting, A.TIC for 75 min (warning: over 60 min); no file "
       "without a ticket; not locked; inbound @/BBS/IN",
       1,
       minutes(75),
       0},
      {"a ticket older than the critical age, and a younger one",
       [](BbsTree& bbs) {
         // Neither ticket's file is there. Both tickets still count as waiting, and the count of
         // files without a ticket stays 0.
         bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
         bbs.ticket("Z.TIC", "Area ABCDEFGH", "File TWO.ZIP");
         set_age(bbs.inbound() + "/A.TIC", minutes(3));
         // The older ticket is the later one by name, so a report that simply took the first name
         // would fail.
         set_age(bbs.inbound() + "/Z.TIC", minutes(300));
       },
       {},
       2,
       "JORLU CRITICAL - 2 tickets waiting, the oldest Z.TIC for 300 min (critical: over 240 "
       "min); no file without a ticket; not locked; inbound @/BBS/IN",
       2,
       minutes(300),
       0},
      {"thresholds of the command line: over the warning",
       [](BbsTree& bbs) {
         bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
         // 15 minutes would be OK by the default thresholds; only the given 10 and 20 make it a
         // warning. The arguments use both spellings, "--warn 10" and "--crit=20".
         set_age(bbs.inbound() + "/A.TIC", minutes(15));
       },
       {"--warn", "10", "--crit=20"},
       1,
       "JORLU WARNING - 1 ticket waiting, A.TIC for 15 min (warning: over 10 min); no file "
       "without a ticket; not locked; inbound @/BBS/IN",
       1,
       minutes(15),
       0,
       10,
       20},
      {"thresholds of the command line: over the critical age",
       [](BbsTree& bbs) {
         bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
         // Past both thresholds, and the critical one must win. The options come in the other
         // order here, which must make no difference.
         set_age(bbs.inbound() + "/A.TIC", minutes(25));
       },
       {"--crit", "20", "--warn", "10"},
       2,
       "JORLU CRITICAL - 1 ticket waiting, A.TIC for 25 min (critical: over 20 min); no file "
       "without a ticket; not locked; inbound @/BBS/IN",
       1,
       minutes(25),
       0,
       10,
       20},
      // An announced file keeps its sender's time, and so may a ticket,
      // whose sender's clock may run ahead: both came just now.
      {"a file of its sender's time years ago, a ticket of a time still to come",
       [](BbsTree& bbs) {
         bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
         // A day ahead of the clock: the age must come out as 0, not as a negative number.
         set_age(bbs.inbound() + "/A.TIC", -86400);
         // Only the modification time goes back three years. The change time is that of this call,
         // and the file's age follows it.
         set_age(bbs.announce("OLD.ZIP"), 3L * 365 * 86400);
       },
       {},
       0,
       "JORLU OK - 1 ticket waiting, A.TIC for under a minute; 1 file without a ticket, OLD.ZIP "
       "for under a minute; not locked; inbound @/BBS/IN",
       1,
       0,
       1},
      {"a ticket no run takes (no 8.3 name), which no other names either",
       [](BbsTree& bbs) {
         // Ten characters before the dot, where an 8.3 name has at most eight. It is therefore
         // counted as a file, and aged as one: the 100 minutes set below move only its
         // modification time, so it shows as under a minute.
         bbs.ticket("LONGTICKET.TIC", "Area ABCDEFGH", "File ONE.ZIP");
         set_age(bbs.inbound() + "/LONGTICKET.TIC", minutes(100));
       },
       {},
       0,
       "JORLU OK - no ticket waiting; 1 file without a ticket, LONGTICKET.TIC for under a "
       "minute; not locked; inbound @/BBS/IN",
       0,
       0,
       1},
  };
  for (const WaitingCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new tree for each case, so no file or lock of one case reaches the next.
    BbsTree bbs;
    configure(bbs);
    c.arrange(bbs);
    // Taken after the last change the test makes and just before the run, so that any difference
    // found afterwards comes from the run.
    auto before = snapshot(bbs.tree().path());
    RunResult r = status(bbs, c.args);
    EXPECT_EQ(r.exit_status, c.state) << r.out;
    EXPECT_EQ(r.err, "");
    // One newline in all: a monitor reads a single line, and split_line takes off only the last
    // one.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    Line line = split_line(r.out);
    EXPECT_EQ(line.text, in_tree(c.text, bbs));
    expect_data(line, c.tickets, c.ticket_age, c.files, 0, false, c.warn, c.crit);
    EXPECT_EQ(snapshot(bbs.tree().path()), before);
  }
}

// A name's control bytes and its "|", which would end the line's text, are
// shown as \xNN.
TEST(Status, ANameCannotBreakTheLine) {
  BbsTree bbs;
  configure(bbs);
  // The "[" ends the hex escape, so the name holds a bar, one escape byte and then "[2J". Only the
  // first two are shown as \xNN; the rest is printable and stays.
  bbs.announce("a|b\x1b[2J");
  RunResult r = status(bbs);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(split_line(r.out).text,
            in_tree("JORLU OK - no ticket waiting; 1 file without a ticket, a\\x7cb\\x1b[2J for "
                    "under a minute; not locked; inbound @/BBS/IN",
                    bbs));
}

// A run that holds the lock, as the tests hold it: named by its process,
// with how long it has held it (from its mark's time, which the holder sets
// when it takes it), judged against the thresholds as a ticket's age is.
TEST(Status, NamesTheProcessThatHoldsTheLockAndSinceWhen) {
  struct Case {
    long ticket_age, lock_age;
    // The worse of the two ages decides: in the last case the ticket alone would give 1, but the
    // lock's 300 minutes make it 2.
    int state;
    const char* text;  // "@" the tree, "PID" the holder
  };
  const Case cases[] = {
      {minutes(1), minutes(2), 0,
       "JORLU OK - 1 ticket waiting, A.TIC for 1 min; no file without a ticket; locked by "
       "process PID for 2 min; inbound @/BBS/IN"},
      {minutes(1), minutes(90), 1,
       "JORLU WARNING - 1 ticket waiting, A.TIC for 1 min; no file without a ticket; locked by "
       "process PID for 90 min (warning: over 60 min); inbound @/BBS/IN"},
      {minutes(90), minutes(300), 2,
       "JORLU CRITICAL - 1 ticket waiting, A.TIC for 90 min (warning: over 60 min); no file "
       "without a ticket; locked by process PID for 300 min (critical: over 240 min); inbound "
       "@/BBS/IN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    BbsTree bbs;
    configure(bbs);
    bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
    bbs.announce("ONE.ZIP");
    set_age(bbs.inbound() + "/A.TIC", c.ticket_age);
    // Taken by this test's own process, which is why the line must name getpid().
    DirectoryHold hold(bbs.inbound());
    // Only after the hold, since taking it sets the mark's time to now and would undo an age set
    // earlier.
    set_age(lock_mark_of(bbs.inbound()), c.lock_age);
    auto before = snapshot(bbs.tree().path());
    RunResult r = status(bbs);
    EXPECT_EQ(r.exit_status, c.state) << r.out;
    Line line = split_line(r.out);
    std::string text = in_tree(c.text, bbs);
    // The tree's path stands at the end of the text, after "PID", so the first match is the
    // placeholder even if the path holds the same letters.
    text.replace(text.find("PID"), 3, std::to_string(::getpid()));
    EXPECT_EQ(line.text, text);
    expect_data(line, 1, c.ticket_age, 0, 0, true);
    const std::string& lock_age = line.data.at("lock_age");
    // The default thresholds of 60 and 240 minutes in seconds. expect_data leaves the lock's age
    // out when `locked` is true, so it is checked here.
    EXPECT_TRUE(lock_age.ends_with("s;3600;14400;0")) << lock_age;
    EXPECT_GE(std::stol(lock_age), c.lock_age);
    EXPECT_LE(std::stol(lock_age), c.lock_age + 30);
    EXPECT_EQ(snapshot(bbs.tree().path()), before);
    // Released only after the snapshots are compared, because letting go of the lock may change
    // the tree. The same tree must then read as not locked.
    hold.release();
    EXPECT_NE(status(bbs).out.find("; not locked; "), std::string::npos);
  }
}

struct FaultCase {
  const char* what;
  std::function<void(BbsTree&)> arrange;
  // Compared byte for byte, final newline and performance data included, without split_line.
  std::string line;  // the whole line, "@" the tree
};

// Each is CRITICAL: a real run on the tree then ends in the trap.
TEST(Status, ABrokenJorluCfgIsCritical) {
  // Follows the fault when the inbound is known and there, so that it can still be counted. The
  // faults of the header or the inbound end the line at once, without counts.
  const std::string counts =
      "; no ticket waiting; no file without a ticket; not locked; inbound @/BBS/IN | tickets=0;;;0 "
      "oldest_ticket_age=0s;3600;14400;0 files_without_ticket=0;;;0 "
      "oldest_file_age=0s;3600;14400;0 locked=0;;;0;1 lock_age=0s;3600;14400;0\n";
  const std::string one_ticket =
      "; 1 ticket waiting, A.TIC for under a minute; no file without a ticket; not locked; "
      "inbound @/BBS/IN | tickets=1;;;0 oldest_ticket_age=0s;3600;14400;0 "
      "files_without_ticket=0;;;0 oldest_file_age=0s;3600;14400;0 locked=0;;;0;1 "
      "lock_age=0s;3600;14400;0\n";
  // A ticket whose tag the table does not name, with its file.
  auto with_ticket = [](BbsTree& bbs) {
    // The faults of the area table and of the home directory strike only when a ticket is handled,
    // so without this one the real run at the end of the test would not reach the trap.
    bbs.ticket("A.TIC", "Area NOTHERE1", "File ONE.ZIP");
    bbs.announce("ONE.ZIP");
  };
  const FaultCase cases[] = {
      {"no jorlu.cfg", [](BbsTree& bbs) { fs::remove(bbs.tree().at("BBS/jorlu.cfg")); },
       "JORLU CRITICAL - no jorlu.cfg in @/BBS\n"},
      {"two lines",
       [](BbsTree& bbs) {
         bbs.write_config({bbs.home(), bbs.inbound()});
       },
       "JORLU CRITICAL - jorlu.cfg in @/BBS has fewer than the 3 lines of its header\n"},
      {"lines that end in LF alone",
       [](BbsTree& bbs) {
         // All three header lines are there, but with LF alone they do not count as three; the
         // report must add that reason to the plain "fewer than the 3 lines".
         bbs.tree().write("BBS/jorlu.cfg", bbs.home() + "\n" + bbs.inbound() + "\nN\n");
       },
       "JORLU CRITICAL - jorlu.cfg in @/BBS has fewer than the 3 lines of its header (its lines "
       "end in LF alone, and only CR or CR LF ends a line)\n"},
      {"an inbound that does not exist",
       [](BbsTree& bbs) {
         // Without an inbound there is nothing to count, so the expected line has no performance
         // data.
         bbs.write_config({bbs.home(), bbs.home() + "/INBOUND", "N"});
       },
       "JORLU CRITICAL - the inbound directory \"@/BBS/INBOUND\" (line 2 of jorlu.cfg) does not "
       "exist\n"},
      {"a home directory that does not exist",
       [](BbsTree& bbs) {
         bbs.write_config({bbs.home() + "/GONE", bbs.inbound(), "N", "ABCDEFGH", bbs.area("AREA")});
       },
       "JORLU CRITICAL - the home directory \"@/BBS/GONE\" (line 1 of jorlu.cfg), where every run "
       "ends, does not exist" +
           counts},
      {"an area line without its directory",
       [&](BbsTree& bbs) {
         // One whole pair, then an area line with nothing after it: the table ends within a pair.
         bbs.write_config({bbs.home(), bbs.inbound(), "N", "ABCDEFGH", bbs.area("AREA"), "LONELY"});
         with_ticket(bbs);
       },
       "JORLU CRITICAL - the area table of jorlu.cfg in @/BBS is empty or ends within a pair of "
       "area line and directory: every ticket whose tag it does not name ends the run" +
           one_ticket},
      {"no area table",
       [&](BbsTree& bbs) {
         bbs.write_config({bbs.home(), bbs.inbound(), "N"});
         with_ticket(bbs);
       },
       "JORLU CRITICAL - the area table of jorlu.cfg in @/BBS is empty or ends within a pair of "
       "area line and directory: every ticket whose tag it does not name ends the run" +
           one_ticket},
      {"a home directory without jorlu.cfg",
       [&](BbsTree& bbs) {
         // The directory exists but has no jorlu.cfg of its own; the one in BBS, which --status
         // reads, points to it. That file has no area table either, yet the expected line names
         // only the fault of the home directory.
         bbs.tree().mkdir("HOME");
         bbs.write_config({bbs.tree().at("HOME"), bbs.inbound(), "N"});
         with_ticket(bbs);
       },
       "JORLU CRITICAL - no jorlu.cfg in the home directory @/HOME: every ticket ends the run" +
           one_ticket},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    BbsTree bbs;
    // Starts from a working tree, so each `arrange` brings in just its own fault.
    configure(bbs);
    c.arrange(bbs);
    auto before = snapshot(bbs.tree().path());
    RunResult r = status(bbs);
    EXPECT_EQ(r.exit_status, 2) << r.out;
    EXPECT_EQ(r.out, in_tree(c.line, bbs));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(snapshot(bbs.tree().path()), before);
    // The real run comes last, as it may change the tree. It shows that CRITICAL is no false
    // alarm: the same tree ends it with status 1 and the trap's bytes.
    RunResult run = bbs.run();
    EXPECT_EQ(run.exit_status, 1) << run.err;
    EXPECT_TRUE(run.out.ends_with(kTrapBytes)) << run.out;
  }
}

// A jorlu.cfg it cannot read: it cannot tell, whatever the reason.
TEST(Status, AJorluCfgItCannotReadIsUnknown) {
  for (const char* error : {"EACCES", "EIO"}) {
    SCOPED_TRACE(error);
    BbsTree bbs;
    configure(bbs);
    auto before = snapshot(bbs.tree().path());
    // The opening of jorlu.cfg fails, as the host gave it, and nothing else.
    RunOptions options = bbs.run_options();
    // The leak check of AddressSanitizer does not work under ptrace, which strace uses, so it is
    // turned off. The setting goes after those already in the environment, and getenv may return
    // null, hence the test.
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":detect_leaks=0";
    // -P limits the tracing, and with it the injected error, to calls on this jorlu.cfg, so
    // libraries still load. The trace goes to /dev/null to keep it out of r.err. An injected error
    // also works for root, whom file permissions would not stop.
    options.args = {"-qq",
                    "-o",
                    "/dev/null",
                    "-P",
                    bbs.tree().at("BBS/jorlu.cfg"),
                    "-e",
                    "trace=openat,open",
                    "-e",
                    std::string("inject=openat,open:error=") + error,
                    jorlu_path(),
                    "--status"};
    RunResult r = run_program("/usr/bin/strace", options);
    // strace ends with the status of the program it ran, so this 3 is jorlu's own, for UNKNOWN.
    EXPECT_EQ(r.exit_status, 3) << r.out << r.err;
    EXPECT_EQ(r.out, in_tree(std::string("JORLU UNKNOWN - cannot read jorlu.cfg in @/BBS: ") +
                                 (std::string(error) == "EACCES" ? "Permission denied"
                                                                 : "Input/output error") +
                                 "\n",
                             bbs));
    EXPECT_EQ(snapshot(bbs.tree().path()), before);
  }
}

// Whether a call of the trace could change a file, a directory, a lock, the
// clock or start a program, and why.
std::string changing(const SystemCall& call, const std::set<std::string>& pipe_ends,
                     bool first_exec) {
  static const std::set<std::string> kChanging = {
      "unlink",          "unlinkat",      "rename",
      "renameat",        "renameat2",     "link",
      "linkat",          "symlink",       "symlinkat",
      "mkdir",           "mkdirat",       "rmdir",
      "mknod",           "mknodat",       "chmod",
      "fchmod",          "fchmodat",      "chown",
      "fchown",          "fchownat",      "lchown",
      "utime",           "utimes",        "utimensat",
      "futimesat",       "truncate",      "ftruncate",
      "fallocate",       "flock",         "setxattr",
      "fsetxattr",       "lsetxattr",     "removexattr",
      "fremovexattr",    "clock_settime", "settimeofday",
      "adjtimex",        "clock_adjtime", "bind",
      "connect",         "fork",          "vfork",
      "clone",           "clone3",        "fsync",
      "fdatasync",       "syncfs",        "sync",
      "copy_file_range", "sendfile",      "mount",
      "umount2"};
  // Judged by name alone, whether or not the call succeeded: even a failed attempt to change
  // something is reported.
  if (kChanging.count(call.name)) return "a changing call";
  // The first execve is the one that starts jorlu itself.
  if (call.name == "execve" && !first_exec) return "a program started";
  if ((call.name == "openat" || call.name == "open") && !call.failed) {
    // The flags are the third argument of openat, after the directory and the path, but the second
    // of open.
    const std::string& flags = call.args.at(call.name == "openat" ? 2 : 1);
    for (const char* flag : {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_TMPFILE", "O_APPEND"})
      if (has_flag(flags, flag)) return std::string("opened with ") + flag;
  }
  // Only the commands that set a lock count. F_GETLK, which merely asks who holds one, is allowed.
  if (call.name == "fcntl" &&
      (has_flag(call.args.at(1), "F_SETLK") || has_flag(call.args.at(1), "F_SETLKW") ||
       has_flag(call.args.at(1), "F_OFD_SETLK") || has_flag(call.args.at(1), "F_OFD_SETLKW")))
    return "a lock";
  // The first argument is the descriptor. Standard error is not exempt: a write to "2" is reported
  // too.
  if ((call.name == "write" || call.name == "pwrite64" || call.name == "writev") &&
      call.args.at(0) != "1" && !pipe_ends.count(call.args.at(0)))
    return "a write but to standard output";
  // Empty means that the call changes nothing; the test compares against "".
  return {};
}

TEST(Status, ItsTraceHoldsNoCallThatChangesAnything) {
  BbsTree bbs;
  configure(bbs);
  bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
  bbs.announce("ONE.ZIP");
  // This ticket has neither an area nor its file, yet it waits like any other, and at 90 minutes
  // it alone makes the state a warning.
  bbs.ticket("B.TIC", "Area NOTHERE1", "File LATE.ZIP");
  set_age(bbs.inbound() + "/B.TIC", minutes(90));
  bbs.announce("STRAY.ZIP");
  // Held so that the trace also covers the program's look at a lock and its holder. This process's
  // own calls are not part of that trace.
  DirectoryHold hold(bbs.inbound());
  auto before = snapshot(bbs.tree().path());
  RunOptions options = bbs.run_options();
  options.args = {"--status"};
  RunResult run;
  std::string text;
  std::vector<SystemCall> calls = trace_program(jorlu_path(), options, run, &text);
  EXPECT_EQ(run.exit_status, 1) << run.out;
  EXPECT_NE(run.out.find("2 tickets waiting, the oldest B.TIC for 90 min"), std::string::npos)
      << run.out;
  EXPECT_EQ(snapshot(bbs.tree().path()), before);
  // An empty trace would pass the loop below without checking anything.
  ASSERT_FALSE(calls.empty());
  // The pipes the sanitizer's runtime writes to itself, to probe memory.
  std::set<std::string> pipe_ends;
  bool first_exec = true;
  std::size_t reads_of_the_tree = 0;
  for (const SystemCall& call : calls) {
    // The trace shows the two descriptors as a list: "[3, 4]" becomes " 3  4 " and yields "3" and
    // "4". The calls are taken in order, so a pipe is known before the first write to it.
    if (call.name == "pipe2" && !call.failed) {
      std::string fds = call.args.at(0);
      for (char& c : fds)
        if (c == '[' || c == ']' || c == ',') c = ' ';
      std::istringstream in(fds);
      for (std::string fd; in >> fd;) pipe_ends.insert(fd);
    }
    std::string why = changing(call, pipe_ends, first_exec);
    EXPECT_EQ(why, "") << readable_call(call.line);
    // Cleared only after the check, so the first execve passes and any later one is reported.
    if (call.name == "execve") first_exec = false;
    if (call.name == "openat" && !call.failed) {
      try {
        // Counts opens whose path begins with the tree's. An argument that cannot be read as a
        // string throws and is simply not counted.
        if (string_argument(call.args.at(1)).starts_with(bbs.tree().path())) ++reads_of_the_tree;
      } catch (const std::exception&) {
      }
    }
  }
  // It did look: jorlu.cfg twice, the tickets, the inbound.
  EXPECT_GE(reads_of_the_tree, 4u);
}

// Files no ticket names, aged by their change time, which only a file system
// that reports the modification time in its place lets a test set: bindfs
// with --ctime-from-mtime, in a private mount namespace.
TEST(Status, AgesTheFilesWithoutATicketFromTheirArrival) {
  struct Case {
    const char* what;
    long file_age;
    int state;
    // The middle of the line's text, between the ticket's part and "not locked".
    const char* part;
  };
  const Case cases[] = {
      {"younger than the warning", minutes(5), 0, "1 file without a ticket, STRAY.ZIP for 5 min; "},
      {"older than the warning", minutes(15), 1,
       "1 file without a ticket, STRAY.ZIP for 15 min (warning: over 10 min); "},
      {"older than the critical age", minutes(25), 2,
       "1 file without a ticket, STRAY.ZIP for 25 min (critical: over 20 min); "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BbsTree bbs;
    configure(bbs);
    // The directory that bindfs shows as BBS/IN, so files are put here and not in the inbound,
    // which the mount covers.
    bbs.tree().mkdir("DISK");
    bbs.tree().write("DISK/A.TIC", crlf_lines({"Area ABCDEFGH", "Origin 2:292/854",
                                               "From 2:292/854", "File ONE.ZIP"}));
    bbs.tree().write("DISK/ONE.ZIP", "announced");
    bbs.tree().write("DISK/STRAY.ZIP", "no ticket names it");
    // The announced file is older still, but its ticket names it.
    set_age(bbs.tree().at("DISK/ONE.ZIP"), minutes(40));
    // Through the mount this modification time is reported as the change time, and so becomes the
    // file's age: minutes(15) is 920 seconds, between the thresholds of 600 and 1200.
    set_age(bbs.tree().at("DISK/STRAY.ZIP"), c.file_age);
    RunOptions options = bbs.run_options();
    // The paths reach the script as variables, which it quotes, so they need no quoting here.
    options.env["T"] = bbs.tree().path();
    options.env["JORLU"] = jorlu_path();
    // Exit 99 stands for a missing or failed bindfs. The state and the line go to files in the
    // tree, outside the mount, since the script's own exit status only tells whether it ran
    // through. The trap leaves the mount before taking it down.
    RunResult r = run_in_private_mounts(
        "command -v bindfs >/dev/null && bindfs --ctime-from-mtime \"$T/DISK\" \"$T/BBS/IN\" || "
        "exit 99\n"
        "trap 'cd /; umount -l \"$T/BBS/IN\"' EXIT\n"
        "cd \"$T/BBS\" && \"$JORLU\" --status --warn 10 --crit 20 > \"$T/out\"\n"
        "echo $? > \"$T/state\"\n",
        options);
    // Must come before the exit status is checked, or a host without FUSE mounts would fail the
    // test instead of skipping it.
    if (skipped_for_mounts(r)) GTEST_SKIP() << "no FUSE mount (bindfs) here: " << r.err;
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(bbs.tree().read("state"), std::to_string(c.state) + "\n");
    Line line = split_line(bbs.tree().read("out"));
    EXPECT_NE(line.text.find(std::string("1 ticket waiting, A.TIC for under a minute; ") + c.part +
                             "not locked"),
              std::string::npos)
        << line.text;
    // The upper bound also proves that ONE.ZIP is not counted: at 40 minutes it would give at
    // least 2420 seconds, beyond the 1550 allowed even in the last case.
    long seconds = std::stol(line.data.at("oldest_file_age"));
    EXPECT_GE(seconds, c.file_age);
    EXPECT_LE(seconds, c.file_age + 30);
  }
}

}  // namespace
}  // namespace jorlu::test
