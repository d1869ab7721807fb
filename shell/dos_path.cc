/*
 * Tells which DOS device, if any, the last component of a path names; the tests share one lookup,
 * whose empty result means an ordinary name.
 */
#include "shell/dos_path.h"

#include "sys/text.h"

namespace jorlu::shell {

namespace {

std::string_view device_of(std::string_view path) {
  return device_of_name(split_path(path).name);
}

}  // namespace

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
  // "NUL.TXT" is the null device too, but its dot rules it out here.
  return is_null_device(path) && name.find('.') == std::string_view::npos;
}

}  // namespace jorlu::shell
