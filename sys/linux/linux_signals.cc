// LinuxHost: break checking (interrupt and quit) and the stop signals
// (termination and hang-up) held back until a ticket boundary.
#include <signal.h>

#include "sys/linux/linux_calls.h"
#include "sys/linux/linux_host.h"

namespace jorlu {

namespace on_linux {

void ignore_signal(int signal, struct sigaction* saved) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(signal, &ignore, saved);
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

}  // namespace on_linux

bool LinuxHost::break_checking() {
  return break_on_;
}

void LinuxHost::set_break_checking(bool on) {
  // Quit (Ctrl-\) is the terminal's other break key: it goes with break.
  if (on) {
    ::sigaction(SIGINT, &saved_sigint_, nullptr);
    ::sigaction(SIGQUIT, &saved_sigquit_, nullptr);
  } else {
    on_linux::ignore_signal(SIGINT, nullptr);
    on_linux::ignore_signal(SIGQUIT, nullptr);
  }
  break_on_ = on;
}

void LinuxHost::hold_stop_signals() {
  sigset_t set = on_linux::stop_signals_in_force();
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
}

bool LinuxHost::stop_requested() {
  sigset_t pending, asking = on_linux::stop_signals_in_force();
  sigemptyset(&pending);
  ::sigpending(&pending);
  return (sigismember(&pending, SIGTERM) == 1 && sigismember(&asking, SIGTERM) == 1) ||
         (sigismember(&pending, SIGHUP) == 1 && sigismember(&asking, SIGHUP) == 1);
}

}  // namespace jorlu
