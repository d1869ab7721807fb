// Opening a channel's file through the system, with the system's refusals
// turned into failure numbers.
#pragma once

#include <string_view>

#include "sys/host/system.h"

namespace jorlu {

// An existing file, read access. 76 missing directory, 75 access refused (70
// on a sharing or lock violation), 53 everything else, a missing file among it.
Handle open_input_file(System& system, std::string_view name);

struct OutputFile {
  Handle handle = -1;
  bool created = false;  // a new, empty file: there is nothing to cut away
};

// An existing file for writing, unchanged until the first write; else a new
// one. 76 missing directory (at the opening), 75 / 70 access refused, 53 the
// file vanished under creation, 67 no handle or directory entry left and every
// other refusal.
OutputFile open_output_file(System& system, std::string_view name);

}  // namespace jorlu
