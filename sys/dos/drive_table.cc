/*
 * Keeps the map between drive letters and host directories. The DOSDRIVES text is parsed into
 * normalised roots, and each drive derives both forms of its current directory from its root and a
 * component list. In the other direction, a host path is matched against the roots to find its
 * drive, for the working directory with the roots resolved first.
 */
#include "sys/dos/drive_table.h"

#include "sys/text.h"

namespace jorlu {

namespace {

// "DOSDRIVES entry "X" is ignored: <reason>"
std::string ignored(std::string_view entry, std::string_view reason) {
  std::string out = "DOSDRIVES entry \"";
  out.append(entry);
  out.append("\" is ignored: ");
  out.append(reason);
  return out;
}

// Whether `root` covers `path` component-wise; sets where the rest starts.
bool covers(std::string_view root, std::string_view path, std::size_t& rest) {
  // An empty root means no such drive; without this test it would pass for a prefix of every
  // absolute path.
  if (root.empty()) return false;
  if (root == "/") {
    if (path.empty() || path[0] != '/') return false;
    rest = 1;
    return true;
  }
  if (path.substr(0, root.size()) != root) return false;
  if (path.size() == root.size()) {
    rest = path.size();
    return true;
  }
  // The prefix must end at a component: "/srv/bbs" covers "/srv/bbs/in" with the rest at 9, but
  // not "/srv/bbs2".
  if (path[root.size()] != '/') return false;
  rest = root.size() + 1;
  return true;
}

}  // namespace

// Both derived strings are rebuilt here from `root`, so the root must be set before the call. With
// root "/srv" and components "bbs" and "in", they become "/srv/bbs/in" and "BBS\IN". An empty list
// means the drive's root and leaves current_dos empty.
void Drive::set_current(std::vector<std::string> components) {
  current = std::move(components);
  current_host = root;
  current_dos.clear();
  for (const std::string& component : current) {
    append_host_component(current_host, component);
    if (!current_dos.empty()) current_dos += '\\';
    current_dos += upper_case(component);
  }
}

const Drive* DriveTable::find(char letter) const {
  if (!is_letter(letter)) return nullptr;
  const Drive& drive = drives[upper_byte(letter) - 'A'];
  return drive.exists() ? &drive : nullptr;
}

const Drive* DriveTable::find_or_current(char letter) const {
  // The current drive is returned without the exists() test that a letter gets.
  return letter == 0 ? &drives[current - 'A'] : find(letter);
}

std::optional<std::string> normalise_host_dir(std::string_view path) {
  if (path.empty() || path[0] != '/') return std::nullopt;
  std::string out(1, '/');
  for (const std::string& component : split_host_components(path)) {
    if (component == ".") continue;
    if (component == "..") return std::nullopt;
    append_host_component(out, component);
  }
  return out;
}

void parse_dosdrives(std::string_view text, std::array<std::string, 26>& roots,
                     std::vector<std::string>& problems) {
  for (std::string& root : roots) root.clear();
  std::array<bool, 26> named{};
  std::size_t i = 0;
  // A final ';' leaves i equal to the size, which yields one empty entry that is skipped; i then
  // passes the size and the loop ends.
  while (i <= text.size()) {
    std::size_t end = text.find(';', i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view entry = text.substr(i, end - i);
    i = end + 1;
    if (entry.empty()) continue;
    if (entry.size() < 3 || !is_letter(entry[0]) || entry[1] != ':' || entry[2] != '=') {
      problems.push_back(ignored(entry, "it is not of the form X:=HOSTDIR"));
      continue;
    }
    char letter = upper_byte(entry[0]);
    std::string_view dir = entry.substr(3);
    std::optional<std::string> root = normalise_host_dir(dir);
    if (!root) {
      // Normalising fails for two causes only, so a path that is absolute must have held a "..".
      problems.push_back(ignored(entry, dir.empty() || dir[0] != '/'
                                            ? "the host directory must be an absolute path"
                                            : "the host directory must not contain \"..\""));
      continue;
    }
    // The first well-formed entry for a letter wins. A malformed one does not claim the letter, so
    // in "D:=x;D:=/srv" the second still counts.
    if (named[letter - 'A']) {
      std::string reason = "drive ";
      reason += letter;
      reason += ": is named before";
      problems.push_back(ignored(entry, reason));
      continue;
    }
    named[letter - 'A'] = true;
    roots[letter - 'A'] = std::move(*root);
  }
  if (!named['C' - 'A']) roots['C' - 'A'].assign(1, '/');
}

std::optional<PrefixMatch> longest_prefix_drive(const DriveTable& table,
                                                std::string_view host_path) {
  std::optional<PrefixMatch> best;
  std::size_t best_length = 0;
  for (int d = 0; d < 26; ++d) {
    const std::string& root = table.drives[d].root;
    std::size_t rest = 0;
    if (!covers(root, host_path, rest)) continue;
    // The root "/" counts as 0, and the test for no match yet lets it win when nothing else covers
    // the path. The strict comparison keeps the lowest letter on a tie.
    std::size_t length = root == "/" ? 0 : root.size();
    if (!best || length > best_length) {
      best = PrefixMatch{static_cast<char>('A' + d), rest};
      best_length = length;
    }
  }
  return best;
}

std::optional<PrefixMatch> drive_of_working_directory(const DriveTable& table,
                                                      std::string_view physical,
                                                      const PhysicalPath& physical_path) {
  // Only the roots are filled in, as the prefix search reads nothing else.
  DriveTable resolved;
  for (int d = 0; d < 26; ++d)
    if (table.drives[d].exists()) resolved.drives[d].root = physical_path(table.drives[d].root);
  return longest_prefix_drive(resolved, physical);
}

}  // namespace jorlu
