// The interpreter's command line parser on the fuzz input: the pieces it
// returns must add up to the line, and the command text it keeps must parse
// to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/command_line.h"
#include "sys/text.h"

namespace {

using jorlu::shell::ParsedLine;

bool holds_any(std::string_view text, std::string_view bytes) {
  return text.find_first_of(bytes) != std::string_view::npos;
}

void check_words(const ParsedLine& parsed) {
  if (holds_any(parsed.command, std::string_view(" \t/<>|", 6))) std::abort();
  if (parsed.arguments != jorlu::shell::split_words(parsed.tail)) std::abort();
  for (const std::string& argument : parsed.arguments)
    if (argument.empty() || holds_any(argument, " \t")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  ParsedLine parsed = jorlu::shell::parse_command_line(line);
  check_words(parsed);

  const bool remark = jorlu::equal_ignoring_case(parsed.command, "rem");
  if (!remark || !parsed.redirections.empty()) {
    // Redirections and the pipe are taken out of what the command sees.
    if (holds_any(parsed.tail, "<>|")) std::abort();
    std::size_t bar = line.find('|');
    if (parsed.piped != (bar != std::string_view::npos)) std::abort();
    if (parsed.piped && parsed.pipe_rest != line.substr(bar + 1)) std::abort();
    bool empty_target = false;
    for (const auto& redirection : parsed.redirections) {
      if (holds_any(redirection.target, std::string_view(" \t<>|", 5))) std::abort();
      empty_target |= redirection.target.empty();
    }
    if (parsed.syntax_error != empty_target) std::abort();
  }

  // The command and its tail, parsed again, come back as they are.
  ParsedLine again = jorlu::shell::parse_command_line(parsed.command + parsed.tail);
  if (again.command != parsed.command || again.tail != parsed.tail || !again.redirections.empty() ||
      again.piped || again.syntax_error)
    std::abort();
  return 0;
}
