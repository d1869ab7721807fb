#include "shell/dos_path.h"

#include "sys/text.h"

namespace jorlu::shell {

namespace {

std::string_view device_of(std::string_view path) {
  return device_of_name(split_path(path).name);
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
  return device_of(path) == "NUL";
}
bool is_console_device(std::string_view path) {
  return device_of(path) == "CON";
}
bool is_other_device(std::string_view path) {
  std::string_view device = device_of(path);
  return !device.empty() && device != "NUL";
}
bool is_bare_null_device(std::string_view path) {
  std::string_view name = split_path(path).name;
  return is_null_device(path) && name.find('.') == std::string_view::npos;
}

}  // namespace jorlu::shell
