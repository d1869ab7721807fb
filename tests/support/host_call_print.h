// How tests print a host call: by its name, not its number.
#pragma once

#include <ostream>

#include "sys/seam/host_call.h"

namespace jorlu {

inline void PrintTo(HostCall call, std::ostream* out) {
  *out << host_call_name(call);
}

}  // namespace jorlu
