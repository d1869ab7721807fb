/*
 * Wraps command.com's code in a callback that yields its exit status, or nullopt for a program it
 * declines.
 */
#include "shell/in_process.h"

#include <utility>

#include "shell/command_com.h"

namespace jorlu::shell {

DryHost::Runner in_process_interpreter(
    Terminal& terminal, bool journal,
    std::function<bool(const std::string& program)> is_interpreter) {
  // Holds the terminal by reference: it must outlive the runner.
  return [&terminal, journal, is_interpreter = std::move(is_interpreter)](
             Host& child, const std::string& program,
             const std::vector<std::string>& arguments) -> std::optional<int> {
    if (!is_interpreter(program)) return std::nullopt;
    std::vector<std::string> rest;
    // Drops the first argument, as main drops argv[0]; an empty list has no begin() + 1.
    if (arguments.size() > 1) rest.assign(arguments.begin() + 1, arguments.end());
    return run_command_com(child, terminal, invocation_tail(rest), journal);
  };
}

}  // namespace jorlu::shell
