// Batch files: found by their command word, read whole when they start, run
// line by line with '%' expanded first.
#include "shell/dos_path.h"
#include "shell/expand.h"
#include "shell/interpreter.h"
#include "sys/dos/find.h"
#include "sys/text.h"

namespace jorlu::shell {

// Turns a command word into the path of an existing regular file. A word without an extension gets
// ".bat", one ending in .bat in any case stays as it is, and another extension, as in "A.EXE",
// makes it no batch. The dot is sought in the name alone, so one in a directory does not count.
std::optional<std::string> Interpreter::batch_path(std::string_view word) {
  std::string_view name = split_path(word).name;
  if (name.empty() || has_wildcard(name)) return std::nullopt;
  std::size_t dot = name.rfind('.');
  std::string path(word);
  if (dot == std::string_view::npos)
    path += ".bat";
  else if (!equal_ignoring_case(name.substr(dot), ".bat"))
    return std::nullopt;
  FileInfo info;
  if (system_.file_info(path, info) != dos::kOk || !info.is_regular) return std::nullopt;
  return path;
}

bool Interpreter::load_batch(const std::string& path, const ParsedLine& parsed, Batch& batch) {
  Handle handle = -1;
  if (system_.open_file(path, Access::kRead, handle) != dos::kOk) {
    complain("Batch file missing");
    errorlevel_ = 1;
    return false;
  }
  std::string text;
  char block[4096];
  std::size_t count = 0;
  DosError error;
  // A successful read of no bytes is the end of the file; an error also ends the loop and is told
  // apart below.
  while ((error = system_.read(handle, block, sizeof block, count)) == dos::kOk && count > 0)
    text.append(block, count);
  (void)system_.close(handle);  // only read from: its close loses nothing
  if (error != dos::kOk) {
    complain("Batch file missing");
    errorlevel_ = 1;
    return false;
  }

  Input lines(system_, Input::Kind::kMemory, -1, std::move(text));
  std::string line;
  while (lines.read_line(line)) batch.lines.push_back(line);
  batch.args.push_back(parsed.command);
  batch.args.insert(batch.args.end(), parsed.arguments.begin(), parsed.arguments.end());
  return true;
}

// A chained batch takes over in the same loop, not in a nested call, and inherits the echo state;
// the caller's comes back after the last one.
void Interpreter::run_batch(Batch batch) {
  // The echo state a batch sets lasts until it ends.
  bool saved_echo = echo_;
  in_batch_ = true;
  for (;;) {
    for (const std::string& raw : batch.lines) {
      // Expanded just before it runs, so a line sees the environment as the earlier lines left it.
      std::string expanded = expand_batch_line(raw, batch.args, system_.environment());
      std::string_view line = skip_blanks(expanded);
      bool hidden = false;
      while (!line.empty() && line.front() == '@') {
        hidden = true;
        line = skip_blanks(line.substr(1));
      }
      // Empty lines and labels do nothing and are never shown.
      if (line.empty() || line.front() == ':') continue;
      if (echo_ && !hidden) {
        streams_.out->write("\r\n");
        streams_.out->write(prompt());
        streams_.out->line(line);
      }
      ParsedLine parsed = parse_command_line(line);
      run_parsed(parsed);
      if (exit_ || chained_) break;
    }
    if (!chained_ || exit_) break;
    // The swap waits until the loop over batch.lines has ended, since it replaces the very lines
    // being walked.
    batch = std::move(*chained_);
    chained_.reset();
  }
  // An exit can leave a chained batch waiting; it must not outlast this run.
  chained_.reset();
  in_batch_ = false;
  echo_ = saved_echo;
}

}  // namespace jorlu::shell
