// Whether a move delivered: what the move starts from is looked at before its
// batch runs, and the inbound afterwards. The batch itself decides nothing
// here; this only tells the operator what it left.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sys/host/system.h"

namespace jorlu {

struct MoveStart {
  std::string source;     // inbound\file, the ticket's name without its padding
  bool arrived = false;   // the source was there when the batch was written
  std::string host_path;  // the host file it named then, the one the batch moves
  bool destination_is_directory = false;
  std::string copy;  // destination\file, where the copy arrives
  // The file already there under that name, if any: a copy replaces it by
  // another file, so an unchanged identity means nothing arrived.
  bool copy_was_there = false;
  std::uint64_t copy_device = 0, copy_inode = 0;
  std::int64_t copy_ctime_ns = 0;
};

MoveStart look_before_move(System& system, std::string_view inbound_directory,
                           std::string_view file_name, std::string_view destination_directory);

// What the batch did: whether the file reached the area, and a line for the
// operator where something stayed in the inbound (empty when nothing did).
struct Delivery {
  bool delivered = false;
  std::string line;
};

Delivery delivery_of(System& system, const MoveStart& start, std::string_view area,
                     std::string_view file_name, std::string_view inbound_directory,
                     std::string_view destination_directory);

}  // namespace jorlu
