// The command interpreter: runs command lines and batch files against the
// system layer. Ordinary command errors are reported on the interpreter's
// streams and set ERRORLEVEL; nothing is thrown for them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/command_line.h"
#include "shell/streams.h"
#include "sys/dos/system.h"

namespace jorlu::shell {

// The streams a command writes to and reads from.
struct Streams {
  Output* out;
  Output* err;
  Input* in;
};

// The text after the first "/C" (or "/c") word of an invocation tail, blanks
// before it skipped; nothing when there is no such word.
std::optional<std::string_view> slash_c_line(std::string_view tail);

// How dir and copy count files: "        2 file(s)".
std::string file_count(std::size_t count);

class Interpreter {
 public:
  // A top-level interpreter on the standard handles.
  explicit Interpreter(System& system);
  // A nested interpreter (the `command` command): the same system, the
  // caller's streams, a fresh echo state and ERRORLEVEL.
  Interpreter(System& system, Streams streams, int depth);
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // "/C LINE" runs LINE; anything else reads lines from standard input. The
  // exit status: the last ERRORLEVEL.
  int run_invocation(std::string_view tail);
  // One line as typed: no '%' expansion.
  void run_line(std::string_view line);
  // Lines from the input with a prompt, until `exit` or the end of the input.
  void run_interactive();

  // Standard error is the journal's stream: each line written there starts
  // with its syslog priority.
  void set_journal(bool journal) { journal_ = journal; }

  int errorlevel() const { return errorlevel_; }
  bool echo_on() const { return echo_; }
  bool exit_requested() const { return exit_; }

 private:
  struct Batch {
    std::vector<std::string> lines;
    std::vector<std::string> args;  // %0 to %9
  };

  // The line with its redirections in force, then the piped rest.
  void run_parsed(ParsedLine& parsed);
  void run_with_redirections(const ParsedLine& parsed);
  // Dispatch by the command word.
  void run_command(const ParsedLine& parsed);
  // The command of an `if`: its redirections are already in force.
  void run_text(std::string_view text);

  void echo_command(std::string_view text);
  void if_command(std::string_view tail);
  bool exists(std::string_view spec);
  void dir_command(const std::vector<std::string>& arguments);
  std::string shown_directory(std::string_view directory);
  void copy_command(const std::vector<std::string>& arguments);
  // A file to copy: its path and host spelling; its facts when it was named
  // (and so looked up already), else they are looked up when it is copied.
  struct CopySource {
    std::string path;
    std::string host_name;
    std::optional<FileInfo> info;
  };
  bool copy_file(const CopySource& file, const std::string& target);
  std::string copy_data(Handle in, Handle out, std::uint64_t size, const std::string& source,
                        const std::string& target, std::uint32_t* crc);
  bool read_through(Handle in, const std::string& source);
  // `message`, with the answer of the call that failed kept for the report.
  std::string copy_failed(const DosError& answer, std::string message);
  bool copy_not_created(DosError error, const std::string& source, const std::string& target);
  void del_command(const std::vector<std::string>& arguments);
  void command_command(std::string_view tail);

  // The batch file a command word names (with or without ".bat").
  std::optional<std::string> batch_path(std::string_view word);
  bool load_batch(const std::string& path, const ParsedLine& parsed, Batch& batch);
  void run_batch(Batch batch);

  // The current drive and its current directory: "D:\IN", "D:\" at the root.
  std::string current_place();
  std::string prompt();
  // A line on standard output / standard error, in the order written.
  void say(std::string_view text);
  // A line on standard error: an error (a warning to the journal), or a
  // notice of nothing amiss (an info), its control bytes escaped.
  void complain(std::string_view text);
  void notice(std::string_view text);
  void error_line(std::string_view priority, std::string_view text);
  void syntax_error();

  System& system_;
  std::unique_ptr<Output> own_out_, own_err_;
  std::unique_ptr<Input> own_in_;
  Streams streams_;
  int depth_ = 0;
  int errorlevel_ = 0;
  bool echo_ = true;
  bool exit_ = false;
  bool journal_ = false;
  // The answer of the call that failed the file being copied, if one did.
  DosError copy_failure_;
  bool in_batch_ = false;
  // A batch named from a batch replaces it, as DOS chains batches.
  std::unique_ptr<Batch> chained_;
};

}  // namespace jorlu::shell
