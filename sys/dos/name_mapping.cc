#include "sys/dos/name_mapping.h"

#include <algorithm>

#include "sys/dos/dos_path_rules.h"
#include "sys/text.h"

namespace jorlu {

namespace {

bool has_letter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), is_letter);
}

}  // namespace

std::string NameMapper::component(const std::string& directory, std::string_view component) {
  std::string exact = directory;
  append_host_component(exact, component);
  if (entry_exists(exact)) return std::string(component);
  return not_as_spelled(directory, component);
}

std::string NameMapper::not_as_spelled(const std::string& directory, std::string_view component) {
  // Without a letter the upper-cased names equal only when the names do.
  if (!has_letter(component)) return std::string(component);
  return search_.first_match(directory, component);
}

DosError split_dos_name(const DriveTable& table, std::string_view name, char& drive,
                        std::vector<std::string>& components, std::size_t& first_given) {
  drive = table.current;
  if (has_drive_prefix(name)) {
    drive = upper_byte(name[0]);
    name.remove_prefix(2);
  }
  const Drive* found = table.find(drive);
  if (!found) return dos::kPathNotFound;
  bool absolute = !name.empty() && is_separator(name[0]);
  if (absolute)
    components.clear();
  else
    components = found->current;
  first_given = components.size();
  std::size_t i = 0;
  while (i < name.size()) {
    std::size_t end = name.find_first_of(kSeparators, i);
    if (end == std::string_view::npos) end = name.size();
    std::string_view component = name.substr(i, end - i);
    i = end + 1;
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      if (components.empty()) return dos::kPathNotFound;
      components.pop_back();
      if (first_given > components.size()) first_given = components.size();
      continue;
    }
    components.emplace_back(component);
  }
  return dos::kOk;
}

DosError NameMapper::map(const DriveTable& table, std::string_view name, HostPath& out) {
  search_.begin_mapping();
  std::size_t first_given = 0;
  if (DosError error = split_dos_name(table, name, out.drive, out.components, first_given))
    return error;
  const Drive* drive = table.find(out.drive);
  std::vector<std::string>& components = out.components;

  auto join = [&](std::size_t count) {
    std::string path = drive->root;
    for (std::size_t c = 0; c < count; ++c) append_host_component(path, components[c]);
    return path;
  };
  // Most names exist as spelled (host paths, names from a listing): then
  // every component is its own exact match, and one look-up settles it.
  out.path = join(components.size());
  if (first_given == components.size() || entry_exists(out.path)) return dos::kOk;
  // A new file in a directory that exists as spelled: only the last component.
  std::size_t last = components.size() - 1;
  std::size_t mapped = first_given;
  if (last > first_given && entry_exists(join(last))) mapped = last;
  out.path = join(mapped);
  for (std::size_t c = mapped; c < components.size(); ++c) {
    // The last component alone, in a directory as spelled: the look-up of the
    // whole name above already found no entry spelled so.
    components[c] = c == last && mapped == last ? not_as_spelled(out.path, components[c])
                                                : this->component(out.path, components[c]);
    append_host_component(out.path, components[c]);
  }
  return dos::kOk;
}

}  // namespace jorlu
