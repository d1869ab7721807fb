// HostSystem: break checking (interrupt and quit) and the stop signals
// (termination and hang-up) held back until a ticket boundary.
#include <signal.h>

#include "sys/host/host_state.h"

namespace jorlu {

void ignore_signal(int signal, struct sigaction* saved) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(signal, &ignore, saved);
}

bool HostSystem::break_checking() {
  return state_->break_on;
}

void HostSystem::set_break_checking(bool on) {
  // Quit (Ctrl-\) is the terminal's other break key: it goes with break.
  if (on) {
    ::sigaction(SIGINT, &state_->saved_sigint, nullptr);
    ::sigaction(SIGQUIT, &state_->saved_sigquit, nullptr);
  } else {
    ignore_signal(SIGINT, nullptr);
    ignore_signal(SIGQUIT, nullptr);
  }
  state_->break_on = on;
}

sigset_t stop_signals_in_force() {
  sigset_t set;
  sigemptyset(&set);
  // A signal the process was started to ignore (nohup ignores hang-up) asks
  // for nothing; held back, the kernel would keep it pending all the same.
  for (int signal : {SIGTERM, SIGHUP}) {
    struct sigaction now {};
    if (::sigaction(signal, nullptr, &now) == 0 && now.sa_handler != SIG_IGN)
      sigaddset(&set, signal);
  }
  return set;
}

void HostSystem::hold_stop_signals() {
  sigset_t set = stop_signals_in_force();
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
}

bool HostSystem::stop_requested() {
  sigset_t pending, asking = stop_signals_in_force();
  sigemptyset(&pending);
  ::sigpending(&pending);
  return (sigismember(&pending, SIGTERM) == 1 && sigismember(&asking, SIGTERM) == 1) ||
         (sigismember(&pending, SIGHUP) == 1 && sigismember(&asking, SIGHUP) == 1);
}

}  // namespace jorlu
