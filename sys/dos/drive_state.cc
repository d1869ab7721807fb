/*
 * Turns the drive table into one line of text and back. The encoder writes the version, the
 * current drive's letter, then a letter, root and current directory for each drive that exists.
 * The decoder takes the fields in the same order, rebuilds the table and gives nothing at the
 * first one that breaks a rule.
 */
#include "sys/dos/drive_state.h"

#include <charconv>

namespace jorlu {

namespace {

constexpr std::string_view kVersion = "1";

// Every field is written as its length, ':' and its bytes, so any byte may
// stand in a host path.
void put(std::string& out, std::string_view field) {
  out += std::to_string(field.size());
  out += ':';
  out += field;
}

bool take(std::string_view& in, std::string_view& field) {
  std::size_t length = 0;
  // The parse fails on a missing digit or a number too large for the type; `in` and `field` then
  // stay as they were.
  auto [end, error] = std::from_chars(in.data(), in.data() + in.size(), length);
  if (error != std::errc() || end == in.data() + in.size() || *end != ':') return false;
  std::size_t start = static_cast<std::size_t>(end - in.data()) + 1;
  // Compared by subtraction, since start + length could wrap around. The ':' was found inside
  // `in`, so `start` is at most its size.
  if (length > in.size() - start) return false;
  field = in.substr(start, length);
  in.remove_prefix(start + length);
  return true;
}

std::string joined(const std::vector<std::string>& components) {
  std::string out;
  for (const std::string& c : components) {
    if (!out.empty()) out += '/';
    out += c;
  }
  return out;
}

}  // namespace

std::string encode_drive_state(const DriveTable& table) {
  std::string out;
  put(out, kVersion);
  put(out, std::string(1, table.current));
  // With only C: on "/" and at its root, the whole text is "1:11:C1:C1:/0:".
  for (int d = 0; d < 26; ++d) {
    const Drive& drive = table.drives[d];
    if (!drive.exists()) continue;
    put(out, std::string(1, static_cast<char>('A' + d)));
    put(out, drive.root);
    put(out, joined(drive.current));
  }
  return out;
}

std::optional<DriveTable> decode_drive_state(std::string_view text,
                                             std::string_view working_directory,
                                             const PhysicalPath& physical_path) {
  std::string_view field;
  if (!take(text, field) || field != kVersion) return std::nullopt;
  if (!take(text, field) || field.size() != 1 || field[0] < 'A' || field[0] > 'Z')
    return std::nullopt;
  DriveTable table;
  table.current = field[0];
  while (!text.empty()) {
    std::string_view letter, root, current;
    if (!take(text, letter) || !take(text, root) || !take(text, current)) return std::nullopt;
    if (letter.size() != 1 || letter[0] < 'A' || letter[0] > 'Z') return std::nullopt;
    std::optional<std::string> normal = normalise_host_dir(root);
    // A root must already be in the table's normal form, which also refuses an empty one.
    if (!normal || *normal != root) return std::nullopt;
    Drive& drive = table.drives[letter[0] - 'A'];
    drive.root = std::string(root);
    std::vector<std::string> components = split_host_components(current);
    // A ".." would lead out of the drive's root.
    for (const std::string& c : components)
      if (c == "." || c == "..") return std::nullopt;
    // Builds the host path from the root, so the root is assigned first.
    drive.set_current(std::move(components));
  }
  const Drive& current = table.drives[table.current - 'A'];
  // The parent names the directory by its drive's root as written, which may
  // lead through a symlink; the working directory has every symlink resolved.
  if (!current.exists() || physical_path(current.current_host) != working_directory)
    return std::nullopt;
  return table;
}

}  // namespace jorlu
