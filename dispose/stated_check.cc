/*
 * Hands the size and CRC-32 stated for a file to the move batch through one environment variable,
 * and works out the actual values of a file on disk. The constructor of StatedForTheBatch sets the
 * variable and its destructor removes it, so the batch has to run within that object's lifetime.
 * Separately, found_size_and_crc opens the file, takes its length from the handle and passes both
 * to read_through, which alternates between skipping holes and reading data.
 */
#include "dispose/stated_check.h"

#include <algorithm>
#include <string>

#include "dispose/dispose_ticket.h"
#include "sys/checksum/crc32.h"
#include "sys/checksum/stated_file.h"
#include "sys/dos/dos_path_rules.h"
#include "sys/text.h"

namespace jorlu {

StatedForTheBatch::StatedForTheBatch(System& system, std::string_view source,
                                     std::optional<std::uint64_t> size,
                                     std::optional<std::uint32_t> crc)
    : system_(system) {
  if (size || crc)
    system_.set_environment_variable(kStatedVariable,
                                     encode_stated_file({std::string(source), size, crc}));
  else
    system_.remove_environment_variable(kStatedVariable);
}

StatedForTheBatch::~StatedForTheBatch() {
  system_.remove_environment_variable(kStatedVariable);
}

namespace {

// Sequential reads of this size keep the disk streaming and the calls few.
constexpr std::size_t kReadSize = 1 << 20;

// The values of the open file's bytes up to `size`: nothing on a read error.
std::optional<FoundValues> read_through(System& system, Handle in, std::uint64_t size) {
  std::string buffer(kReadSize, '\0');
  FoundValues found;
  // An alias, so that the count of bytes handled so far is also the size returned, even from an
  // early return.
  std::uint64_t& position = found.size;
  while (position < size) {
    std::uint64_t start = 0, end = 0;
    if (system.next_data(in, position, start, end) != dos::kOk) return std::nullopt;
    // A range may reach past `size`: with size 10 and data at 4 to 20, end becomes 10, four zero
    // bytes go into the CRC and six bytes are read.
    start = std::min(start, size);
    end = std::min(end, size);
    found.crc = crc32_zeros(found.crc, start - position);
    position = start;
    if (start >= end || system.seek(in, start) != dos::kOk) break;
    while (position < end) {
      std::size_t count = 0;
      std::size_t wanted =
          static_cast<std::size_t>(std::min<std::uint64_t>(kReadSize, end - position));
      if (system.read(in, buffer.data(), wanted, count) != dos::kOk) return std::nullopt;
      if (count == 0) return found;
      found.crc = crc32_update(found.crc, buffer.data(), count);
      position += count;
    }
  }
  found.crc = crc32_zeros(found.crc, size - position);
  position = size;
  return found;
}

}  // namespace

std::optional<FoundValues> found_size_and_crc(System& system, std::string_view inbound_directory,
                                              std::string_view file_name) {
  // The file the batch's copy read: the mapping of the name gives it.
  std::string path = announced_file(inbound_directory, file_name);
  Handle in = -1;
  if (system.open_file(path, Access::kRead, in) != dos::kOk) return std::nullopt;
  FileInfo info;
  std::optional<FoundValues> found;
  // The length is taken once, here, so bytes appended during the reading are not counted.
  if (system.handle_info(in, info) == dos::kOk) found = read_through(system, in, info.size);
  (void)system.close(in);  // only read from
  return found;
}

}  // namespace jorlu
