// A host file's facts as DOS tells them.
#pragma once

#include "sys/dos/system.h"

namespace jorlu {

// The facts as FileInfo gives them (no name, so no hidden bit and no host
// path): a file whose owner may not write it is read-only.
FileInfo file_facts(const HostStat& facts);

}  // namespace jorlu
