/*
 * Asks the system layer to change directory and turns a refusal into a raised failure; critical
 * errors get the first chance to raise, before the access or path failure is chosen.
 */
#include "sys/commands/commands.h"

#include "sys/failure.h"
#include "sys/failure_numbers.h"

namespace jorlu {

int change_directory_failure(DosError error) {
  return error == dos::kAccessDenied ? failure::kPathFileAccessError : failure::kPathNotFound;
}

void change_directory(System& system, std::string_view path) {
  DosError error = system.set_current_directory(path);
  if (error == dos::kOk) return;
  constexpr std::string_view kAbout = "change directory to";
  raise_if_critical(error, kAbout, path);
  raise_failure(change_directory_failure(error), kAbout, path, error);
}

}  // namespace jorlu
