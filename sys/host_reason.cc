// The host's words for its error numbers, apart from the rest of failure.h
// so that a program that never reports them does not carry them.
#include <cstring>

#include "sys/failure.h"

namespace jorlu {

std::string host_reason(const HostError& error) {
  return std::strerror(error.number);
}

}  // namespace jorlu
