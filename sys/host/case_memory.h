// Remembers that a host directory holds no entry equal case-blind to one
// component, and keeps that knowledge current from the kernel's notices of
// names made and removed there, so that asking again costs no look-up of
// every spelling. A name made since then (in any spelling) is remembered
// too, so the answer stays the first match in byte order.
#pragma once

#include <sys/types.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace jorlu {

class CaseMemory {
 public:
  CaseMemory() = default;
  ~CaseMemory();
  CaseMemory(const CaseMemory&) = delete;
  CaseMemory& operator=(const CaseMemory&) = delete;

  // Whether it knows the answer for `component` in `directory`; then `out`
  // holds the first match in byte order, or nothing.
  bool knows_answer(const std::string& directory, std::string_view component,
                    std::optional<std::string>& out);
  // Starts watching the directory open as `dir_fd` (path `directory`), for
  // `component`, in place of what it watched, unless the directory is small.
  // Called before the directory is searched, so that nothing made during the
  // search is missed. Whether it watches.
  bool watch(int dir_fd, const std::string& directory, std::string_view component);
  // The search after a watch() that watches found nothing: remember that. (A
  // search that found a match is not remembered.)
  void found_none();
  void forget();

 private:
  void drain();

  int notices_ = -1;  // the inotify instance, opened on first use
  int watch_ = -1;
  bool known_ = false;
  std::string directory_, component_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::set<std::string> made_;  // spellings made since, still there
};

}  // namespace jorlu
