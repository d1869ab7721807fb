/*
 * Turns a DOS name into a host path by walking it one component at a time from the drive's root or
 * current directory. Each component keeps its spelling if it exists that way, and otherwise costs
 * a scan of its directory. NameMapper remembers its last scan, so that mapping the same name twice
 * in a row need not read the directory again, while map_component does the same look-up without
 * memory.
 */
#include "sys/host/name_mapping.h"

#include <dirent.h>
#include <sys/stat.h>

#include "sys/text.h"

namespace jorlu {

namespace {

bool has_letter(std::string_view text) {
  for (char c : text)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return false;
}

// The first entry in byte order whose upper-cased name equals the upper-cased
// component, else the component.
std::string scan_for(const std::string& directory, std::string_view component) {
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return std::string(component);
  std::string best;
  bool found = false;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    // The length test is cheap and spares the case-folding comparison for most entries.
    if (name.size() != component.size() || !equal_ignoring_case(name, component)) continue;
    // readdir promises no order, so the smallest name is kept: with README and Readme on the disk,
    // "readme" gives README whichever is read first. The name is copied, since the next readdir
    // may overwrite the entry.
    if (!found || name < best) {
      best = name;
      found = true;
    }
  }
  ::closedir(dir);
  return found ? best : std::string(component);
}

// Uses lstat, so a symlink whose target is missing still counts as existing under its own
// spelling.
bool exists_as_spelled(const std::string& directory, std::string_view component) {
  std::string exact = directory;
  append_host_component(exact, component);
  struct stat info;
  return ::lstat(exact.c_str(), &info) == 0;
}

}  // namespace

std::string map_component(const std::string& directory, std::string_view component) {
  // Without a letter the upper-cased names equal only when the names do.
  if (exists_as_spelled(directory, component) || !has_letter(component))
    return std::string(component);
  return scan_for(directory, component);
}

std::string NameMapper::component(const std::string& directory, std::string_view component) {
  if (exists_as_spelled(directory, component) || !has_letter(component))
    return std::string(component);
  // Only a scan made during the map call just before this one is reused. A scan in call 5 serves
  // call 6, but a hit does not renew the stamp, so call 7 scans again and a stale answer cannot
  // live on. The exact spelling was tested first, so a file created since under that name wins
  // over the remembered result.
  if (last_scan_.call + 1 == calls_ && last_scan_.directory == directory &&
      last_scan_.component == component)
    return last_scan_.result;
  last_scan_.call = calls_;
  last_scan_.directory = directory;
  last_scan_.component = component;
  last_scan_.result = scan_for(directory, component);
  return last_scan_.result;
}

DosError NameMapper::map(const DriveTable& table, std::string_view name, HostName& out) {
  ++calls_;
  const Drive* drive = &table.drives[table.current - 'A'];
  out.drive = table.current;
  if (name.size() >= 2 && name[1] == ':') {
    char letter = name[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return dos::kPathNotFound;
    drive = &table.drives[letter - 'A'];
    out.drive = letter;
    name.remove_prefix(2);
  }
  if (!drive->exists()) return dos::kPathNotFound;

  // Tested after the drive prefix is gone, so "D:x" starts from the current directory of D: and
  // "D:\x" from its root.
  bool absolute = !name.empty() && (name[0] == '\\' || name[0] == '/');
  if (absolute) {
    out.components.clear();
    out.path = drive->root;
  } else {
    out.components = drive->current;
    out.path = drive->current_host;
  }

  std::size_t i = 0;
  while (i < name.size()) {
    std::size_t end = name.find_first_of("\\/", i);
    if (end == std::string_view::npos) end = name.size();
    std::string_view component = name.substr(i, end - i);
    i = end + 1;
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      // Going above the drive's root is an error rather than staying there; `out` is then left
      // partly filled.
      if (out.components.empty()) return dos::kPathNotFound;
      out.components.pop_back();
      out.path = drive->root;
      // The path is rebuilt from the root out of components already in host spelling, so no
      // directory is scanned again: after "a\b\.." only "a" is appended.
      for (const std::string& c : out.components) append_host_component(out.path, c);
      continue;
    }
    // A component found nowhere comes back as the caller spelled it, so success does not mean the
    // file exists, and names about to be created map too.
    std::string host = this->component(out.path, component);
    append_host_component(out.path, host);
    out.components.push_back(std::move(host));
  }
  return dos::kOk;
}

// "/a/b" gives "/a"; "/a" and a name without a slash both give "/".
std::string host_parent(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace jorlu
