// The size and CRC-32 a ticket states of its file, checked by the move
// batch's copy as the data passes (JORLU_STATED, sys/checksum/stated_file.h),
// and what the file in the inbound is found to be after a copy refused it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "sys/dos/system.h"

namespace jorlu {

// While it lives, the program's environment (which the batch's interpreter
// gets) states the size and CRC for `source`, the DOS name the batch's copy
// reads (MoveBatch::source); where neither is stated, or once it is gone,
// it states nothing, not even what the program was started with.
class StatedForTheBatch {
 public:
  StatedForTheBatch(System& system, std::string_view source, std::optional<std::uint64_t> size,
                    std::optional<std::uint32_t> crc);
  ~StatedForTheBatch();
  StatedForTheBatch(const StatedForTheBatch&) = delete;
  StatedForTheBatch& operator=(const StatedForTheBatch&) = delete;

 private:
  System& system_;
};

struct FoundValues {
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
};

// The size and CRC-32 of the announced file in the inbound directory (named
// as the disposition is given it, padding and all), read through once from
// its start with a large buffer (its holes counted, not read); nothing when
// it cannot be opened or read. Where it shrinks while it is read, the values
// are those of the bytes there were.
std::optional<FoundValues> found_size_and_crc(System& system, std::string_view inbound_directory,
                                              std::string_view file_name);

}  // namespace jorlu
