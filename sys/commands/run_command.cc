#include "sys/commands/commands.h"

#include "sys/failure.h"
#include "sys/failure_numbers.h"

namespace jorlu {

namespace {
// The text sought in the environment and, after it, the default path.
constexpr std::string_view kComspecDefault = "COMSPEC=\\COMMAND.COM";
constexpr std::size_t kComspecName = 8;
}  // namespace

std::string command_tail(std::string_view text) {
  if (text.empty()) return {};
  std::string tail = "/C ";
  tail += text;
  return tail;
}

std::string interpreter_path(const std::vector<std::string>& environment) {
  std::string_view name = kComspecDefault.substr(0, kComspecName);
  for (const std::string& variable : environment)
    if (variable.compare(0, name.size(), name) == 0) return variable.substr(name.size());
  return std::string(kComspecDefault.substr(kComspecName));
}

// What a failed start was about: the command line and where the interpreter
// was sought, so that an interpreter COMSPEC misnames is seen for what it is.
std::string start_about(const std::vector<std::string>& environment, std::string_view text) {
  std::string about = "run \"" + std::string(text) + "\" through the interpreter ";
  std::string_view name = kComspecDefault.substr(0, kComspecName);
  for (const std::string& variable : environment)
    if (variable.compare(0, name.size(), name) == 0) return about + "that COMSPEC names:";
  return about + "of the default path (COMSPEC is not set):";
}

void run_command(System& system, Console& console, std::string_view text) {
  if (text.size() > kLongestCommand)
    raise_failure(failure::kIllegalFunctionCall, "run a command line longer than " +
                                                     std::to_string(kLongestCommand) +
                                                     " bytes, \"" + std::string(text) + "\"");
  std::string tail = command_tail(text);
  std::string path = interpreter_path(system.environment());

  // The child finds the console as the system keeps it; break checking stays
  // off for this process (the child gets the disposition found at start), so a
  // break during a move cannot end the run half-way.
  console.before_child();
  DosError error = system.execute(path, tail);
  console.after_child();

  if (error == dos::kOk) return;
  raise_failure(
      error == dos::kNotEnoughMemory ? failure::kOutOfMemory : failure::kIllegalFunctionCall,
      start_about(system.environment(), text), path, error);
}

}  // namespace jorlu
