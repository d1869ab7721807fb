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

void run_command(System& system, Console& console, std::string_view text) {
  if (text.size() > kLongestCommand)
    raise_failure(failure::kIllegalFunctionCall, "run " + std::string(text));
  std::string tail = command_tail(text);
  std::string path = interpreter_path(system.environment());

  // The child finds the console as the system keeps it; break checking stays
  // off for this process (the child gets the disposition found at start), so a
  // break during a move cannot end the run half-way.
  console.before_child();
  DosError error = system.execute(path, tail);
  console.after_child();

  if (error == dos::kNotEnoughMemory)
    raise_failure(failure::kOutOfMemory, "run " + std::string(text));
  if (error != dos::kOk) raise_failure(failure::kIllegalFunctionCall, "run " + std::string(text));
}

}  // namespace jorlu
