// The run-time failure: the one exception type of the whole program.
//
// A service operation that fails raises a Failure carrying its failure number
// (1 to 255); only the run frame catches it. It also carries what it was
// about (the operation and the name, "open JOTEMP.BAT"), for the tests and for
// a developer in a debugger: the screen shows only what the number says.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "sys/host/dos_error.h"

namespace jorlu {

class Failure : public std::exception {
 public:
  explicit Failure(int number, std::string about = {})
      : number_(number), about_(std::move(about)) {}
  int number() const { return number_; }
  const std::string& about() const { return about_; }
  const char* what() const noexcept override;

 private:
  int number_;
  std::string about_;
};

[[noreturn]] void raise_failure(int number, std::string_view about = {});

// The failure number for a critical error of the system (write-protected disk,
// drive not ready, general failure, ...), or 0 when `error` is no critical error.
int critical_failure(DosError error);

// Raises the failure for `error` when it is a critical error; returns otherwise.
void raise_if_critical(DosError error);

// The message the failure report shows for a failure number.
const char* failure_message(int number);

}  // namespace jorlu
