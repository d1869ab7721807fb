// Who runs the program and where its standard error goes: what the operator's
// lines need of the host beyond the DOS services.
#pragma once

#include <cstdint>
#include <string>

namespace jorlu {

// Whether the program runs with the rights of root (effective user 0).
bool runs_as_root();

// The login name of a user number, as /etc/passwd gives it; "user N" when
// the file names none (a user of another name service).
std::string user_name(std::uint32_t user);

// Whether standard error is the journal's stream: JOURNAL_STREAM, as systemd
// sets it ("DEVICE:INODE", decimal), names the device and inode of handle 2.
bool standard_error_is_journal();

}  // namespace jorlu
