// Whether a move delivered: what the move starts from is looked at before its
// batch runs, and the inbound afterwards. The batch itself decides nothing
// here; this only tells the operator what it left.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sys/host/system.h"

namespace jorlu {

struct MoveStart {
  std::string source;     // inbound\file, the ticket's name without its padding
  bool arrived = false;   // the source was there when the batch was written
  std::string host_path;  // the host file it named then, the one the batch moves
  bool destination_is_directory = false;
};

MoveStart look_before_move(System& system, std::string_view inbound_directory,
                           std::string_view file_name, std::string_view destination_directory);

// After the batch: the line for a file that did not deliver (it is still in
// the inbound, or it had not arrived), or nothing when it went.
std::optional<std::string> undelivered_line(System& system, const MoveStart& start,
                                            std::string_view area, std::string_view file_name,
                                            std::string_view inbound_directory,
                                            std::string_view destination_directory);

}  // namespace jorlu
