// The drive state a parent hands to a child in one environment variable: the
// drive table, the current drive and every drive's current directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sys/dos/drive_table.h"

namespace jorlu {

constexpr std::string_view kDriveStateVariable = "JORLU_DOSSTATE";

std::string encode_drive_state(const DriveTable& table);

// The table the text describes, provided its current drive's current
// directory is `working_directory`, as the host gives it (the child was
// started by the system that wrote it, not by someone else with the variable
// left over). Nothing for a malformed text or a mismatch.
std::optional<DriveTable> decode_drive_state(std::string_view text,
                                             std::string_view working_directory,
                                             const PhysicalPath& physical_path);

}  // namespace jorlu
