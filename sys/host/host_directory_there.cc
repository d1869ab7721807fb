// HostSystem: the one look at the disk a DOS answer may need, asked by the
// answer itself and only where it depends on it (a missing entry: the file,
// or a directory on the way).
#include <sys/stat.h>

#include "sys/host/host_state.h"
#include "sys/host/name_mapping.h"

namespace jorlu {

DirectoryThere directory_there_for(const std::string& host_path) {
  return [&host_path] {
    struct stat info;
    std::string parent = host_parent(host_path);
    return ::stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  };
}

}  // namespace jorlu
