// The search of a host directory for the entry that equals a component
// case-blind, with the two devices that spare it: the answer of the mapping
// just before, and the misses the directory's notices keep true (CaseMemory).
// How the directory itself is searched, scan or probe, is case_match's.
#pragma once

#include <string>
#include <string_view>

#include "sys/dos/case_memory.h"
#include "sys/seam/host.h"

namespace jorlu {

class CaseBlindSearch {
 public:
  explicit CaseBlindSearch(Host& host) : host_(host), memory_(host) {}

  // A new mapping begins: the answer kept from a search stays good through
  // the very next mapping only, so that an open that finds nothing followed at
  // once by the creation of the same name (how a file is opened for output)
  // searches the directory once.
  void begin_mapping() { ++mappings_; }

  // The first entry of the host directory `directory` in byte order whose
  // upper-cased name equals the upper-cased component, else `component`. A
  // directory that cannot be read has none.
  std::string first_match(const std::string& directory, std::string_view component);

 private:
  std::string search(const std::string& directory, std::string_view component);

  Host& host_;
  CaseMemory memory_;
  unsigned mappings_ = 0;
  struct Answer {
    unsigned mapping = 0;
    std::string directory, component, result;
  } last_;
};

}  // namespace jorlu
