// The run-time failure numbers the services raise, one row each: its number,
// its name (the constant in failure::) and the message the failure report
// shows for it. The constants and failure_message() (failure.h) are made
// from these rows.
#pragma once

// ROW(number, name, message)
#define JORLU_FAILURES(ROW)                                \
  ROW(5, kIllegalFunctionCall, "Illegal function call")    \
  ROW(7, kOutOfMemory, "Out of memory")                    \
  ROW(14, kOutOfStringSpace, "Out of string space")        \
  ROW(24, kDeviceTimeout, "Device timeout")                \
  ROW(25, kDeviceFault, "Device fault")                    \
  ROW(27, kOutOfPaper, "Out of paper")                     \
  ROW(52, kBadFileNameOrNumber, "Bad file name or number") \
  ROW(53, kFileNotFound, "File not found")                 \
  ROW(54, kBadFileMode, "Bad file mode")                   \
  ROW(55, kFileAlreadyOpen, "File already open")           \
  ROW(57, kDeviceIoError, "Device I/O error")              \
  ROW(61, kDiskFull, "Disk full")                          \
  ROW(62, kInputPastEnd, "Input past end of file")         \
  ROW(64, kBadFileName, "Bad file name")                   \
  ROW(67, kTooManyFiles, "Too many files")                 \
  ROW(68, kDeviceUnavailable, "Device unavailable")        \
  ROW(70, kPermissionDenied, "Permission denied")          \
  ROW(71, kDiskNotReady, "Disk not ready")                 \
  ROW(72, kDiskMediaError, "Disk-media error")             \
  ROW(75, kPathFileAccessError, "Path/File access error")  \
  ROW(76, kPathNotFound, "Path not found")

namespace jorlu::failure {

#define JORLU_FAILURE_CONSTANT(number, name, message) constexpr int name = number;
JORLU_FAILURES(JORLU_FAILURE_CONSTANT)
#undef JORLU_FAILURE_CONSTANT

}  // namespace jorlu::failure
