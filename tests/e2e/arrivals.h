// What the end-to-end tests of unattended runs share: ticket-and-file pairs
// that arrive in an inbound directory as a mailer stores them, runs started
// in the background and waited for within a bound, and the test's own hold
// on an inbound directory.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace jorlu::test {

// One announced file and its ticket.
struct Pair {
  std::string area_tag;  // 8 characters, so the ticket's line 1 gives it whole
  std::string file_name;
  std::string ticket_name;
  std::string bytes;
};

// `count` pairs spread over `area_tags`, with names and contents of their own
// (`prefix` keeps several batches apart).
std::vector<Pair> make_pairs(const std::string& prefix, int count,
                             const std::vector<std::string>& area_tags);

// The ticket's bytes: Area, Origin, From, File, Desc, Crc, Path lines.
std::string ticket_bytes(const Pair& pair);

// Stores the file, then its ticket, each written under a dot name that no DOS
// search sees and renamed into its final name, as a mailer stores what it
// receives.
void arrive(const std::string& inbound, const Pair& pair);

// A program started in the background with its standard output and error in
// files.
struct Started {
  int pid = -1;
  std::string out_path;
  std::string err_path;
};
Started start_in_background(const std::string& program, const RunOptions& options,
                            const std::string& output_prefix, bool own_group = false);

// Waits for the process to end, at most `seconds`; kills it (SIGKILL) and
// fails the test when it did not end in time. The exit status, or -1 when it
// was killed by a signal.
int wait_for_exit(int pid, int seconds);
// Whether the process (a child of this one) is still running.
bool still_running(int pid);
// Polls `condition` every 10 ms, at most `seconds`; true once it held.
bool wait_until(const std::function<bool()>& condition, int seconds);

// Ends a started process (SIGKILL, by its id) and reaps it when the scope is
// left while it still runs, so that a failed assertion leaves no mailer behind.
class EndsWithScope {
 public:
  explicit EndsWithScope(int pid) : pid_(pid) {}
  ~EndsWithScope();
  EndsWithScope(const EndsWithScope&) = delete;
  EndsWithScope& operator=(const EndsWithScope&) = delete;

 private:
  int pid_;
};

// The test's own hold on a directory's lock, as a run holds it: the lock mark
// made (given to the directory's owner, so that the owner's runs can open it,
// as the owner's own would be) and flocked while the object lives; released
// as a run releases it, the mark removed first.
class DirectoryHold {
 public:
  explicit DirectoryHold(const std::string& directory);
  ~DirectoryHold();
  DirectoryHold(const DirectoryHold&) = delete;
  DirectoryHold& operator=(const DirectoryHold&) = delete;
  void release();

 private:
  std::string mark_;
  int fd_ = -1;
};

// The name of a directory's lock mark and of its waiting place, where no
// mark was set aside.
std::string lock_mark_of(const std::string& directory);
std::string waiting_mark_of(const std::string& directory);

// The process holding a flock on `path` (/proc/locks), 0 for none.
int flock_holder_of(const std::string& path);

// Whether nobody holds the directory's lock.
bool lock_is_free(const std::string& directory);

// The commands of a section of the installed sysop README
// (dist/doc/README.node), one a line, as the section's first block gives them.
std::vector<std::string> guide_commands(const std::string& section);
// Those that set a node up ("Setting up the node") and that take Jorlu out
// again ("Taking Jorlu out").
std::vector<std::string> setup_commands();
std::vector<std::string> removal_commands();

// A file exists and is not empty.
bool file_has_content(const std::string& path);

}  // namespace jorlu::test
