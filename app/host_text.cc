/*
 * Turns a DOS name into the host path an operator can look up. A name that does not exist yet
 * still gets a path, as long as its directory exists.
 */
#include "app/host_text.h"

namespace jorlu {

std::string host_path_of(System& system, std::string_view name) {
  FileInfo info;
  if (system.file_info(name, info) == dos::kOk) return info.host_path;
  std::size_t cut = name.find_last_of("\\/");
  std::string directory(cut == std::string_view::npos ? "." : name.substr(0, cut));
  if (cut == 0 || (cut == 2 && name[1] == ':')) directory = std::string(name.substr(0, cut + 1));
  std::string_view last = cut == std::string_view::npos ? name : name.substr(cut + 1);
  if (last.empty() || system.file_info(directory, info) != dos::kOk || !info.is_directory)
    return {};
  std::string path = info.host_path;
  if (path.empty() || path.back() != '/') path += '/';
  return path + std::string(last);
}

std::string name_and_host_path(System& system, std::string_view name) {
  std::string text(name);
  std::string host = host_path_of(system, name);
  if (!host.empty() && host != name) text += " (" + host + ")";
  return text;
}

}  // namespace jorlu
