// The system calls of a program run recorded by `strace -f -xx`, one
// completed call each, in the order they completed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/run_program.h"

namespace jorlu::test {

struct SystemCall {
  int pid = 0;
  std::string name;
  std::vector<std::string> args;  // as strace prints them; strings still quoted
  long long result = 0;           // the return value; -1 for a failure
  bool failed = false;            // returned -1 with an errno
  bool unknown_result = false;    // "= ?" (the process ended in it)
  std::string line;               // the whole call, for messages
  int trace_line = 0;             // the line of the trace where it completed, from 1
};

// Runs the program under `strace -f` (every call, every byte of every string)
// and returns the calls of it and of the processes it starts; `text`, when
// given, gets the trace as strace wrote it, for the messages that cite it.
// `only`, when given, is strace's list of the calls to trace ("write,openat"):
// the others are filtered in the kernel and cost the program nothing.
std::vector<SystemCall> trace_program(const std::string& path, RunOptions options,
                                      RunResult& result, std::string* text = nullptr,
                                      const std::string& only = "");

// Throws std::runtime_error on a line it cannot read.
std::vector<SystemCall> parse_strace(std::string_view text);

// The bytes of a quoted string argument ("\x41\x42" and the usual escapes).
// Throws when the argument is no string or strace cut it short.
std::string string_argument(std::string_view arg);

// The call as strace wrote it, with its strings in plain text where they are
// printable ("/tmp/x" for "\x2f\x74\x6d\x70\x2f\x78").
std::string readable_call(std::string_view line);

// The names of a flag set such as "O_WRONLY|O_CREAT"; a number stands as it is.
bool has_flag(std::string_view arg, std::string_view flag);

}  // namespace jorlu::test
