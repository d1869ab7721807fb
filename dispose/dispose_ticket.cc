#include "dispose/dispose_ticket.h"

#include "dispose/copy_report_file.h"
#include "dispose/stated_check.h"

#include "sys/commands/commands.h"
#include "sys/console/colours.h"
#include "sys/dos/dos_path_rules.h"
#include "sys/failure.h"
#include "sys/failure_numbers.h"
#include "sys/files/channel_numbers.h"
#include "sys/seam/host_path.h"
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
  std::string source = announced_file(inbound_directory, file_name);
  EntryKind kind;
  if (system.entry_kind(source, kind) != dos::kOk) return false;
  return kind != EntryKind::kOrdinary;
}

namespace {

// A name the move can take: a plain file name, and no DOS device's, which
// stands in every directory and names no file there (a copy onto NUL would
// discard the data and count as copied).
void refuse_unless_movable_name(std::string_view name, std::string_view operation) {
  if (!is_plain_file_name(name))
    raise_failure(failure::kBadFileName, std::string(operation) + ", no plain file name:", name);
  if (!device_of_name(without_trailing_blanks(name)).empty())
    raise_failure(failure::kBadFileName, std::string(operation) + ", a DOS device's name:", name);
}

void dispose_orphan(System& system, Console& console, Channels& channels, const Disposition& d) {
  console.set_colour(colour::kLightRed);
  if (d.deletes_orphans) {
    console.print_item("Orphan File Deleted!", Separator::kLineEnd);
    refuse_unless_movable_name(d.ticket_file_name, "delete the orphan");
    // Under the ticket's own spelling: the mapping takes the host file of
    // exactly that spelling where there is one, and only otherwise the one
    // that equals it case-blind. An upper-cased name would be found exactly
    // as another file where the inbound holds both spellings.
    delete_files(system, channels, d.ticket_file_name);
  } else {
    console.print_item("Orphan File Not Deleted...", Separator::kLineEnd);
  }
}

constexpr int kBatchChannel = channel::kMoveBatch;

// The announced name as the batch writes it: the host spelling the mapping
// finds for it now, once, so that the copy, the guard and the deletion all
// name that one file, whatever spelling of the name arrives meanwhile. The
// ticket's trailing blanks stay after it; a file not there keeps the
// ticket's spelling.
std::string host_spelling(System& system, std::string_view inbound_directory,
                          std::string_view name) {
  std::string_view bare = without_trailing_blanks(name);
  FileInfo info;
  if (system.file_info(file_in(inbound_directory, bare), info) != dos::kOk)
    return std::string(name);
  std::string_view host = host_last_component(info.host_path);
  // The mapping only ever changes the case of letters; anything else is no
  // spelling of this name.
  if (!equal_ignoring_case(host, bare)) return std::string(name);
  return std::string(host) + std::string(name.substr(bare.size()));
}

void move_file(System& system, Console& console, Channels& channels, const Disposition& d) {
  console.set_colour(colour::kWhite);
  console.print_item("Moving to ", Separator::kNone);
  console.print_item(d.destination_directory, Separator::kLineEnd);
  refuse_unless_movable_name(d.ticket_file_name, "move the announced file");
  if (names_anything_but_an_ordinary_file(system, d.inbound_directory, d.ticket_file_name))
    raise_failure(failure::kBadFileName,
                  "move the announced file, no ordinary file:", d.ticket_file_name);

  MoveBatch batch = move_batch(d.inbound_directory,
                               host_spelling(system, d.inbound_directory, d.ticket_file_name),
                               d.destination_directory);
  channels.open_channel("jotemp.bat", kBatchChannel, Mode::kOutput);
  channels.write_line(kBatchChannel, {batch.echo_off});
  channels.write_line(kBatchChannel, {batch.copy});
  channels.write_line(kBatchChannel, {batch.guarded_delete});
  channels.close_channel(kBatchChannel);

  {
    // For this batch only, also when it does not start.
    StatedForTheBatch stated(system, batch.source, d.stated_size, d.stated_crc);
    ReportForTheBatch report(system, d.inbound_directory);
    run_command(system, console, "command /c jotemp.bat");
  }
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
