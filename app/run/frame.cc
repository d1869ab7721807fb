#include "app/run/frame.h"

#include <chrono>
#include <cstdio>
#include <new>
#include <string>
#include <thread>

#include "app/account/exit_status.h"
#include "app/arguments/banner.h"
#include "sys/console/colours.h"
#include "sys/failure.h"
#include "sys/failure_numbers.h"

namespace jorlu {

namespace {

// Course steps, as the failure report's location names them.
enum Step {
  kClear = 1,
  kTitleLine,
  kPurposeLine,
  kNoticeLine,
  kEmptyLine,
  kDateTime,
  kEmptyLineAfter,
  kInstallTrap,
  kJob,
  kDashesLine,
  kDoneLine,
  kStop,
  kTrap,
};

// The module name of the failure report: five letters and three blanks.
constexpr std::string_view kModule = "JORLU   ";

std::string location_text(int step) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", 1u, static_cast<unsigned>(step) & 0xFFFFu);
  return text;
}

}  // namespace

Frame::Frame(System& system, Terminal& terminal, Console& console)
    : system_(system), terminal_(terminal), console_(console) {
  state_.input_redirected = !terminal_.is_console(kStdIn);
  state_.output_redirected = !terminal_.is_console(kStdOut);
  state_.saved_break = system_.break_checking();
  system_.set_break_checking(false);
}

void Frame::register_stop_action(std::function<void()> action) {
  stop_actions_.push_back(std::move(action));
}

void Frame::line(int colour, std::string_view text) {
  console_.set_colour(colour);
  console_.print_item(text, Separator::kLineEnd);
}

void Frame::banner() {
  state_.step = kClear;
  console_.clear_screen();
  state_.step = kTitleLine;
  line(colour::kWhite, banner::kTitle);
  state_.step = kPurposeLine;
  console_.set_colour(colour::kLightCyan);
  console_.print_item(banner::kPurpose, Separator::kNone);
  console_.print_item(banner::kCredit, Separator::kLineEnd);
  state_.step = kNoticeLine;
  line(colour::kLightBlue, banner::kNotice);
  state_.step = kEmptyLine;
  console_.print_item("", Separator::kLineEnd);
  state_.step = kDateTime;
  console_.set_colour(colour::kLightRed);
  console_.print_item(console_.date_text(), Separator::kNextZone);
  console_.print_item(console_.time_text(), Separator::kLineEnd);
  state_.step = kEmptyLineAfter;
  console_.print_item("", Separator::kLineEnd);
}

int Frame::run(const std::function<void()>& job, const std::function<void()>& before_trap) {
  if (std::optional<Failure> failure = course(job, before_trap))
    take_failure(*failure);
  else
    state_.pending_failure = 0;
  stop();
  switch (end_) {
    case RunEnding::kTrap:
      return exit_status::kTrap;
    case RunEnding::kFailureReport:
      return exit_status::kFailureReport;
    default:
      return exit_status::kCompleted;
  }
}

bool Frame::quietly(const std::function<void()>& action) {
  try {
    action();
    return true;
  } catch (const Failure&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

std::optional<Failure> Frame::course(const std::function<void()>& job,
                                     const std::function<void()>& before_trap) {
  try {
    banner();
    if (before_trap) before_trap();
    state_.step = kInstallTrap;
    state_.trap_installed = true;
    state_.step = kJob;
    job();
    state_.step = kDashesLine;
    line(colour::kLightRed, banner::kDashes);
    state_.step = kDoneLine;
    line(colour::kWhite, banner::kDone);
    state_.step = kStop;
    return std::nullopt;
  } catch (const Failure& failure) {
    return failure;
  } catch (const std::bad_alloc&) {
    // Memory ran out outside the services that name it themselves.
    return Failure(failure::kOutOfMemory, "get memory (the program's own)");
  }
}

void Frame::take_failure(const Failure& taken) {
  if (!failure_) failure_ = taken;
  int number = taken.number();
  for (;;) {
    state_.pending_failure = number;
    if (!state_.trap_installed || state_.trap_running) break;
    state_.trap_running = true;
    state_.step = kTrap;
    try {
      trap();
      end_ = RunEnding::kTrap;
      return;
    } catch (const Failure& failure) {
      // A failure while the trap runs is reported.
      number = failure.number();
    }
  }
  end_ = RunEnding::kFailureReport;
  failure_report(number);
}

void Frame::trap() {
  console_.beep();
  console_.beep();
  line(colour::kYellow, banner::kTrapMessage);
  state_.pending_failure = 0;
}

void Frame::start_new_line() {
  if (console_.column() != 1) console_.line_end();
}

void Frame::failure_report(int number) {
  start_new_line();
  // Written from column 1 as one run of characters: nothing breaks it but the
  // display's own wrap.
  std::string report = failure_message(number);
  report += " in ";
  report += "line ";
  report += "No line number in ";
  report += "module ";
  report += kModule;
  report += " at address ";
  report += location_text(state_.step);
  console_.print_item(report, Separator::kNone);
  start_new_line();
}

void Frame::stop() {
  for (auto& action : stop_actions_) {
    try {
      action();
    } catch (const Failure& failure) {
      // A channel that cannot be written out at its close is released all
      // the same, and the failure is taken like any other; the remaining
      // actions still run.
      take_failure(failure);
    }
  }
  if (state_.pending_failure != 0 && !state_.input_redirected && !state_.output_redirected) {
    start_new_line();
    console_.print_item(banner::kKeyWait, Separator::kNone);
    console_.flush();
    // A brief pause before the type-ahead is emptied, so that a key still
    // held from before the failure is not taken as the answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    terminal_.flush_keyboard();
    terminal_.wait_key();
    start_new_line();
  }
  system_.set_break_checking(state_.saved_break);
  console_.restore_terminal();
}

}  // namespace jorlu
