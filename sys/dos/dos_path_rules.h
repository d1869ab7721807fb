// How a DOS path is taken apart and put together, for every layer that does
// either: the name mapping, the search, the file name resolution, the
// interpreter's commands and the batch that moves a file. A path may also be
// a host path ("/srv/bbs/in"): '/' separates like '\'.
#pragma once

#include <string>
#include <string_view>

namespace jorlu {

// The bytes that separate the components of a path.
inline constexpr std::string_view kSeparators = "\\/";
bool is_separator(char c);

struct PathParts {
  std::string_view directory;  // the drive and directories, with the final separator
  std::string_view name;       // the last component
};
PathParts split_path(std::string_view path);
// What follows the last separator, or the drive: split_path(path).name.
std::string_view last_component_of(std::string_view path);

// A path that names a directory by its form: a drive alone or a final separator.
bool names_directory_by_form(std::string_view path);
// The file `name` in `directory`, as copy makes it and a guard tests it:
// `directory` and `name` with one '\' between them unless `directory` is
// empty, a drive alone or ends in a separator. So "E:" + "X" is "E:X", in E:'s
// current directory, and "E:\" + "X" is "E:\X", at its root.
std::string join_path(std::string_view directory, std::string_view name);
// The file `name` of `directory` as the run names a file of its inbound
// directory: the directory as written, one '\' and the name, the '\' added
// whatever the directory ends with ("D:\IN\" + "X" is "D:\IN\\X", "D:" + "X"
// is "D:\X"), as the move batch writes it.
std::string file_in(std::string_view directory, std::string_view name);
// The directory without its final separator, as a directory is looked up or
// shown, unless that separator is a root's ("\", "E:\").
std::string_view without_final_separator(std::string_view directory);

}  // namespace jorlu
