/*
 * Runs a program under strace and turns the text it writes into call records. trace_program has
 * strace write to a file in a scratch directory and gives its contents to parse_strace, which
 * takes them line by line, joins the two halves of an interrupted call and has parse_call and
 * split_arguments cut each whole call apart. Arguments stay as printed until a caller decodes one
 * with string_argument or tests a flag set with has_flag; readable_call serves messages only. A
 * call line without the expected shape throws, so no call is dropped quietly.
 */
#include "tests/support/syscall_trace.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "tests/support/temp_tree.h"

namespace jorlu::test {

namespace {

[[noreturn]] void unreadable(std::string_view what, std::string_view line) {
  throw std::runtime_error("strace line not understood (" + std::string(what) +
                           "): " + std::string(line.substr(0, 300)));
}

// Splits "a, {b, c}, "d"" at the commas that stand outside brackets, quotes
// and comments. `pos` starts after the opening parenthesis and ends after the
// closing one.
std::vector<std::string> split_arguments(std::string_view text, std::size_t& pos) {
  std::vector<std::string> args;
  std::string current;
  // Counts open brackets of every kind, so `{b, c}` stays one argument. For `3, "a, b", {c, d}) =
  // 0` the result is three arguments, and `pos` is left just before the blank that precedes the
  // equals sign.
  int depth = 0;
  while (pos < text.size()) {
    char c = text[pos];
    if (c == '"') {
      std::size_t end = pos + 1;
      while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
      current.append(text.substr(pos, end + 1 - pos));
      pos = end + 1;
      continue;
    }
    if (c == '/' && pos + 1 < text.size() && text[pos + 1] == '*') {
      std::size_t end = text.find("*/", pos + 2);
      if (end == std::string_view::npos) unreadable("open comment", text);
      pos = end + 2;
      continue;
    }
    ++pos;
    if (c == '(' || c == '[' || c == '{') ++depth;
    if (c == ']' || c == '}') --depth;
    if (c == ')') {
      if (depth == 0) {
        // An empty list "()" gives no argument at all, not one empty string.
        if (!current.empty() || !args.empty()) args.push_back(current);
        return args;
      }
      --depth;
    }
    if (c == ',' && depth == 0) {
      args.push_back(current);
      current.clear();
      continue;
    }
    if ((c == ' ') && current.empty()) continue;
    current += c;
  }
  unreadable("no closing parenthesis", text);
}

SystemCall parse_call(int pid, std::string_view text) {
  SystemCall call;
  call.pid = pid;
  call.line = std::string(text);
  std::size_t open = text.find('(');
  if (open == std::string_view::npos) unreadable("no argument list", text);
  call.name = std::string(text.substr(0, open));
  std::size_t pos = open + 1;
  call.args = split_arguments(text, pos);
  // Searching from behind the argument list keeps an "= " inside a string or structure from being
  // taken for the result.
  std::size_t equals = text.find("= ", pos);
  if (equals == std::string_view::npos) unreadable("no result", text);
  std::string_view result = text.substr(equals + 2);
  if (result.starts_with("?")) {
    call.unknown_result = true;
    return call;
  }
  // Cut at the first blank, "-1 ENOENT (No such file)" leaves "-1". Base 0 reads both decimal
  // counts and the hexadecimal addresses that mmap returns.
  std::string number(result.substr(0, result.find(' ')));
  char* end = nullptr;
  call.result = std::strtoll(number.c_str(), &end, 0);
  if (end == number.c_str()) unreadable("result", text);
  call.failed = call.result == -1;
  return call;
}

}  // namespace

std::vector<SystemCall> parse_strace(std::string_view text) {
  std::vector<SystemCall> calls;
  // Keyed by process, because the calls of several processes interleave while each one has a
  // single call under way.
  std::map<int, std::string> unfinished;  // pid -> the first part of its call
  std::size_t start = 0;
  int number = 0;
  while (start < text.size()) {
    // Counts skipped lines too, so that trace_line matches the trace as written.
    ++number;
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) unreadable("no process id", line);
    int pid = std::atoi(std::string(line.substr(0, blank)).c_str());
    std::string_view rest = line.substr(blank + 1);
    while (rest.starts_with(" ")) rest.remove_prefix(1);
    if (rest.starts_with("+++") || rest.starts_with("---")) continue;
    constexpr std::string_view kUnfinished = " <unfinished ...>";
    // "7 read(3,  <unfinished ...>" followed by "7 <... read resumed>"ab", 2) = 2" is joined to
    // `read(3, "ab", 2) = 2`. The 9 below is the length of " resumed>". The call takes its place
    // in the order from the second line.
    if (rest.ends_with(kUnfinished)) {
      unfinished[pid] = std::string(rest.substr(0, rest.size() - kUnfinished.size()));
      continue;
    }
    if (rest.starts_with("<... ")) {
      std::size_t resumed = rest.find(" resumed>");
      auto first = unfinished.find(pid);
      if (resumed == std::string_view::npos || first == unfinished.end())
        unreadable("resumed call", line);
      std::string whole = first->second + std::string(rest.substr(resumed + 9));
      unfinished.erase(first);
      calls.push_back(parse_call(pid, whole));
      calls.back().trace_line = number;
      continue;
    }
    calls.push_back(parse_call(pid, rest));
    calls.back().trace_line = number;
  }
  return calls;
}

std::vector<SystemCall> trace_program(const std::string& path, RunOptions options,
                                      RunResult& result, std::string* text,
                                      const std::string& only) {
  // Removed with the trace on return, so the trace is read before that, and the calls hold copies
  // of their text.
  TempTree scratch;
  std::string trace = scratch.at("trace");
  // -xx prints every string in hexadecimal, and the large -s keeps strings whole up to a million
  // bytes; string_argument throws on a longer one. Signal lines are left out.
  std::vector<std::string> args{"-f",      "-qq", "-o", trace,        "-s",
                                "1000000", "-xx", "-e", "signal=none"};
  if (!only.empty()) args.insert(args.end(), {"--seccomp-bpf", "-e", "trace=" + only});
  args.push_back(path);
  args.insert(args.end(), options.args.begin(), options.args.end());
  options.args = args;
  // The leak check stops the world with ptrace, which strace holds.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // AddressSanitizer lets a later option override an earlier one, so the appended setting wins
  // over the inherited ones.
  options.env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":detect_leaks=0";
  result = run_program("/usr/bin/strace", options);
  if (!std::filesystem::exists(trace))
    throw std::runtime_error("strace wrote no trace: " + result.err);
  std::string written = read_host_file(trace);
  std::vector<SystemCall> calls = parse_strace(written);
  if (text) *text = std::move(written);
  return calls;
}

std::string string_argument(std::string_view arg) {
  if (arg.size() < 2 || arg.front() != '"')
    throw std::runtime_error("no string: " + std::string(arg));
  std::size_t close = arg.rfind('"');
  if (arg.substr(close + 1).starts_with("..."))
    throw std::runtime_error("string cut short by strace: raise -s");
  std::string bytes;
  for (std::size_t i = 1; i < close; ++i) {
    char c = arg[i];
    if (c != '\\') {
      bytes += c;
      continue;
    }
    char e = arg[++i];
    switch (e) {
      case 'x':
        bytes += static_cast<char>(std::stoi(std::string(arg.substr(i + 1, 2)), nullptr, 16));
        i += 2;
        break;
      case 'n':
        bytes += '\n';
        break;
      case 'r':
        bytes += '\r';
        break;
      case 't':
        bytes += '\t';
        break;
      case 'v':
        bytes += '\v';
        break;
      case 'f':
        bytes += '\f';
        break;
      default:
        // Up to three octal digits: "\101" gives 1 * 64 + 0 * 8 + 1 = 65, an "A". The loop runs
        // one past the last digit, and the step back makes up for the ++i of the outer loop.
        if (e >= '0' && e <= '7') {
          int value = 0, digits = 0;
          while (digits < 3 && arg[i] >= '0' && arg[i] <= '7')
            value = value * 8 + (arg[i++] - '0'), ++digits;
          --i;
          bytes += static_cast<char>(value);
        } else {
          bytes += e;
        }
    }
  }
  return bytes;
}

std::string readable_call(std::string_view line) {
  std::string out;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] != '"') {
      // strace pads the result into a column; one blank does.
      if (line[i] != ' ' || !out.ends_with(' ')) out += line[i];
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < line.size() && line[end] != '"') end += line[end] == '\\' ? 2 : 1;
    std::string_view quoted = line.substr(i, std::min(end + 1, line.size()) - i);
    i = end + 1;
    std::string bytes;
    // A string that cannot be decoded stays as strace wrote it: a message must not fail over its
    // own text.
    try {
      bytes = string_argument(quoted);
    } catch (const std::exception&) {
      out += quoted;
      continue;
    }
    out += '"';
    for (unsigned char c : bytes) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c >= 0x20 && c < 0x7f) {
        out += static_cast<char>(c);
      } else {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        out += hex;
      }
    }
    out += '"';
  }
  return out;
}

// Compares whole names between the bars, so "MAP_SHARED" is not found in "MAP_SHARED_VALIDATE".
bool has_flag(std::string_view arg, std::string_view flag) {
  std::size_t start = 0;
  while (start <= arg.size()) {
    std::size_t bar = arg.find('|', start);
    if (bar == std::string_view::npos) bar = arg.size();
    if (arg.substr(start, bar - start) == flag) return true;
    start = bar + 1;
  }
  return false;
}

}  // namespace jorlu::test
