// System: who besides root may change what a name leads to. A run as root
// that checks a name and later uses it is safe exactly when nobody else can
// change any directory on the way in between: then the name leads to the
// same thing at its use as at its check.
#include <cerrno>
#include <cstddef>

#include "sys/dos/system.h"

namespace jorlu {

namespace {

constexpr std::uint32_t kGroupOrOthersWrite = 0022;
constexpr std::uint32_t kSticky = 01000;
// Symlinks followed on one name before it counts as one that cannot be.
constexpr int kMostSymlinks = 40;

// One component on the way, and whether the host has it as the name spells it.
struct Step {
  std::string name;
  bool as_spelled = true;
};

bool is_root(const HostStat& facts) {
  return facts.owner == 0;
}

// Root's, and nobody else may change its names.
bool root_alone(const HostStat& facts) {
  return is_root(facts) && (facts.mode & kGroupOrOthersWrite) == 0;
}

// Others may make names in it, but the sticky bit keeps them from renaming or
// removing a name that is root's.
bool shared_sticky(const HostStat& facts) {
  return is_root(facts) && (facts.mode & kGroupOrOthersWrite) != 0 && (facts.mode & kSticky) != 0;
}

OpenToOthers at_fault(OpenToOthers::Why why, const std::string& path, const HostStat& facts) {
  return OpenToOthers{why, path, facts};
}

// Why nobody but root may change a directory's names: nothing, or what lets another.
std::optional<OpenToOthers> unless_root_alone(const std::string& path, const HostStat& facts) {
  if (root_alone(facts)) return std::nullopt;
  return at_fault(is_root(facts) ? OpenToOthers::Why::kWritable : OpenToOthers::Why::kOwner, path,
                  facts);
}

// A directory passed through on the way: root's alone, or shared with the
// sticky bit (whose names below are then held to more).
std::optional<OpenToOthers> unless_passable(const std::string& path, const HostStat& facts) {
  if (shared_sticky(facts)) return std::nullopt;
  return unless_root_alone(path, facts);
}

}  // namespace

std::optional<OpenToOthers> System::open_to_others(std::string_view path, PlaceUse use) {
  char drive = 0;
  std::vector<std::string> given;
  std::size_t first_given = 0;
  if (split_dos_name(drives_, path, drive, given, first_given) != dos::kOk) return std::nullopt;
  HostPath mapped;
  if (map(path, mapped) != dos::kOk || mapped.components.size() != given.size())
    return std::nullopt;
  std::vector<Step> steps;
  for (std::string& component : split_host_components(drives_.find(drive)->root))
    steps.push_back(Step{std::move(component), true});
  for (std::size_t c = 0; c < mapped.components.size(); ++c)
    steps.push_back(
        Step{mapped.components[c], c < first_given || mapped.components[c] == given[c]});

  int symlinks = 0;
  std::string here = "/";
  HostResult<HostStat> top = host_.lstat(here);
  if (!top) return std::nullopt;
  HostStat here_facts = *top;
  for (std::size_t i = 0;; ++i) {
    const bool last = i == steps.size();
    if (last) {
      // `here` is the directory the name leads to.
      if (use == PlaceUse::kFile) return std::nullopt;  // a directory: the read fails
      return unless_root_alone(here, here_facts);
    }
    if (auto open_here = unless_passable(here, here_facts)) return open_here;
    const Step& step = steps[i];
    std::string next = host_joined(here, step.name);
    HostResult<HostStat> found = host_.lstat(next);
    if (!found) {
      // Not there: whoever may make names here could make it.
      if (root_alone(here_facts)) return std::nullopt;
      return at_fault(OpenToOthers::Why::kMadeByOthers, here, here_facts);
    }
    if (shared_sticky(here_facts)) {
      if (!is_root(*found)) return at_fault(OpenToOthers::Why::kOwner, next, *found);
      if (!step.as_spelled) return at_fault(OpenToOthers::Why::kNotAsSpelled, here, here_facts);
    }
    if (found->kind == HostKind::kSymlink) {
      // A symlink that only root could have put here, followed to where it
      // leads; the way there is held to the same rule from the root on.
      HostResult<std::string> target = host_.real_path(next);
      if (!target || ++symlinks > kMostSymlinks)
        return at_fault(OpenToOthers::Why::kUnresolved, next, *found);
      std::vector<Step> rest;
      for (std::string& component : split_host_components(*target))
        rest.push_back(Step{std::move(component), true});
      rest.insert(rest.end(), steps.begin() + static_cast<std::ptrdiff_t>(i) + 1, steps.end());
      steps = std::move(rest);
      here = "/";
      here_facts = *top;
      i = static_cast<std::size_t>(-1);
      continue;
    }
    if (found->kind != HostKind::kDirectory) {
      if (i + 1 != steps.size()) return std::nullopt;  // no way on: the run finds nothing
      // The last name: a file to read, or one a copy replaces in `here`.
      if (use == PlaceUse::kFile) return unless_root_alone(next, *found);
      if (use == PlaceUse::kDestination) return unless_root_alone(here, here_facts);
      return std::nullopt;  // no directory: the run cannot work in it
    }
    here = std::move(next);
    here_facts = *found;
  }
}

}  // namespace jorlu
