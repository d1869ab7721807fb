/*
 * Joins arguments into a tail and runs one tail on a System and Interpreter built for that call
 * alone.
 */
#include "shell/command_com.h"

#include "shell/interpreter.h"
#include "sys/dos/system.h"

namespace jorlu::shell {

std::string invocation_tail(const std::vector<std::string>& arguments) {
  std::string tail;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // A blank goes only between arguments: "/c" and "dir" give "/c dir".
    if (i > 0) tail += ' ';
    tail += arguments[i];
  }
  return tail;
}

int run_command_com(Host& host, Terminal& terminal, std::string_view tail, bool journal) {
  System system(host, terminal);
  Interpreter interpreter(system);
  interpreter.set_journal(journal);
  return interpreter.run_invocation(tail);
}

}  // namespace jorlu::shell
