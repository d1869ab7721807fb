/*
 * Finds the entry matching a name case-blind by asking the cheapest source first: the last answer,
 * then the remembered miss, then the directory itself.
 */
#include "sys/dos/case_blind_search.h"

#include <optional>

#include "sys/dos/case_match.h"

namespace jorlu {

std::string CaseBlindSearch::first_match(const std::string& directory, std::string_view component) {
  // An answer found in mapping 4 serves mapping 5 only; reuse leaves its number unchanged, so
  // mapping 6 calls search() again.
  if (last_.mapping + 1 == mappings_ && last_.directory == directory &&
      last_.component == component)
    return last_.result;
  last_.mapping = mappings_;
  last_.directory = directory;
  last_.component = component;
  last_.result = search(directory, component);
  return last_.result;
}

std::string CaseBlindSearch::search(const std::string& directory, std::string_view component) {
  std::optional<std::string> match;
  if (memory_.knows_answer(directory, component, match))
    return match ? *match : std::string(component);
  HostResult<HostStat> facts = host_.stat(directory);
  if (!facts || facts->kind != HostKind::kDirectory) return std::string(component);
  bool watched = memory_.watch(directory, *facts, component);
  match = first_case_match(host_, directory, *facts, component);
  // When watch() declines, memory_ may still hold an earlier miss, so it is left alone.
  if (watched && match) memory_.forget();
  if (watched && !match) memory_.found_none();
  return match ? *match : std::string(component);
}

}  // namespace jorlu
