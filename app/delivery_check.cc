#include "app/delivery_check.h"

#include "app/host_text.h"
#include "sys/text.h"

namespace jorlu {

namespace {

// Whether the host file the batch moved is still in the inbound. Another
// spelling of the name, which the case-blind look-up finds once the moved one
// is gone, is another file.
bool still_there(System& system, const MoveStart& start) {
  FileInfo info;
  return system.file_info(start.source, info) == dos::kOk && info.host_path == start.host_path;
}

}  // namespace

MoveStart look_before_move(System& system, std::string_view inbound_directory,
                           std::string_view file_name, std::string_view destination_directory) {
  MoveStart start;
  start.source =
      std::string(inbound_directory) + "\\" + std::string(without_trailing_blanks(file_name));
  FileInfo info;
  start.arrived = system.file_info(start.source, info) == dos::kOk;
  if (start.arrived) start.host_path = info.host_path;
  start.destination_is_directory =
      system.file_info(destination_directory, info) == dos::kOk && info.is_directory;
  return start;
}

std::optional<std::string> undelivered_line(System& system, const MoveStart& start,
                                            std::string_view area, std::string_view file_name,
                                            std::string_view inbound_directory,
                                            std::string_view destination_directory) {
  std::string file(without_trailing_blanks(file_name));
  std::string inbound = name_and_host_path(system, inbound_directory);
  std::string destination = name_and_host_path(system, destination_directory);
  if (!start.arrived)
    return "area " + std::string(area) + ": " + file + " was not delivered: it was not in the " +
           "inbound " + inbound + " when its ticket was handled, and its ticket is deleted; " +
           "should it arrive, it stays in the inbound unmoved";
  if (!still_there(system, start)) return std::nullopt;
  if (!start.destination_is_directory) {
    FileInfo info;
    std::string made =
        system.file_info(destination_directory, info) == dos::kOk && !info.is_directory
            ? " (the copy made a file of that name)"
            : "";
    return "area " + std::string(area) + ": the destination directory " + destination +
           " does not exist" + made + "; " + file + " was not delivered and stays in the inbound " +
           inbound;
  }
  return "area " + std::string(area) + ": " + file + " was not delivered to " + destination +
         "; it stays in the inbound " + inbound;
}

}  // namespace jorlu
