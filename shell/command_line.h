// How the interpreter reads one command line: the pipe, the redirections,
// the command word and its arguments. Pure text work, no system access.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jorlu::shell {

enum class RedirectionKind { kInput, kOutput, kAppend };  // <  >  >>

struct Redirection {
  RedirectionKind kind;
  std::string target;
};

struct ParsedLine {
  // A redirection without a target: the line is not run.
  bool syntax_error = false;
  // The command word as typed; empty for a line of blanks.
  std::string command;
  // Everything after the command word, with the redirections taken out and
  // what stood around them joined; the commands that take text (echo, if,
  // command /c) read it from here.
  std::string tail;
  // The tail split at blanks and tabs.
  std::vector<std::string> arguments;
  // In the order they stand on the line.
  std::vector<Redirection> redirections;
  // Whether a '|' ended the command, and the text after it, not yet parsed.
  bool piped = false;
  std::string pipe_rest;
};

// Parses the part of `line` before its first '|'. The command word ends at a
// blank, a tab, '/', '<', '>' or '|'. A redirection may stand anywhere, with
// or without blanks around it; its target ends at a blank, a tab, '<', '>' or
// '|'. A `rem` line is taken whole: no redirection and no pipe in it.
ParsedLine parse_command_line(std::string_view line);

// A switch is '/' and one letter; anything longer that starts with '/' is a path.
bool is_switch(std::string_view argument);

bool is_blank(char c);
// `text` without its leading blanks and tabs.
std::string_view skip_blanks(std::string_view text);
// `text` without blanks and tabs at either end.
std::string_view trim_blanks(std::string_view text);
// The first word of `text` (blanks and tabs before it skipped) and what follows it.
std::pair<std::string_view, std::string_view> next_word(std::string_view text);
// The words of `text`, split at blanks and tabs.
std::vector<std::string> split_words(std::string_view text);

}  // namespace jorlu::shell
