// The one place where host error numbers become DOS answers.
#pragma once

#include <string>

#include "sys/host/dos_error.h"

namespace jorlu {

// What a missing entry means where the error arose: the file itself (2) or a
// directory on the way to it (3).
enum class Missing { kFile, kPath };

DosError dos_error_from_errno(int error_number, Missing missing = Missing::kFile);

// The answer for a flush to the disk that failed: no room for data already
// taken is a write fault (the data is not on the disk), the rest as above.
DosError flush_error_from_errno(int error_number);

// The answer for a directory lock that cannot be had: 1 (invalid function)
// when the file system offers no such lock, the rest as above.
DosError lock_error_from_errno(int error_number);

// The answer of function 3Bh (set the current directory) for a failed look-up
// of the directory: 5 when access is denied, 3 for everything else.
DosError directory_error_from_errno(int error_number);

// The answer of function 4Bh (load and execute) when the program cannot be
// started: 8 when memory or processes are short, 2 when there is no program,
// 5 otherwise.
DosError spawn_error_from_errno(int error_number);

// What a missing entry at the host path `path` means: the file itself when
// its directory is there, else a directory on the way.
Missing missing_at(const std::string& path);

// The answer for a failed look-up of the host path `path`: a missing entry is
// the file (2) or its path (3), as missing_at tells; the rest as above.
DosError dos_error_at(int error_number, const std::string& path);

}  // namespace jorlu
