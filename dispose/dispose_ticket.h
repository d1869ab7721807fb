// Ticket disposition: what becomes of the file one ticket announces.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sys/console/console.h"
#include "sys/dos/system.h"
#include "sys/files/channels.h"

namespace jorlu {

// What the disposition is given: whether the lookup found the ticket's area
// and the destination it read, the announced file, the inbound directory,
// whether the orphan switch is on, and the size and CRC-32 the ticket states
// of its file, which the batch's copy checks (nothing checked where unset).
struct Disposition {
  bool area_found = false;
  std::string_view destination_directory;
  std::string_view ticket_file_name;
  std::string_view inbound_directory;
  bool deletes_orphans = false;
  std::optional<std::uint64_t> stated_size = std::nullopt;
  std::optional<std::uint32_t> stated_crc = std::nullopt;
};

// Moves the announced file into the destination directory through the move
// batch when the area is found, or handles it as an orphan; prints the line
// that says so. The inbound directory must be current.
void dispose_ticket(System& system, Console& console, Channels& channels, const Disposition& d);

// A plain file name: with its trailing blanks aside, not empty, no leading
// dot, no blank or control byte, no wildcard, no drive or directory part, none
// of " + , ; < = > [ ] |.
bool is_plain_file_name(std::string_view name);

// Whether the inbound file a batch would copy is there as something other than
// an ordinary file (a directory, a symlink, a device): the batch is refused.
bool names_anything_but_an_ordinary_file(System& system, std::string_view inbound_directory,
                                         std::string_view file_name);

// The inbound file a ticket announces, as the batch's copy names it: the
// name's padding is not in it.
std::string announced_file(std::string_view inbound_directory, std::string_view file_name);

// The three lines of the move batch, and the source its copy reads as the
// interpreter hands it to the copy (each '%' single, the padding gone).
struct MoveBatch {
  std::string echo_off, copy, guarded_delete;
  std::string source;
};
MoveBatch move_batch(std::string_view inbound_directory, std::string_view file_name,
                     std::string_view destination_directory);

}  // namespace jorlu
