/*
 * Replaces the '%' forms of a batch line in one pass from left to right. Inserted arguments and
 * values are not scanned again, so a '%' inside them stays as it is. Both kinds go through one
 * capped append, which keeps the result within the length limit.
 */
#include "shell/expand.h"

#include "sys/text.h"

namespace jorlu::shell {

namespace {

void append(std::string& out, std::string_view text) {
  // Cannot wrap below zero: the caller's loop runs only while `out` is shorter than the limit.
  std::size_t room = kLongestExpandedLine - out.size();
  out.append(text.substr(0, room));
}

}  // namespace

std::string_view environment_value(std::string_view name,
                                   const std::vector<std::string>& environment) {
  // The first match that ignores case is only remembered, as an exact spelling may still follow.
  const std::string* folded = nullptr;
  for (const std::string& entry : environment) {
    std::size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    std::string_view entry_name(entry.data(), eq);
    if (entry_name == name) return std::string_view(entry).substr(eq + 1);
    if (!folded && equal_ignoring_case(entry_name, name)) folded = &entry;
  }
  if (!folded) return {};
  return std::string_view(*folded).substr(folded->find('=') + 1);
}

std::string expand_batch_line(std::string_view line, const std::vector<std::string>& args,
                              const std::vector<std::string>& environment) {
  std::string out;
  std::size_t i = 0;
  while (i < line.size() && out.size() < kLongestExpandedLine) {
    char c = line[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    // A '%' at the end of the line gives '\0' here and so ends up dropped as a lone one.
    char next = i + 1 < line.size() ? line[i + 1] : '\0';
    if (next == '%') {
      out += '%';
      i += 2;
    } else if (next >= '0' && next <= '9') {
      std::size_t n = static_cast<std::size_t>(next - '0');
      if (n < args.size()) append(out, args[n]);
      i += 2;
    } else {
      std::size_t close = line.find('%', i + 1);
      if (close == std::string_view::npos) {
        ++i;  // a lone '%' is dropped
        continue;
      }
      append(out, environment_value(line.substr(i + 1, close - i - 1), environment));
      i = close + 1;
    }
  }
  return out;
}

}  // namespace jorlu::shell
