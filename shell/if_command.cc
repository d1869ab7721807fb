// if [not] exist SPEC CMD, if [not] errorlevel N CMD, if [not] A==B CMD.
#include "shell/dos_path.h"
#include "shell/interpreter.h"
#include "sys/dos/find.h"
#include "sys/text.h"

namespace jorlu::shell {

namespace {

bool parse_level(std::string_view text, unsigned& level) {
  if (text.empty()) return false;
  level = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    if (level < 1000) level = level * 10 + static_cast<unsigned>(c - '0');
  }
  return true;
}

}  // namespace

void Interpreter::if_command(std::string_view tail) {
  std::string_view rest = skip_blanks(tail);
  auto [word, after] = next_word(rest);
  bool negate = false;
  if (equal_ignoring_case(word, "not")) {
    negate = true;
    rest = skip_blanks(after);
    std::tie(word, after) = next_word(rest);
  }

  bool condition = false;
  if (equal_ignoring_case(word, "exist")) {
    auto [spec, r] = next_word(after);
    if (spec.empty()) return syntax_error();
    condition = exists(spec);
    rest = r;
  } else if (equal_ignoring_case(word, "errorlevel")) {
    auto [number, r] = next_word(after);
    unsigned level = 0;
    if (!parse_level(number, level)) return syntax_error();
    condition = static_cast<unsigned>(errorlevel_) >= level;
    rest = r;
  } else {
    // A==B: the left word ends at a blank or '=', blanks may stand around "==".
    std::size_t n = 0;
    while (n < rest.size() && !is_blank(rest[n]) && rest[n] != '=') ++n;
    std::string_view left = rest.substr(0, n);
    std::string_view r = skip_blanks(rest.substr(n));
    if (left.empty() || r.substr(0, 2) != "==") return syntax_error();
    auto [right, r2] = next_word(r.substr(2));
    if (right.empty()) return syntax_error();
    condition = left == right;
    rest = r2;
  }

  std::string_view command = skip_blanks(rest);
  if (command.empty()) return syntax_error();
  if (condition != negate) run_text(command);
}

bool Interpreter::exists(std::string_view spec) {
  PathParts parts = split_path(spec);
  if (has_wildcard(parts.name)) {
    FindRecord record;
    return system_.find_first(spec, 0, record) == dos::kOk;
  }
  FileInfo info;
  // Devices stand in every directory: DIR\NUL exists when DIR does, the test
  // DOS batches make of a directory. No other device name, nor NUL with an
  // extension, is a file that exists: whatever a copy sent there never
  // arrived, and a host file of such a name is none that copy made.
  if (is_bare_null_device(spec))
    return system_.file_info(parts.directory, info) == dos::kOk && info.is_directory;
  if (is_null_device(spec) || is_other_device(spec)) return false;
  return system_.file_info(spec, info) == dos::kOk && info.is_regular;
}

}  // namespace jorlu::shell
