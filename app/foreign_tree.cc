/*
 * Takes the inbound directory first, then the home directory, and words the refusal from the first
 * that user 0 does not own.
 */
#include "app/foreign_tree.h"

#include "app/host_text.h"

namespace jorlu {

std::optional<std::string> foreign_tree_refusal(System& system, const ConfigHeader& header) {
  if (!system.runs_as_root()) return std::nullopt;
  struct Place {
    const char* what;
    // Refers into `header`, which outlives the loop.
    const std::string& name;
  };
  for (const Place& place :
       {Place{"inbound", header.inbound_directory}, Place{"home", header.home_directory}}) {
    FileInfo info;
    // A directory that cannot be looked up is passed over, so a failed look-up never refuses a
    // run.
    if (system.file_info(place.name, info) != dos::kOk || info.owner == 0) continue;
    std::string owner = system.user_name(info.owner);
    return "refused to run as root: the " + std::string(place.what) + " directory " +
           name_and_host_path(system, place.name) + " belongs to " + owner +
           ", and what a run as root leaves there would stop " + owner +
           "'s later runs; run it as its owner: runuser -u " + owner + " -- jorlu";
  }
  return std::nullopt;
}

}  // namespace jorlu
