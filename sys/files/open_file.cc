#include "sys/files/open_file.h"

#include "sys/failure.h"
#include "sys/failure_numbers.h"

namespace jorlu {

Handle open_input_file(System& system, std::string_view name) {
  Handle handle = -1;
  DosError error = system.open_file(name, Access::kRead, handle);
  if (error == dos::kOk) return handle;
  std::string about = "open for input " + std::string(name);
  raise_if_critical(error);  // sharing and lock violations among them: 70
  switch (error) {
    case dos::kPathNotFound:
      raise_failure(failure::kPathNotFound, about);
    case dos::kAccessDenied:
      raise_failure(failure::kPathFileAccessError, about);
    default:
      raise_failure(failure::kFileNotFound, about);
  }
}

OutputFile open_output_file(System& system, std::string_view name) {
  OutputFile file;
  DosError error = system.open_file(name, Access::kWrite, file.handle);
  if (error == dos::kOk) return file;
  std::string about = "open for output " + std::string(name);
  raise_if_critical(error);
  switch (error) {
    case dos::kFileNotFound:
      break;
    case dos::kPathNotFound:
      raise_failure(failure::kPathNotFound, about);
    case dos::kAccessDenied:
      raise_failure(failure::kPathFileAccessError, about);
    default:
      raise_failure(failure::kTooManyFiles, about);
  }

  // The handle of the creation is kept: it is open for writing on the new
  // file already, so closing and opening again would only repeat the work.
  error = system.create_file(name, file.handle);
  if (error == dos::kOk) {
    file.created = true;
    return file;
  }
  raise_if_critical(error);
  switch (error) {
    case dos::kAccessDenied:
      raise_failure(failure::kPathFileAccessError, about);
    case dos::kCannotMake:
      raise_failure(failure::kTooManyFiles, about);
    case dos::kFileNotFound:
      raise_failure(failure::kFileNotFound, about);
    default:
      // Every other refusal, a directory gone since the opening among them.
      raise_failure(failure::kTooManyFiles, about);
  }
}

}  // namespace jorlu
