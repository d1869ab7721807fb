// What a file must be, as jorlu tells its interpreter for the one move batch
// it runs: the source the batch's copy reads, named as the copy line names it,
// and the size and CRC-32 the ticket states. In the child's environment:
//
//   JORLU_STATED=SIZE CRC SOURCE
//
// SIZE in decimal bytes and CRC in 8 hexadecimal digits, each "-" where the
// ticket does not state it; SOURCE the rest of the value, exactly the DOS
// name the copy is given (D:\BBS\IN\Games1.zip). For example
// "JORLU_STATED=2048 CBF43926 D:\BBS\IN\Games1.zip" or
// "JORLU_STATED=- 0000ABCD D:\BBS\IN\Games1.zip". A copy of that source
// into a file checks both while the data passes and puts nothing in place
// where one differs. A value of any other form states nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace jorlu {

constexpr std::string_view kStatedVariable = "JORLU_STATED";

struct StatedFile {
  std::string source;
  std::optional<std::uint64_t> size;
  std::optional<std::uint32_t> crc;
};

// The variable's value; at least one of the size and the CRC is stated.
std::string encode_stated_file(const StatedFile& stated);
// Nothing for a value of another form or one that states neither. The CRC
// may have fewer than 8 digits, in either case.
std::optional<StatedFile> decode_stated_file(std::string_view text);

// A CRC as it is written: 8 hexadecimal digits, upper case.
std::string crc_text(std::uint32_t crc);

}  // namespace jorlu
