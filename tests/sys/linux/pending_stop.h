// A termination held back by a host and pending for this thread while it
// lives, taken off again at the end with the mask as it was: a waiting lock
// gives up at its first refused try instead of waiting.
#pragma once

#include <pthread.h>
#include <signal.h>

#include "sys/seam/host.h"

namespace jorlu::test {

class PendingStop {
 public:
  explicit PendingStop(Host& host) {
    sigemptyset(&term_);
    sigaddset(&term_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, nullptr, &saved_);
    host.hold_stop_signals();
    ::raise(SIGTERM);
  }
  ~PendingStop() {
    timespec none{0, 0};
    while (sigtimedwait(&term_, nullptr, &none) == SIGTERM) {
    }
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  PendingStop(const PendingStop&) = delete;
  PendingStop& operator=(const PendingStop&) = delete;

 private:
  sigset_t term_{};
  sigset_t saved_{};
};

}  // namespace jorlu::test
