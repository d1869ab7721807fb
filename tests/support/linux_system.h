// The DOS services over the Linux host, as both programs make them, in one
// object: for tests that run the real rules on the real disk.
#pragma once

#include "sys/dos/system.h"
#include "sys/linux/linux_host.h"

namespace jorlu::test {

// The host, a base of its own so that it is made before the services that
// refer to it.
struct OwnLinuxHost {
  LinuxHost linux_host;
};

class LinuxSystem : private OwnLinuxHost, public System {
 public:
  LinuxSystem() : System(linux_host, linux_host) {}
  LinuxHost& on_linux() { return linux_host; }
};

}  // namespace jorlu::test
