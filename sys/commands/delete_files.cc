#include "sys/commands/commands.h"

#include "sys/failure.h"
#include "sys/failure_numbers.h"
#include "sys/files/file_name.h"
#include "sys/text.h"

namespace jorlu {

void delete_files(System& system, const Channels& channels, std::string_view spec) {
  constexpr std::string_view kDelete = "delete";
  ResolvedName resolved = resolve_file_name(system, spec, /*for_deletion=*/true);
  std::string directory = resolved.absolute_name.substr(0, resolved.last_component);
  // The system is asked with the caller's spelling, so that of two host files
  // that differ only in case the one named is found.
  std::string system_directory = resolved.spelled_name.substr(0, resolved.spelled_last_component);

  // Attribute 0: ordinary files, read-only ones included; never hidden files
  // or directories.
  FindRecord record;
  DosError error = system.find_first(resolved.spelled_name, 0, record);
  if (error != dos::kOk) {
    raise_if_critical(error, kDelete, spec);
    raise_failure(failure::kFileNotFound, kDelete, spec, error);
  }
  while (error == dos::kOk) {
    // The channels hold resolved (upper-cased) names; the host spelling names
    // exactly the one file found.
    if (channels.holds(directory + upper_case(record.found.name)))
      raise_failure(failure::kFileAlreadyOpen, "delete the open file",
                    system_directory + record.found.name);
    DosError refused = system.delete_file(system_directory + record.found.name);
    if (refused != dos::kOk) {
      raise_if_critical(refused, kDelete, system_directory + record.found.name);
      raise_failure(
          refused == dos::kAccessDenied ? failure::kPathFileAccessError : failure::kFileNotFound,
          kDelete, system_directory + record.found.name, refused);
    }
    error = system.find_next(record);
  }
  raise_if_critical(error, "search for more files to delete matching", spec);
}

}  // namespace jorlu
