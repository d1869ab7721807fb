#include "sys/files/open_file.h"

#include "sys/failure.h"
#include "sys/failure_numbers.h"

namespace jorlu {

Handle open_input_file(System& system, std::string_view name) {
  Handle handle = -1;
  DosError error = system.open_file(name, Access::kRead, handle);
  if (error == dos::kOk) return handle;
  constexpr std::string_view kAbout = "open for input";
  raise_if_critical(error, kAbout, name);  // sharing and lock violations among them: 70
  switch (error) {
    case dos::kPathNotFound:
      raise_failure(failure::kPathNotFound, kAbout, name, error);
    case dos::kAccessDenied:
      raise_failure(failure::kPathFileAccessError, kAbout, name, error);
    default:
      raise_failure(failure::kFileNotFound, kAbout, name, error);
  }
}

OutputFile open_output_file(System& system, std::string_view name) {
  OutputFile file;
  DosError error = system.open_file(name, Access::kWrite, file.handle);
  if (error == dos::kOk) return file;
  constexpr std::string_view kAbout = "open for output";
  raise_if_critical(error, kAbout, name);
  switch (error) {
    case dos::kFileNotFound:
      break;
    case dos::kPathNotFound:
      raise_failure(failure::kPathNotFound, kAbout, name, error);
    case dos::kAccessDenied:
      raise_failure(failure::kPathFileAccessError, kAbout, name, error);
    default:
      raise_failure(failure::kTooManyFiles, kAbout, name, error);
  }

  // The handle of the creation is kept: it is open for writing on the new
  // file already, so closing and opening again would only repeat the work.
  error = system.create_file(name, file.handle);
  if (error == dos::kOk) {
    file.created = true;
    return file;
  }
  constexpr std::string_view kCreate = "create";
  raise_if_critical(error, kCreate, name);
  switch (error) {
    case dos::kAccessDenied:
      raise_failure(failure::kPathFileAccessError, kCreate, name, error);
    case dos::kCannotMake:
      raise_failure(failure::kTooManyFiles, kCreate, name, error);
    case dos::kFileNotFound:
      raise_failure(failure::kFileNotFound, kCreate, name, error);
    default:
      // Every other refusal, a directory gone since the opening among them.
      raise_failure(failure::kTooManyFiles, kCreate, name, error);
  }
}

}  // namespace jorlu
