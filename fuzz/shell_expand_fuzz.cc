// The '%' expansion of a batch line from the fuzz input, then the parse the
// interpreter does next. Arguments and environment are fixed; one value is
// long, so that a few references reach the longest line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "shell/command_line.h"
#include "shell/expand.h"

namespace {

using jorlu::shell::expand_batch_line;
using jorlu::shell::kLongestExpandedLine;

const std::vector<std::string> kArguments = {"jotemp", "C:\\BBS\\IN\\FILE.ZIP", "%1", ""};
const std::vector<std::string> kEnvironment = {"COMSPEC=C:\\COMMAND.COM",
                                               "Path=C:\\DOS",
                                               "PATH=C:\\BIN",
                                               "LOOP=%LOOP%",
                                               "EMPTY=",
                                               "=odd",
                                               "NOEQUALS",
                                               "LONG=" + std::string(1000, 'L')};

// `text` with every '%' doubled: it expands back to `text`.
std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  std::string expanded = expand_batch_line(line, kArguments, kEnvironment);
  if (expanded.size() > kLongestExpandedLine) std::abort();
  if (line.find('%') == std::string_view::npos && expanded != line.substr(0, kLongestExpandedLine))
    std::abort();
  jorlu::shell::parse_command_line(expanded);

  if (expand_batch_line(escaped(line), kArguments, kEnvironment) !=
      line.substr(0, kLongestExpandedLine))
    std::abort();
  return 0;
}
