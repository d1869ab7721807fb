// The one place where host error numbers become DOS answers.
#pragma once

#include <string>

#include "sys/host/dos_error.h"

namespace jorlu {

// What a missing entry means where the error arose: the file itself (2) or a
// directory on the way to it (3).
enum class Missing { kFile, kPath };

DosError dos_error_from_errno(int error_number, Missing missing = Missing::kFile);

// What a missing entry at the host path `path` means: the file itself when
// its directory is there, else a directory on the way.
Missing missing_at(const std::string& path);

}  // namespace jorlu
