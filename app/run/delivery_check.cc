#include "app/run/delivery_check.h"

#include "app/account/host_text.h"
#include "dispose/dispose_ticket.h"
#include "sys/dos/dos_path_rules.h"
#include "sys/text.h"

namespace jorlu {

namespace {

// Whether the host file the batch moved is still in the inbound. Another
// spelling of the name, which the case-blind look-up finds once the moved one
// is gone, is another file.
bool still_there(System& system, const MoveStart& start) {
  if (start.watch.unnamed()) return false;
  FileInfo info;
  return system.file_info(start.source, info) == dos::kOk && info.host_path == start.host_path;
}

}  // namespace

bool SourceWatch::unnamed() const {
  FileInfo info;
  return handle_ >= 0 && system_->handle_info(handle_, info) == dos::kOk && info.links == 0;
}

void SourceWatch::close() {
  // Opened for reading only: a failed close loses nothing.
  if (handle_ >= 0) (void)system_->close(handle_);
  handle_ = -1;
}

MoveStart look_before_move(System& system, std::string_view inbound_directory,
                           std::string_view file_name, std::string_view destination_directory) {
  MoveStart start;
  start.source = announced_file(inbound_directory, file_name);
  FileInfo info;
  start.arrived = system.file_info(start.source, info) == dos::kOk;
  if (start.arrived) {
    start.host_path = info.host_path;
    Handle handle;
    if (info.is_regular && system.open_file(start.source, Access::kRead, handle) == dos::kOk)
      start.watch = SourceWatch(system, handle);
  }
  start.destination_is_directory =
      system.file_info(destination_directory, info) == dos::kOk && info.is_directory;
  start.copy = join_path(destination_directory, without_trailing_blanks(file_name));
  std::string_view spelling =
      start.host_path.empty()
          ? without_trailing_blanks(file_name)
          : std::string_view(start.host_path).substr(start.host_path.rfind('/') + 1);
  start.copy_as_spelled = join_path(destination_directory, spelling);
  // Looked up as spelled only: a search of a large area for a name it does
  // not hold would cost more than the move.
  if (start.destination_is_directory &&
      system.file_info_as_spelled(start.copy_as_spelled, info) == dos::kOk) {
    start.copy_was_there = true;
    start.copy_device = info.device;
    start.copy_inode = info.inode;
    start.copy_ctime_ns = info.ctime_ns;
  }
  return start;
}

namespace {

// Whether the copy put a whole file of the source's size in the area: a file
// there now that is not the one there before.
bool copy_arrived(System& system, const MoveStart& start) {
  FileInfo source, copy;
  if (!start.destination_is_directory || system.file_info(start.source, source) != dos::kOk ||
      system.file_info(start.copy, copy) != dos::kOk || !copy.is_regular ||
      copy.size != source.size)
    return false;
  return !start.copy_was_there || copy.device != start.copy_device ||
         copy.inode != start.copy_inode || copy.ctime_ns != start.copy_ctime_ns;
}

}  // namespace

Delivery delivery_of(System& system, const MoveStart& start, std::string_view file_name,
                     std::string_view destination_directory) {
  Delivery delivery;
  std::string file(without_trailing_blanks(file_name));
  delivery.replaced = start.copy_was_there;
  if (!start.arrived) {
    delivery.reason = "it was not in the inbound when the batch was written";
    delivery.subject = shown_with_host_path(system, file, start.source);
    return delivery;
  }
  // The batch is written over a file of its own name and deleted after it
  // ran: that file is gone whatever the copy did, and only a copy of the batch
  // could have reached the area.
  if (equal_ignoring_case(file, "JOTEMP.BAT")) {
    delivery.reason =
        "it has the move batch's name: the batch was written over it, its bytes are lost";
    delivery.subject = shown_with_host_path(system, file, start.source);
    return delivery;
  }
  if (!still_there(system, start)) {
    delivery.delivered = true;
    // A copy lands under another spelling only where the area held the name
    // in that spelling already.
    FileInfo info;
    if (!delivery.replaced)
      delivery.replaced = system.file_info_as_spelled(start.copy_as_spelled, info) != dos::kOk;
    return delivery;
  }
  if (copy_arrived(system, start)) {
    delivery.delivered = true;
    FileInfo info;
    bool read_only =
        system.file_info(start.source, info) == dos::kOk && (info.attributes & attr::kReadOnly);
    delivery.reason = std::string("its inbound file could not be deleted") +
                      (read_only ? " (it is read-only)" : "") + " and stays in the inbound";
    delivery.subject = shown_with_host_path(system, file, start.source);
    return delivery;
  }
  if (!start.destination_is_directory) {
    FileInfo info;
    delivery.reason =
        system.file_info(destination_directory, info) == dos::kOk && !info.is_directory
            ? "the area's directory is a file"
            : "the area's directory does not exist";
    delivery.subject = name_and_host_path(system, destination_directory);
    return delivery;
  }
  delivery.reason = "the copy did not arrive";
  delivery.copy_failed = true;
  delivery.subject = name_and_host_path(system, destination_directory);
  return delivery;
}

}  // namespace jorlu
