// Remembers that a host directory holds no entry equal case-blind to one
// component, and keeps that knowledge current from the host's notices of
// names made and removed there, so that asking again costs no look-up of
// every spelling. A name made since then (in any spelling) is remembered
// too, so the answer stays the first match in byte order.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "sys/seam/host.h"

namespace jorlu {

class CaseMemory {
 public:
  explicit CaseMemory(Host& host) : host_(host) {}
  CaseMemory(const CaseMemory&) = delete;
  CaseMemory& operator=(const CaseMemory&) = delete;

  // Whether it knows the answer for `component` in `directory`; then `out`
  // holds the first match in byte order, or nothing.
  bool knows_answer(const std::string& directory, std::string_view component,
                    std::optional<std::string>& out);
  // Starts watching `directory` (whose facts are `facts`) for `component`, in
  // place of what it watched, unless the directory is small. Called before
  // the directory is searched, so that nothing made during the search is
  // missed. Whether it watches.
  bool watch(const std::string& directory, const HostStat& facts, std::string_view component);
  // The search after a watch() that watches found nothing: remember that. (A
  // search that found a match is not remembered.)
  void found_none() { known_ = watching_; }
  void forget();

 private:
  void apply_notices();

  Host& host_;
  bool watching_ = false;
  bool known_ = false;
  std::string directory_, component_;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
  std::set<std::string> made_;  // spellings made since, still there
};

}  // namespace jorlu
