// The two ticket reductions on every line of the fuzz input (lines end at CR,
// as a ticket's lines do; LF and NUL stay inside them).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/ticket_lines.h"

namespace {

bool is_suffix(std::string_view part, std::string_view line) {
  return part.size() <= line.size() && line.substr(line.size() - part.size()) == part;
}

std::string_view without_leading_blanks(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

void check(std::string_view line) {
  // Line 1: a blank-free start, at most 8 characters, the end of the line.
  std::string tag = jorlu::area_tag_of(line);
  if (tag.size() > 8 || !is_suffix(tag, line) || (!tag.empty() && tag.front() == ' ')) std::abort();
  std::string_view last8 = line.size() <= 8 ? line : line.substr(line.size() - 8);
  if (tag != without_leading_blanks(last8)) std::abort();

  // Lines 2 to 4: what follows the first blank, or the whole blank-free line.
  std::string name = jorlu::file_name_of(line);
  std::size_t blank = line.find(' ');
  std::string_view expected =
      blank == std::string_view::npos ? line : without_leading_blanks(line.substr(blank + 1));
  if (name != expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  check(input);  // the whole input as one line
  for (std::size_t end; (end = input.find('\r')) != std::string_view::npos;) {
    check(input.substr(0, end));
    input.remove_prefix(end + 1);
  }
  check(input);
  return 0;
}
