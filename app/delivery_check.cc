#include "app/delivery_check.h"

#include "app/host_text.h"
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
  if (handle_ >= 0) (void)system_->close(handle_);  // opened to watch, only: nothing to lose
  handle_ = -1;
}

MoveStart look_before_move(System& system, std::string_view inbound_directory,
                           std::string_view file_name, std::string_view destination_directory) {
  MoveStart start;
  start.source =
      std::string(inbound_directory) + "\\" + std::string(without_trailing_blanks(file_name));
  FileInfo info;
  start.arrived = system.file_info(start.source, info) == dos::kOk;
  if (start.arrived) {
    start.host_path = info.host_path;
    Handle handle;
    if (info.is_regular && system.open_file(start.source, Access::kRead, handle) == dos::kOk)
      start.watch = SourceWatch(system, handle);
    start.source_read_only = info.attributes & attr::kReadOnly;
  }
  start.destination_is_directory =
      system.file_info(destination_directory, info) == dos::kOk && info.is_directory;
  start.copy =
      std::string(destination_directory) + "\\" + std::string(without_trailing_blanks(file_name));
  if (start.source_read_only && start.destination_is_directory &&
      system.file_info(start.copy, info) == dos::kOk) {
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
  if (!start.source_read_only || !start.destination_is_directory ||
      system.file_info(start.source, source) != dos::kOk ||
      system.file_info(start.copy, copy) != dos::kOk || !copy.is_regular ||
      copy.size != source.size)
    return false;
  return !start.copy_was_there || copy.device != start.copy_device ||
         copy.inode != start.copy_inode || copy.ctime_ns != start.copy_ctime_ns;
}

}  // namespace

Delivery delivery_of(System& system, const MoveStart& start, std::string_view area,
                     std::string_view file_name, std::string_view inbound_directory,
                     std::string_view destination_directory) {
  std::string file(without_trailing_blanks(file_name));
  std::string inbound = name_and_host_path(system, inbound_directory);
  std::string destination = name_and_host_path(system, destination_directory);
  if (!start.arrived)
    return {false, "area " + std::string(area) + ": " + file +
                       " was not delivered: it was not in the " + "inbound " + inbound +
                       " when its ticket was handled, and its ticket is deleted; " +
                       "should it arrive, it stays in the inbound unmoved"};
  // The batch is written over a file of its own name and deleted after it
  // ran: that file is gone whatever the copy did, and only a copy of the batch
  // could have reached the area.
  if (equal_ignoring_case(file, "JOTEMP.BAT"))
    return {false, "area " + std::string(area) + ": " + file +
                       " has the move batch's name: the batch was written over it in the "
                       "inbound " +
                       inbound + ", so it was not delivered and its bytes are lost"};
  if (!still_there(system, start)) return {true, {}};
  if (copy_arrived(system, start)) {
    // Read-only only where the look-up still tells so.
    FileInfo info;
    bool read_only =
        system.file_info(start.source, info) == dos::kOk && (info.attributes & attr::kReadOnly);
    std::string why = read_only ? " (it is read-only)" : "";
    return {true, "area " + std::string(area) + ": " + file + " was copied to " + destination +
                      ", but its inbound file could not be deleted" + why +
                      " and stays in the inbound " + inbound};
  }
  if (!start.destination_is_directory) {
    FileInfo info;
    std::string made =
        system.file_info(destination_directory, info) == dos::kOk && !info.is_directory
            ? " (the copy made a file of that name)"
            : "";
    return {false, "area " + std::string(area) + ": the destination directory " + destination +
                       " does not exist" + made + "; " + file +
                       " was not delivered and stays in the inbound " + inbound};
  }
  return {false, "area " + std::string(area) + ": " + file + " was not delivered to " +
                     destination + "; it stays in the inbound " + inbound};
}

}  // namespace jorlu
