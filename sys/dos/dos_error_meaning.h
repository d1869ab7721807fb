// What the DOS answers this system gives mean, in the words of the operator's
// standard error lines.
#pragma once

#include "sys/dos/dos_error.h"

namespace jorlu {

// "file not found" for 2, ...; "unknown answer" for a code this system never gives.
const char* dos_error_meaning(DosError error);

}  // namespace jorlu
