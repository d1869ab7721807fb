// The first entry of a host directory, in byte order, whose name equals a
// given component when both are upper-cased (only a to z have a case). Two
// ways to the same answer: read the whole directory, or look up each spelling
// that could match, in increasing byte order, until one exists. The first
// costs in proportion to the directory, the second in proportion to the
// spellings (2 to the number of letters); each look-up takes the cheaper.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sys/seam/host.h"

namespace jorlu {

// The match in the host directory `directory`, whose facts are `facts`, or
// nothing. Either way, by its estimate of the directory's size.
std::optional<std::string> first_case_match(Host& host, const std::string& directory,
                                            const HostStat& facts, std::string_view component);

// The two ways on their own, for the one to be checked against the other.
std::optional<std::string> scan_for_case_match(Host& host, const std::string& directory,
                                               std::string_view component);
// `unsure` is set when a look-up failed for another reason than a missing
// entry (no search permission, a name too long): then only the scan can tell.
std::optional<std::string> probe_for_case_match(Host& host, const std::string& directory,
                                                std::string_view component, bool& unsure);

}  // namespace jorlu
