// A directory listing as the interpreter's dir gives it: the files a search
// finds, in the listing's order.
#pragma once

#include <string_view>

#include "sys/dos/found_list.h"
#include "sys/dos/system.h"

namespace jorlu {

// The listing's order: by the name upper-cased, ties by the bytes of the host
// name.
bool listed_before(std::string_view a, std::string_view b);

// The matches of `spec` in the listing's order: ordinary files only (a bare
// listing), or directories as well.
FoundList listing_of(System& system, std::string_view spec, bool with_directories);

}  // namespace jorlu
