// What the DOS answers this system gives say, read from their one table
// (dos_answers.h).
#pragma once

#include "sys/dos/dos_error.h"

namespace jorlu {

// "file not found" for 2, ...: the words of the operator's standard error
// lines; "unknown answer" for a code this system never gives.
const char* dos_error_meaning(DosCode code);

// "File not found" for 2, ...: the message DOS shows; "Unknown error" for a
// code this system never gives.
const char* dos_error_message(DosCode code);

}  // namespace jorlu
