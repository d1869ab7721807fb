/*
 * Works on the text of a path alone, without asking the disk; the views returned point into the
 * caller's string, which must outlive them.
 */
#include "sys/dos/dos_path_rules.h"

#include "sys/text.h"

namespace jorlu {

bool is_separator(char c) {
  return kSeparators.find(c) != std::string_view::npos;
}

PathParts split_path(std::string_view path) {
  // A drive counts as directory even without a separator: "E:X" gives "E:" and "X".
  std::size_t start = has_drive_prefix(path) ? 2 : 0;
  std::size_t cut = start;
  // The last separator wins: "E:\A\B" leaves cut at 5, so "E:\A\" and "B".
  for (std::size_t i = start; i < path.size(); ++i)
    if (is_separator(path[i])) cut = i + 1;
  return {path.substr(0, cut), path.substr(cut)};
}

std::string_view last_component_of(std::string_view path) {
  return split_path(path).name;
}

bool names_directory_by_form(std::string_view path) {
  if (path.empty()) return false;
  return (has_drive_prefix(path) && path.size() == 2) || is_separator(path.back());
}

std::string join_path(std::string_view directory, std::string_view name) {
  std::string out(directory);
  if (!directory.empty() && !names_directory_by_form(directory)) out += '\\';
  out += name;
  return out;
}

std::string file_in(std::string_view directory, std::string_view name) {
  std::string out;
  out.reserve(directory.size() + 1 + name.size());
  out += directory;
  out += '\\';
  out += name;
  return out;
}

std::string_view without_final_separator(std::string_view directory) {
  // "E:\A\" has 5 characters, more than 3, and loses one; "E:\" stays.
  std::size_t root = has_drive_prefix(directory) ? 3 : 1;
  if (directory.size() > root && is_separator(directory.back())) directory.remove_suffix(1);
  return directory;
}

}  // namespace jorlu
