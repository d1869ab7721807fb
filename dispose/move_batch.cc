#include "dispose/dispose_ticket.h"
#include "sys/dos/dos_path_rules.h"
#include "sys/text.h"

namespace jorlu {

namespace {

// The interpreter expands '%' before it parses a batch line; doubled, every
// '%' of a name or a directory reaches the command as written.
std::string percent_doubled(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

}  // namespace

MoveBatch move_batch(std::string_view inbound_directory, std::string_view file_name,
                     std::string_view destination_directory) {
  std::string inbound_file =
      file_in(percent_doubled(inbound_directory), percent_doubled(file_name));
  std::string destination = percent_doubled(destination_directory);
  // The file the copy makes in the destination, by the interpreter's own
  // join: a drive alone ("E:") is its current directory, not its root.
  std::string arrived = join_path(destination, percent_doubled(file_name));

  MoveBatch batch;
  batch.echo_off = "@echo off";
  batch.copy = "copy " + inbound_file + " " + destination + " >nul";
  // The inbound file goes only once its copy has arrived in the destination.
  batch.guarded_delete = "if not errorlevel 1 if exist " + arrived + " del " + inbound_file;
  // The copy's word ends at the first blank: the name's padding is not in it.
  batch.source = announced_file(inbound_directory, file_name);
  return batch;
}

std::string announced_file(std::string_view inbound_directory, std::string_view file_name) {
  return file_in(inbound_directory, without_trailing_blanks(file_name));
}

}  // namespace jorlu
