// The run frame: the fixed outer course of every run, and the one place that
// takes run-time failures.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "app/account/run_record.h"
#include "sys/console/console.h"
#include "sys/dos/system.h"
#include "sys/failure.h"
#include "sys/seam/terminal.h"

namespace jorlu {

// Frame state, one record for the whole run.
struct FrameState {
  bool trap_installed = false;
  bool trap_running = false;
  int pending_failure = 0;
  bool input_redirected = false;
  bool output_redirected = false;
  bool saved_break = false;
  int step = 0;  // the course step under way, the location a failure report shows
};

class Frame {
 public:
  // The system for break checking, the terminal for the redirections and the
  // key wait.
  Frame(System& system, Terminal& terminal, Console& console);

  // Actions the stop runs.
  void register_stop_action(std::function<void()> action);

  // The course: banner, date and time, the trap installed, the job once, the
  // closing lines, the stop. `before_trap` runs among the unprotected steps
  // (a seam for tests; the program passes nothing). Returns the frame's own
  // exit status: 0 after the closing lines, 1 after the trap, 2 after a
  // failure report.
  int run(const std::function<void()>& job, const std::function<void()>& before_trap = {});

  // After run: how it ended (kCompleted, kTrap or kFailureReport), and the
  // first failure it took (none after a completed run).
  RunEnding end() const { return end_; }
  const std::optional<Failure>& failure() const { return failure_; }

  // Runs `action` before the course, quietly: a failure in it is dropped (the
  // course meets it again where it reports it). Whether it ran to its end.
  static bool quietly(const std::function<void()>& action);

 private:
  void banner();
  // Steps 1 to 11 of the course; the failure that ended it, if any.
  std::optional<Failure> course(const std::function<void()>& job,
                                const std::function<void()>& before_trap);
  // The failure dispatch: the trap once, or else the failure report. The stop
  // follows it. Nothing is reset before: the console is the only print
  // destination beyond the one line a channel write holds, and no channel
  // stays selected past its own operation.
  void take_failure(const Failure& failure);
  void trap();
  void failure_report(int number);
  void stop();
  void start_new_line();
  void line(int colour, std::string_view text);

  System& system_;
  Terminal& terminal_;
  Console& console_;
  FrameState state_;
  std::vector<std::function<void()>> stop_actions_;
  RunEnding end_ = RunEnding::kCompleted;
  std::optional<Failure> failure_;
};

}  // namespace jorlu
