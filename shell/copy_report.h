// Why a copy did not deliver, told to the program that ran the batch: where
// its environment names a report file (JORLU_REPORT, a DOS name), a copy that
// fails writes there, in place of what was there, one line: the host's own
// reason (or the DOS answer's meaning where no host call failed), a tab, and
// what failed (the host path the failed call was made on, else the DOS name).
// jorlu reads it for its record after a batch whose file did not arrive.
#pragma once

#include <string>
#include <string_view>

#include "sys/dos/system.h"

namespace jorlu::shell {

inline constexpr std::string_view kReportVariable = "JORLU_REPORT";

// Writes the report where the environment asks for one; nothing otherwise.
// `answer` is what failed; where it carries no host failure, `meaning` says why.
void report_copy_failure(System& system, const DosError& answer, std::string_view meaning,
                         std::string_view name);

}  // namespace jorlu::shell
