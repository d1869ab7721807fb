#include "shell/interpreter.h"

#include "shell/dos_path.h"
#include "sys/text.h"

namespace jorlu::shell {

namespace {

// Nested interpreters (`command` in `command` ...) beyond this are refused,
// as memory would run out on DOS.
constexpr int kDeepest = 32;

// The last component of a command word names the interpreter itself.
bool names_interpreter(std::string_view word) {
  std::string_view name = split_path(word).name;
  return equal_ignoring_case(name, "command") || equal_ignoring_case(name, "command.com");
}

bool starts_with_word(std::string_view text, std::string_view word) {
  return text.size() >= word.size() && equal_ignoring_case(text.substr(0, word.size()), word);
}

}  // namespace

// Goes word by word, so "/c" counts only as a word of its own. The result is a view into `tail`,
// which must outlive it.
std::optional<std::string_view> slash_c_line(std::string_view tail) {
  for (;;) {
    auto [word, rest] = next_word(tail);
    if (word.empty()) return std::nullopt;
    if (equal_ignoring_case(word, "/c")) return skip_blanks(rest);
    tail = rest;
  }
}

// streams_ takes pointers from the three owners, so it must stay declared after them in the class:
// members are built in that order.
Interpreter::Interpreter(System& system)
    : system_(system),
      own_out_(std::make_unique<Output>(system, Output::Kind::kStandard, kStdOut)),
      own_err_(std::make_unique<Output>(system, Output::Kind::kStandard, kStdErr)),
      own_in_(std::make_unique<Input>(system, Input::Kind::kHandle, kStdIn)),
      streams_{own_out_.get(), own_err_.get(), own_in_.get()} {}

// Owns no streams: the three pointers are the caller's, and what they point to must outlive this
// interpreter.
Interpreter::Interpreter(System& system, Streams streams, int depth)
    : system_(system), streams_(streams), depth_(depth) {}

Interpreter::~Interpreter() {
  streams_.out->flush();
  streams_.err->flush();
}

int Interpreter::run_invocation(std::string_view tail) {
  if (std::optional<std::string_view> line = slash_c_line(tail))
    run_line(*line);
  else
    run_interactive();
  streams_.out->flush();
  // Only the low byte is returned: an ERRORLEVEL of 256 would give 0.
  return errorlevel_ & 0xff;
}

void Interpreter::run_line(std::string_view line) {
  line = skip_blanks(line);
  while (!line.empty() && line.front() == '@') line = skip_blanks(line.substr(1));
  ParsedLine parsed = parse_command_line(line);
  run_parsed(parsed);
}

void Interpreter::run_parsed(ParsedLine& parsed) {
  if (!parsed.piped) {
    run_with_redirections(parsed);
    streams_.out->flush();
    return;
  }
  // Checked before the left side runs, so "dir |" is refused without listing anything.
  if (parsed.command.empty() || trim_blanks(parsed.pipe_rest).empty()) {
    syntax_error();
    return;
  }
  // The left side's output, kept in memory, is the right side's input.
  Streams saved = streams_;
  Output piped(system_, Output::Kind::kMemory);
  streams_.out = &piped;
  run_with_redirections(parsed);
  // Restored before exit_ is tested: `piped` dies with this call, and streams_ must not keep
  // pointing at it. An `exit` on the left also keeps the right side from running.
  streams_ = saved;
  if (exit_) return;
  Input from_pipe(system_, Input::Kind::kMemory, -1, piped.collected());
  streams_.in = &from_pipe;
  ParsedLine rest = parse_command_line(parsed.pipe_rest);
  // The recursion handles further pipes in the rest, while from_pipe stays alive as its input.
  run_parsed(rest);
  streams_ = saved;
}

void Interpreter::run_command(const ParsedLine& parsed) {
  const std::string& word = parsed.command;
  // A line of blanks (or of redirections only) runs nothing; text that starts
  // with a word-ending character such as '/' names no command.
  if (word.empty() && trim_blanks(parsed.tail).empty()) return;
  if (equal_ignoring_case(word, "rem")) return;
  if (equal_ignoring_case(word, "echo")) return echo_command(parsed.tail);
  // "echo." shows its text, an empty line when there is none.
  if (starts_with_word(word, "echo.")) {
    std::string text = word.substr(5) + parsed.tail;
    streams_.out->line(text);
    return;
  }
  if (equal_ignoring_case(word, "if")) return if_command(parsed.tail);
  if (equal_ignoring_case(word, "dir")) return dir_command(parsed.arguments);
  if (equal_ignoring_case(word, "copy")) return copy_command(parsed.arguments);
  if (equal_ignoring_case(word, "del") || equal_ignoring_case(word, "erase"))
    return del_command(parsed.arguments);
  if (equal_ignoring_case(word, "exit")) {
    exit_ = true;
    return;
  }
  if (names_interpreter(word)) return command_command(parsed.tail);
  // Tried after the built-in words, so a batch cannot take over a name such as "dir".
  if (std::optional<std::string> path = batch_path(word)) {
    auto batch = std::make_unique<Batch>();
    if (!load_batch(*path, parsed, *batch)) return;
    // Inside a batch the new one is only stored in chained_, not started from here.
    if (in_batch_)
      chained_ = std::move(batch);
    else
      run_batch(std::move(*batch));
    return;
  }
  say("Bad command or file name");
  errorlevel_ = 1;
}

void Interpreter::run_text(std::string_view text) {
  ParsedLine parsed = parse_command_line(text);
  run_command(parsed);
}

void Interpreter::echo_command(std::string_view tail) {
  std::string_view word = trim_blanks(tail);
  if (word.empty()) {
    say(echo_ ? "ECHO is on" : "ECHO is off");
  } else if (equal_ignoring_case(word, "on")) {
    echo_ = true;
  } else if (equal_ignoring_case(word, "off")) {
    echo_ = false;
  } else {
    // Takes `tail` rather than the trimmed word, so trailing blanks are shown.
    say(skip_blanks(tail));
  }
}

void Interpreter::command_command(std::string_view tail) {
  if (depth_ >= kDeepest) {
    complain("Insufficient memory");
    errorlevel_ = 1;
    return;
  }
  Interpreter nested(system_, streams_, depth_ + 1);
  nested.journal_ = journal_;
  if (std::optional<std::string_view> line = slash_c_line(tail))
    nested.run_line(*line);
  else
    nested.run_interactive();
  errorlevel_ = nested.errorlevel();
}

void Interpreter::run_interactive() {
  std::string line;
  // Puts an empty line before the prompt once a command has run, but not before the first prompt
  // or after a blank line.
  bool after_command = false;
  while (!exit_) {
    if (echo_) {
      if (after_command) streams_.out->write("\r\n");
      streams_.out->write(prompt());
      streams_.out->flush();
    }
    if (!streams_.in->read_line(line)) {
      if (echo_) streams_.out->write("\r\n");
      break;
    }
    // Input that comes from a file or a pipe shows after the prompt, as if typed.
    if (echo_ && !streams_.in->is_console()) streams_.out->line(line);
    run_line(line);
    after_command = !trim_blanks(line).empty();
  }
  streams_.out->flush();
}

std::string Interpreter::current_place() {
  std::string directory;
  // The current drive is always there: the answer can only be 0.
  (void)system_.current_directory(0, directory);
  return std::string(1, system_.current_drive()) + ":\\" + directory;
}

std::string Interpreter::prompt() {
  return current_place() + '>';
}

void Interpreter::say(std::string_view text) {
  streams_.err->flush();
  streams_.out->line(text);
}

void Interpreter::complain(std::string_view text) {
  error_line("<4>", text);
}

void Interpreter::notice(std::string_view text) {
  error_line("<6>", text);
}

// Names in a line come from tickets, jorlu.cfg and the disk: a byte below
// 0x20 or 0x7F is written as \xNN, so that none ends a line, starts one or
// reaches a terminal as a control byte.
void Interpreter::error_line(std::string_view priority, std::string_view text) {
  std::string line = journal_ ? std::string(priority) : std::string();
  line += with_control_bytes_escaped(text);
  streams_.out->flush();
  streams_.err->line(line);
  streams_.err->flush();
}

void Interpreter::syntax_error() {
  say("Syntax error");
  errorlevel_ = 1;
}

}  // namespace jorlu::shell
