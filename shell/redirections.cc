// The redirections of a command line: the last of each direction is opened
// before the command runs and closed after it; NUL discards, CON is the
// interpreter's own stream.
#include "shell/dos_path.h"
#include "shell/interpreter.h"

namespace jorlu::shell {

void Interpreter::run_with_redirections(const ParsedLine& parsed) {
  if (parsed.syntax_error) {
    syntax_error();
    return;
  }
  // The last redirection of each direction is the one in force.
  const Redirection* input = nullptr;
  const Redirection* output = nullptr;
  for (const Redirection& r : parsed.redirections)
    (r.kind == RedirectionKind::kInput ? input : output) = &r;

  Streams saved = streams_;
  std::optional<Input> file_in;
  std::optional<Output> file_out;
  Handle in_handle = -1, out_handle = -1;

  if (input && is_null_device(input->target)) {
    streams_.in = &file_in.emplace(system_, Input::Kind::kEmpty);
  } else if (input && !is_console_device(input->target)) {
    if (system_.open_file(input->target, Access::kRead, in_handle) != dos::kOk) {
      complain("File not found - " + input->target);
      errorlevel_ = 1;
      return;
    }
    streams_.in = &file_in.emplace(system_, Input::Kind::kHandle, in_handle);
  }

  if (output && is_null_device(output->target)) {
    streams_.out = &file_out.emplace(system_, Output::Kind::kDiscard);
  } else if (output && !is_console_device(output->target)) {
    DosError error = dos::kFileNotFound;
    if (output->kind == RedirectionKind::kAppend) {
      // Appending: read through to the end, so writes land after it.
      error = system_.open_file(output->target, Access::kReadWrite, out_handle);
      char block[4096];
      std::size_t count = 0;
      while (error == dos::kOk &&
             system_.read(out_handle, block, sizeof block, count) == dos::kOk && count > 0) {
      }
    }
    if (error != dos::kOk) error = system_.create_file(output->target, out_handle);
    if (error != dos::kOk) {
      say("File creation error");
      errorlevel_ = 1;
      // Only read from, and the creation's failure is the one told.
      if (in_handle >= 0) (void)system_.close(in_handle);
      streams_ = saved;
      return;
    }
    streams_.out = &file_out.emplace(system_, Output::Kind::kFile, out_handle);
  }

  run_command(parsed);

  streams_.out->flush();
  bool full = file_out && file_out->short_write();
  streams_ = saved;
  if (out_handle >= 0 && system_.close(out_handle) != dos::kOk) full = true;
  if (in_handle >= 0) (void)system_.close(in_handle);  // only read from: nothing to lose
  if (full) {
    complain("Insufficient disk space");
    errorlevel_ = 1;
  }
}

}  // namespace jorlu::shell
