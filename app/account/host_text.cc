/*
 * Finds the host path behind a DOS name and puts it in parentheses after the text shown, unless
 * there is none or it would only repeat that text. It also words a refused service's reason,
 * taking a host error before the DOS meaning.
 */
#include "app/account/host_text.h"

#include "sys/dos/dos_error_meaning.h"
#include "sys/dos/dos_path_rules.h"
#include "sys/failure.h"
#include "sys/text.h"

namespace jorlu {

std::string host_path_of(System& system, std::string_view name) {
  FileInfo info;
  // An existing name answers for itself; the steps below serve a name that is not there yet or any
  // more.
  if (system.file_info(name, info) == dos::kOk) return info.host_path;
  PathParts parts = split_path(name);
  // A name with no directory part is in the current directory, of its drive
  // where it has one ("E:X" is in E:'s).
  std::string directory(without_final_separator(parts.directory));
  // "E:" becomes "E:.", so the lookup is made on a directory.
  if (names_no_directory(directory)) directory += '.';
  std::string_view last = parts.name;
  if (last.empty() || system.file_info(directory, info) != dos::kOk || !info.is_directory)
    return {};
  std::string path = info.host_path;
  // A host path of "/" gets no second slash.
  if (path.empty() || path.back() != '/') path += '/';
  return path + std::string(last);
}

std::string name_and_host_path(System& system, std::string_view name) {
  std::string text(name);
  std::string host = host_path_of(system, name);
  if (!host.empty() && host != name) text += " (" + host + ")";
  return text;
}

std::string shown_with_host_path(System& system, std::string_view shown, std::string_view name) {
  std::string text(shown);
  std::string host = host_path_of(system, name);
  if (!host.empty() && host != shown) text += " (" + host + ")";
  return text;
}

std::string reason_of(const DosError& answer) {
  if (const HostError* host = answer.host_error()) return host_reason(*host);
  return dos_error_meaning(answer);
}

}  // namespace jorlu
