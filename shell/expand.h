// The '%' expansion of a batch line, done before the line is parsed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace jorlu::shell {

// Longest line an expansion yields; what would go beyond it is dropped.
constexpr std::size_t kLongestExpandedLine = 32767;

// "%%" is one '%'; "%0" to "%9" are the batch's arguments (%0 its name as
// typed; empty beyond the last); "%NAME%" is the value of NAME in
// `environment` ("NAME=value" entries: the exact spelling first, else the
// first that matches ignoring the case of a-z; empty when unset). A '%' with
// no closing '%' is dropped and the text after it kept.
std::string expand_batch_line(std::string_view line, const std::vector<std::string>& args,
                              const std::vector<std::string>& environment);

// The value of `name` in `environment` as above, empty when unset.
std::string_view environment_value(std::string_view name,
                                   const std::vector<std::string>& environment);

}  // namespace jorlu::shell
