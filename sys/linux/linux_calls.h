// What the files of LinuxHost share: the error of a failed call, the facts of
// a stat, and the signal sets.
#pragma once

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "sys/seam/host_facts.h"
#include "sys/seam/host_result.h"

namespace jorlu::on_linux {

// The subject of a call on an open handle.
inline std::string handle_subject(int handle) {
  return "handle " + std::to_string(handle);
}

// The failure of `call` on `subject`, with the errno in force (read before
// anything is allocated).
inline HostError failed(HostCall call, const std::string& subject) {
  return HostError{errno, call, subject};
}
inline HostError failed(HostCall call, int handle) {
  int number = errno;
  return HostError{number, call, handle_subject(handle)};
}

HostStat host_stat_of(const struct stat& info);

// Ignores `signal`; the disposition it had goes to `saved` unless null.
void ignore_signal(int signal, struct sigaction* saved);

// Termination and hang-up, each unless ignored: the signals that ask a run to
// stop at its next ticket boundary.
sigset_t stop_signals_in_force();

}  // namespace jorlu::on_linux
