// Pieces of a DOS path as the interpreter's commands take them apart. A path
// may also be a host path ("/srv/bbs/in"): '/' separates like '\'.
#pragma once

#include <string>
#include <string_view>

namespace jorlu::shell {

struct PathParts {
  std::string_view directory;  // the drive and directories, with the final separator
  std::string_view name;       // the last component
};

bool is_separator(char c);
PathParts split_path(std::string_view path);
// A path that names a directory by its form: a drive alone or a final separator.
bool names_directory_by_form(std::string_view path);
// `directory` and `name` with one '\' between them unless `directory` is empty,
// a drive alone or ends in a separator.
std::string join_path(std::string_view directory, std::string_view name);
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
