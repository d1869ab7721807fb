// The DOS devices as the interpreter's commands recognise them in a path. The
// path rules themselves (separators, last component, join) are
// sys/dos_path_rules.h.
#pragma once

#include <string_view>

#include "sys/dos/dos_path_rules.h"

namespace jorlu::shell {

// The null device: a last component "NUL" in any case, with any extension or a colon.
bool is_null_device(std::string_view path);
// The console device "CON", likewise.
bool is_console_device(std::string_view path);
// Any DOS device name but NUL (CON, AUX, PRN, CLOCK$, COM1-4, LPT1-3), likewise:
// no host file is ever made of such a name, and copy writes to none of them.
bool is_other_device(std::string_view path);
// NUL without an extension ("D:\FILES\NUL", "nul:"): the name DOS batches
// test a directory's existence by.
bool is_bare_null_device(std::string_view path);

}  // namespace jorlu::shell
