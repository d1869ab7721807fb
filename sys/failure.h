// The run-time failure: the one exception type of the whole program.
//
// A service operation that fails raises a Failure carrying its failure number
// (1 to 255); only the run frame takes it for good. It also carries what it
// was about: the operation ("open for input"), the DOS name it acted on
// ("D:\BBS\JORLU.CFG", empty where there is none) and the system's answer
// (the DOS error code, 0 where the system was not asked), and with the
// answer the host's failure behind it, where a host call failed: the call,
// its errno and the host path. Steps it passes through may add what they know
// ("while handling ticket GAMES.TIC") and let it go on. The screen shows only
// what the number says; the operator's standard error line shows the rest.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "sys/dos/dos_error.h"

namespace jorlu {

class Failure : public std::exception {
 public:
  Failure(int number, std::string operation, std::string name = {}, DosError answer = dos::kOk)
      : number_(number),
        operation_(std::move(operation)),
        name_(std::move(name)),
        answer_(answer) {}
  int number() const { return number_; }
  // The operation and its name, "open for input D:\BBS\JORLU.CFG".
  std::string about() const;
  const std::string& operation() const { return operation_; }
  const std::string& name() const { return name_; }
  const DosError& answer() const { return answer_; }
  // The host's failure behind the answer, null where no host call failed.
  const HostError* host_error() const { return answer_.host_error(); }
  // What the steps it passed through added, innermost first.
  const std::vector<std::string>& context() const { return context_; }
  void add_context(std::string text) { context_.push_back(std::move(text)); }
  const char* what() const noexcept override;

 private:
  int number_;
  std::string operation_;
  std::string name_;
  DosError answer_;
  std::vector<std::string> context_;
};

// `operation` says what failed, `name` the DOS name it acted on, `answer` the
// system's answer that made it fail.
[[noreturn]] void raise_failure(int number, std::string_view operation, std::string_view name = {},
                                DosError answer = dos::kOk);

// The failure number for a critical error of the system (write-protected disk,
// drive not ready, general failure, ...), or 0 when `error` is no critical error.
int critical_failure(DosError error);

// Raises the failure for `error` when it is a critical error; returns otherwise.
void raise_if_critical(DosError error, std::string_view operation, std::string_view name = {});

// The message the failure report shows for a failure number.
const char* failure_message(int number);

// What the host said of its failure, in its own words: "No space left on
// device" for ENOSPC.
std::string host_reason(const HostError& error);

}  // namespace jorlu
