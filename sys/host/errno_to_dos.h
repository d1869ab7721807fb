// The one place where host error numbers become DOS answers.
#pragma once

#include "sys/host/dos_error.h"

namespace jorlu {

// What a missing entry means where the error arose: the file itself (2) or a
// directory on the way to it (3).
enum class Missing { kFile, kPath };

DosError dos_error_from_errno(int error_number, Missing missing = Missing::kFile);

}  // namespace jorlu
