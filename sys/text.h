// The string rules the logic uses on texts (byte strings).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace jorlu {

// The text limit: no text holds more bytes than this.
constexpr std::size_t kTextLimit = 32767;

std::string upper_case(std::string_view text);  // a-z to A-Z, nothing else
std::string lower_case(std::string_view text);  // A-Z to a-z, nothing else
char upper_byte(char c);
char lower_byte(char c);
// A to Z or a to z: the only bytes that case-folding changes.
bool is_letter(char c);

// The last n bytes; the whole text when n is at least its length. A count
// below zero is the caller's to refuse: the text rules raise no failures.
std::string right_part(std::string_view text, std::size_t n);

// Drops leading bytes 0x20 and nothing else.
std::string trim_leading_blanks(std::string_view text);

// 1-based position of the first occurrence of pattern; 0 when absent or text empty;
// 1 for an empty pattern in a non-empty text.
std::size_t position(std::string_view text, std::string_view pattern);

// A byte that no DOS file name holds: a blank or any byte below it, a
// wildcard, a drive or directory separator, or one of the special bytes below.
bool is_reserved_in_file_names(char c);
// One of " + , ; < = > [ ] |: bytes that have no place in a name wherever it
// is written, the drive and directory part included.
bool is_special_in_file_names(char c);

// The DOS device a file name stands for ("NUL", "CON", "AUX", "PRN",
// "CLOCK$", "COM1" to "COM4", "LPT1" to "LPT3"), by its base: the part before
// the first dot or colon, in any case, so "nul.tar.gz" and "Con:" are devices
// too. Empty when the name is no device's. Such a name stands in every
// directory and names no file there.
std::string_view device_of_name(std::string_view name);

// Whether a DOS name starts with a drive: its second byte is a colon, and its
// first byte is the drive ("D:\IN", "d:x"; "1:" names a drive no table has).
bool has_drive_prefix(std::string_view name);
// DOS names no directory by nothing: an empty path, or a drive alone.
bool names_no_directory(std::string_view path);

// Drops trailing bytes 0x20: blanks after a name part are padding, as in a
// DOS directory entry.
std::string_view without_trailing_blanks(std::string_view text);

// The text with every byte below 0x20 and 0x7F written as \xNN (lower-case
// hex): a text from a ticket, a name or the environment shown this way can
// neither end a line nor start one, nor reach a terminal as a control byte.
std::string with_control_bytes_escaped(std::string_view text);
// The same in double quotes, as a line names a word it was given.
std::string quoted_and_escaped(std::string_view text);

// Equality after upper-casing both sides (only a-z folded).
bool equal_ignoring_case(std::string_view a, std::string_view b);

}  // namespace jorlu
