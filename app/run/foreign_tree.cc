#include "app/run/foreign_tree.h"

#include <cstdio>
#include <vector>

#include "app/account/host_text.h"
#include "app/run/frame.h"
#include "sys/files/channel_numbers.h"
#include "sys/files/channels.h"

namespace jorlu {

namespace {

constexpr std::string_view kConfigName = "jorlu.cfg";

std::string mode_text(std::uint32_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode & 07777u);
  return text;
}

// What lets another user change `fault`, in a few words.
std::string fault_text(System& system, const OpenToOthers& fault) {
  const std::string owner = system.user_name(fault.facts.owner);
  const std::string facts = " (owner " + owner + ", mode " + mode_text(fault.facts.mode) + ")";
  const std::string& path = fault.host_path;
  switch (fault.why) {
    case OpenToOthers::Why::kOwner:
      return path + " belongs to " + owner + " (mode " + mode_text(fault.facts.mode) + ")";
    case OpenToOthers::Why::kWritable:
      return path + facts + " may be written by " +
             ((fault.facts.mode & 0002) != 0 ? std::string("every user")
                                             : "group " + system.group_name(fault.facts.group));
    case OpenToOthers::Why::kNotAsSpelled:
      return path + facts +
             " lets others make names, and the name below it is found there without regard to "
             "case, so a name they make could be found instead";
    case OpenToOthers::Why::kMadeByOthers:
      return path + facts +
             " lets others make names, and the name below it is not there, so another user "
             "could make it";
    case OpenToOthers::Why::kUnresolved:
      return "the symlink " + path + facts + " leads to nothing that can be followed";
  }
  return path;
}

// One place the run uses, as the refusal and the run name it.
struct Place {
  std::string what;  // "the inbound directory", ...
  std::string name;  // its DOS name, as jorlu.cfg or the run spells it
  PlaceUse use;
};

class RootCheck {
 public:
  explicit RootCheck(System& system) : system_(system) {}

  // The refusal for `place`, where another user could change it.
  std::optional<std::string> refusal(const Place& place) {
    note_owner(place.name);
    std::optional<OpenToOthers> fault = system_.open_to_others(place.name, place.use);
    if (!fault) return std::nullopt;
    note_owner(fault->facts.owner);
    const std::string named = place.name == "." ? host_path_of(system_, place.name)
                                                : name_and_host_path(system_, place.name);
    return "refused to run as root: " + place.what + " " + named +
           " is not root's alone: " + fault_text(system_, *fault) +
           "; a run as root uses only what no other user can change; " + run_as(*fault);
  }

 private:
  // Whom to run as: the first other owner the tree shows, else a user of the
  // group that may write the place.
  std::string run_as(const OpenToOthers& fault) {
    if (tree_user_ != 0) {
      const std::string user = system_.user_name(tree_user_);
      if (user != "user " + std::to_string(tree_user_))
        return "run it as " + user + ": runuser -u " + user + " -- jorlu";
      // No login name to give runuser.
      const std::string number = std::to_string(tree_user_);
      return "run it as " + user + ": setpriv --reuid=" + number + " --regid=" + number +
             " --clear-groups jorlu";
    }
    if (fault.why == OpenToOthers::Why::kWritable && (fault.facts.mode & 0002) == 0) {
      const std::string group = system_.group_name(fault.facts.group);
      return "run it as a user of group " + group + ": runuser -u USER -g " + group + " -- jorlu";
    }
    return "run it as the tree's user: runuser -u USER -- jorlu";
  }
  // The user to run as: the first other owner the tree shows.
  void note_owner(std::uint32_t owner) {
    if (tree_user_ == 0) tree_user_ = owner;
  }
  void note_owner(std::string_view name) {
    FileInfo info;
    if (system_.file_info(name, info) == dos::kOk) note_owner(info.owner);
  }

  System& system_;
  std::uint32_t tree_user_ = 0;
};

// The destinations of the area table of jorlu.cfg in the current directory,
// as a lookup reads it (the three header lines, then pairs); what cannot be
// read is met by the run's own lookup.
std::vector<std::string> table_destinations(System& system) {
  std::vector<std::string> destinations;
  Channels channels(system);
  Frame::quietly([&] {
    channels.open_channel(kConfigName, channel::kAreaLookup, Mode::kInput);
    for (int line = 0; line < 3 && !channels.at_end(channel::kAreaLookup); ++line)
      channels.read_line(channel::kAreaLookup);
    while (!channels.at_end(channel::kAreaLookup)) {
      channels.read_line(channel::kAreaLookup);  // the area line
      if (channels.at_end(channel::kAreaLookup)) break;
      destinations.push_back(channels.read_line(channel::kAreaLookup));
    }
  });
  channels.close_all();
  return destinations;
}

std::optional<std::string> check_tree(System& system, ConfigFile& config) {
  RootCheck check(system);
  for (const Place& place :
       {Place{"the launch directory", ".", PlaceUse::kDirectory},
        Place{"the launch directory's", std::string(kConfigName), PlaceUse::kFile}})
    if (auto refused = check.refusal(place)) return refused;
  // Read only once nobody else can change it; kept for the run.
  if (!Frame::quietly([&] { config.load_header(); })) return std::nullopt;
  const ConfigHeader& header = config.header();

  // The run's own course: the inbound from the launch directory, the home
  // from there, the lookup's jorlu.cfg in it, and the destinations from the
  // inbound, where the batch runs.
  if (auto refused =
          check.refusal({"the inbound directory", header.inbound_directory, PlaceUse::kDirectory}))
    return refused;
  if (system.set_current_directory(header.inbound_directory) != dos::kOk) return std::nullopt;
  if (auto refused =
          check.refusal({"the home directory", header.home_directory, PlaceUse::kDirectory}))
    return refused;
  if (system.set_current_directory(header.home_directory) != dos::kOk) return std::nullopt;
  if (auto refused =
          check.refusal({"the home directory's", std::string(kConfigName), PlaceUse::kFile}))
    return refused;
  const std::vector<std::string> destinations = table_destinations(system);
  if (system.set_current_directory(header.inbound_directory) != dos::kOk) return std::nullopt;
  for (const std::string& destination : destinations)
    if (auto refused = check.refusal({"the area destination", destination, PlaceUse::kDestination}))
      return refused;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> root_refusal(System& system, ConfigFile& config) {
  if (!system.runs_as_root()) return std::nullopt;
  // The look ahead takes the run's directories; the run starts where it was.
  const DriveTable started = system.drive_table();
  std::optional<std::string> refused = check_tree(system, config);
  system.set_drive_table(started);
  return refused;
}

std::optional<std::string> root_destination_refusal(System& system, std::string_view destination) {
  if (!system.runs_as_root()) return std::nullopt;
  std::optional<OpenToOthers> fault = system.open_to_others(destination, PlaceUse::kDestination);
  if (!fault) return std::nullopt;
  return "a run as root copies only where root alone can change what it copies into, and " +
         fault_text(system, *fault);
}

}  // namespace jorlu
