// Opening a channel's file through the system, with the system's refusals
// turned into failure numbers.
#pragma once

#include <string_view>

#include "sys/dos/system.h"

namespace jorlu {

// An existing file, read access. kPathNotFound for a missing directory,
// kPathFileAccessError when access is refused (kPermissionDenied on a sharing
// or lock violation), kFileNotFound for everything else, a missing file among
// it.
Handle open_input_file(System& system, std::string_view name);

struct OutputFile {
  Handle handle = -1;
  bool created = false;  // a new, empty file: there is nothing to cut away
};

// An existing file for writing, unchanged until the first write; else a new
// one. kPathNotFound for a missing directory (at the opening),
// kPathFileAccessError or kPermissionDenied when access is refused,
// kFileNotFound when the file vanished under creation, kTooManyFiles when no
// handle or directory entry is left and for every other refusal.
OutputFile open_output_file(System& system, std::string_view name);

}  // namespace jorlu
