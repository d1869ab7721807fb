// Code page 437: the PC display's character for every byte, as UTF-8.
#pragma once

#include <cstdint>
#include <string_view>

namespace jorlu {

// The glyph of `byte` in UTF-8 (1 to 3 bytes, none of them a control code):
// 0x20-0x7E are themselves, 0x01-0x1F and 0x7F their display symbols, 0x00 a
// blank, 0x80-0xFF the accented letters, box drawing and mathematical signs.
std::string_view cp437_glyph(std::uint8_t byte);

}  // namespace jorlu
