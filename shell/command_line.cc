/*
 * Splits a command line into command word, tail, arguments, redirections and the text after a
 * pipe. The parser cuts the line at its first '|', lifts the redirections out of what is left, and
 * only then separates the command word from its tail. The arguments are split from that finished
 * tail, so the two agree. The helpers return views into the caller's text, which must outlive
 * them; the parsed result holds its own copies.
 */
#include "shell/command_line.h"

#include "sys/text.h"

namespace jorlu::shell {

namespace {

// The '/' lets a switch touch its command: "dir/w" gives the word "dir" and the tail "/w".
bool ends_command_word(char c) {
  return is_blank(c) || c == '/' || c == '<' || c == '>' || c == '|';
}

// Unlike a command word, a target runs on through '/'.
bool ends_target(char c) {
  return is_blank(c) || c == '<' || c == '>' || c == '|';
}

// The length of the command word at the start of `text`.
std::size_t command_word_length(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && !ends_command_word(text[n])) ++n;
  return n;
}

// The command word at the start of `text`, the tail after it and its arguments.
void take_command(std::string_view text, ParsedLine& parsed) {
  std::size_t word = command_word_length(text);
  parsed.command = std::string(text.substr(0, word));
  parsed.tail = std::string(text.substr(word));
  parsed.arguments = split_words(parsed.tail);
}

}  // namespace

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view skip_blanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  return text.substr(i);
}

std::string_view trim_blanks(std::string_view text) {
  text = skip_blanks(text);
  std::size_t n = text.size();
  while (n > 0 && is_blank(text[n - 1])) --n;
  return text.substr(0, n);
}

// An empty first part means that only blanks were left; split_words stops on it.
std::pair<std::string_view, std::string_view> next_word(std::string_view text) {
  text = skip_blanks(text);
  std::size_t n = 0;
  while (n < text.size() && !is_blank(text[n])) ++n;
  return {text.substr(0, n), text.substr(n)};
}

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  for (;;) {
    auto [word, rest] = next_word(text);
    if (word.empty()) return words;
    words.emplace_back(word);
    text = rest;
  }
}

bool is_switch(std::string_view argument) {
  if (argument.size() != 2 || argument[0] != '/') return false;
  char c = argument[1];
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

ParsedLine parse_command_line(std::string_view line) {
  ParsedLine parsed;
  std::string_view start = skip_blanks(line);

  // A remark is never redirected or piped: its text may hold anything.
  if (equal_ignoring_case(start.substr(0, command_word_length(start)), "rem")) {
    take_command(start, parsed);
    return parsed;
  }

  std::size_t bar = line.find('|');
  std::string_view segment = line.substr(0, bar);
  if (bar != std::string_view::npos) {
    parsed.piped = true;
    parsed.pipe_rest = std::string(line.substr(bar + 1));
  }

  // Take the redirections out; what stands around them is joined.
  std::string rest;
  rest.reserve(segment.size());
  std::size_t i = 0;
  // For "sort<in>>out /r" this records input "in" and append "out" and leaves "sort /r" in `rest`.
  // The character that ends a target is not consumed, so a '<' or '>' there starts the next
  // redirection.
  while (i < segment.size()) {
    char c = segment[i];
    if (c != '<' && c != '>') {
      rest += c;
      ++i;
      continue;
    }
    RedirectionKind kind = RedirectionKind::kInput;
    ++i;
    if (c == '>') {
      kind = RedirectionKind::kOutput;
      if (i < segment.size() && segment[i] == '>') {
        kind = RedirectionKind::kAppend;
        ++i;
      }
    }
    while (i < segment.size() && is_blank(segment[i])) ++i;
    std::size_t target = i;
    while (i < segment.size() && !ends_target(segment[i])) ++i;
    // The redirection is still recorded, with an empty target, and the scan goes on.
    if (i == target) parsed.syntax_error = true;
    parsed.redirections.push_back({kind, std::string(segment.substr(target, i - target))});
  }

  // Blanks are skipped again because a redirection may come first: ">out echo hi" leaves " echo
  // hi", whose command word would otherwise be empty.
  take_command(skip_blanks(rest), parsed);
  return parsed;
}

}  // namespace jorlu::shell
