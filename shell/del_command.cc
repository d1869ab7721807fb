// del SPEC... (also erase): deletes the ordinary files each SPEC names; a
// name without wildcards is the one file the mapping gives. The deletions are
// on the disk before del ends (the directory is flushed): a file moved by a
// copy and this del cannot come back after a power cut, with the older
// deletions in that directory (its ticket's), once a newer copy of it
// has arrived.
#include "shell/dos_path.h"
#include "shell/interpreter.h"
#include "sys/dos/find.h"

namespace jorlu::shell {

void Interpreter::del_command(const std::vector<std::string>& arguments) {
  std::vector<std::string> specs;
  for (const std::string& argument : arguments) {
    if (is_switch(argument)) {
      complain("Invalid switch - " + argument);
      errorlevel_ = 1;
      return;
    }
    specs.push_back(argument);
  }
  if (specs.empty()) {
    complain("Required parameter missing");
    errorlevel_ = 1;
    return;
  }

  bool all_deleted = true;
  for (const std::string& spec : specs) {
    std::vector<std::string> paths;
    PathParts parts = split_path(spec);
    if (has_wildcard(parts.name)) {
      FindRecord record;
      for (DosError error = system_.find_first(spec, 0, record); error == dos::kOk;
           error = system_.find_next(record))
        paths.push_back(join_path(parts.directory, record.found.name));
    } else {
      // Hidden and system files are not deleted by name, as a search would not find them.
      FileInfo info;
      if (system_.file_info(spec, info) == dos::kOk && info.is_regular &&
          !(info.attributes & (attr::kHidden | attr::kSystem)))
        paths.push_back(spec);
    }
    if (paths.empty()) {
      complain("File not found - " + spec);
      all_deleted = false;
      continue;
    }
    const std::string* deleted = nullptr;
    for (const std::string& path : paths) {
      DosError error = system_.delete_file(path);
      if (error == dos::kOk) {
        deleted = &path;
        continue;
      }
      complain((error == dos::kAccessDenied ? "Access denied - " : "File not found - ") + path);
      all_deleted = false;
    }
    if (deleted && system_.flush_directory(std::string(parts.directory) + ".") != dos::kOk) {
      complain("Write error - " + *deleted);
      all_deleted = false;
    }
  }
  errorlevel_ = all_deleted ? 0 : 1;
}

}  // namespace jorlu::shell
