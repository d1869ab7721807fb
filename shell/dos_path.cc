#include "shell/dos_path.h"

#include "sys/text.h"

namespace jorlu::shell {

namespace {

bool is_device(std::string_view path, std::string_view device) {
  std::string_view name = split_path(path).name;
  std::string_view base = name.substr(0, name.find_first_of(".:"));
  return equal_ignoring_case(base, device);
}

}  // namespace

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

PathParts split_path(std::string_view path) {
  std::size_t start = has_drive_prefix(path) ? 2 : 0;
  std::size_t cut = start;
  for (std::size_t i = start; i < path.size(); ++i)
    if (is_separator(path[i])) cut = i + 1;
  return {path.substr(0, cut), path.substr(cut)};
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

bool is_null_device(std::string_view path) {
  return is_device(path, "NUL");
}
bool is_console_device(std::string_view path) {
  return is_device(path, "CON");
}

bool is_other_device(std::string_view path) {
  static constexpr std::string_view kDevices[] = {"CON",  "AUX",  "PRN",  "CLOCK$", "COM1", "COM2",
                                                  "COM3", "COM4", "LPT1", "LPT2",   "LPT3"};
  for (std::string_view device : kDevices)
    if (is_device(path, device)) return true;
  return false;
}

}  // namespace jorlu::shell
