#include "dispose/dispose_ticket.h"

#include "config/config_file.h"
#include "sys/commands/commands.h"
#include "sys/console/colours.h"
#include "sys/failure.h"
#include "sys/failure_numbers.h"
#include "sys/files/channel_numbers.h"
#include "sys/text.h"

namespace jorlu {

// Blanks after the name are padding, for this check as for the file name
// resolution; the interpreter's word ends before them.
bool is_plain_file_name(std::string_view name) {
  name = without_trailing_blanks(name);
  if (name.empty() || name.front() == '.') return false;
  for (char c : name)
    if (is_reserved_in_file_names(c)) return false;
  return true;
}

// The copy line follows a symlink and copies every file of a directory: the
// name the batch will read must be an ordinary file, or not there at all (a
// file that has not arrived yet; the batch's guard then keeps everything).
bool names_anything_but_an_ordinary_file(System& system, std::string_view inbound_directory,
                                         std::string_view file_name) {
  std::string source(inbound_directory);
  source += '\\';
  source += without_trailing_blanks(file_name);
  EntryKind kind;
  if (system.entry_kind(source, kind) != dos::kOk) return false;
  return kind != EntryKind::kOrdinary;
}

namespace {

void dispose_orphan(System& system, Console& console, Channels& channels, const Disposition& d) {
  console.set_colour(colour::kLightRed);
  if (orphan_switch_on(d.orphan_switch)) {
    console.print_item("Orphan File Deleted!", Separator::kLineEnd);
    if (!is_plain_file_name(d.ticket_file_name))
      raise_failure(failure::kBadFileName,
                    "delete the orphan, no plain file name:", d.ticket_file_name);
    delete_files(system, channels, upper_case(d.ticket_file_name));
  } else {
    console.print_item("Orphan File Not Deleted...", Separator::kLineEnd);
  }
}

constexpr int kBatchChannel = channel::kMoveBatch;

void move_file(System& system, Console& console, Channels& channels, const Disposition& d) {
  console.set_colour(colour::kWhite);
  console.print_item("Moving to ", Separator::kNone);
  console.print_item(d.destination_directory, Separator::kLineEnd);
  if (!is_plain_file_name(d.ticket_file_name))
    raise_failure(failure::kBadFileName,
                  "move the announced file, no plain file name:", d.ticket_file_name);
  if (names_anything_but_an_ordinary_file(system, d.inbound_directory, d.ticket_file_name))
    raise_failure(failure::kBadFileName,
                  "move the announced file, no ordinary file:", d.ticket_file_name);

  MoveBatch batch = move_batch(d.inbound_directory, d.ticket_file_name, d.destination_directory);
  channels.open_channel("jotemp.bat", kBatchChannel, Mode::kOutput);
  channels.write_line(kBatchChannel, {batch.echo_off});
  channels.write_line(kBatchChannel, {batch.copy});
  channels.write_line(kBatchChannel, {batch.guarded_delete});
  channels.close_channel(kBatchChannel);

  run_command(system, console, "command /c jotemp.bat");
  delete_files(system, channels, "jotemp.bat");
}

}  // namespace

void dispose_ticket(System& system, Console& console, Channels& channels, const Disposition& d) {
  if (d.area_found)
    move_file(system, console, channels, d);
  else
    dispose_orphan(system, console, channels, d);
}

}  // namespace jorlu
