// Every DOS answer this system gives, one row each: its number, its name
// (the constant in dos::), the message DOS shows for it, and what it means in
// the words of the operator's standard error lines. The constants
// (dos_error.h) and the look-ups (dos_error_meaning.h) are made from these
// rows, so that an answer is added or changed in one place.
#pragma once

// ROW(number, name, message, meaning)
#define JORLU_DOS_ANSWERS(ROW)                                                                  \
  ROW(0, kOk, "No error", "no error")                                                           \
  /* The service is not there (locking on this file system). */                                 \
  ROW(1, kInvalidFunction, "Invalid function", "invalid function")                              \
  ROW(2, kFileNotFound, "File not found", "file not found")                                     \
  ROW(3, kPathNotFound, "Path not found", "path not found")                                     \
  ROW(4, kTooManyOpenFiles, "Too many open files", "no handle left")                            \
  ROW(5, kAccessDenied, "Access denied", "access denied")                                       \
  ROW(6, kInvalidHandle, "Invalid handle", "invalid handle")                                    \
  ROW(8, kNotEnoughMemory, "Insufficient memory", "not enough memory")                          \
  ROW(11, kBadFormat, "Invalid format", "bad format")                                           \
  ROW(13, kInvalidData, "Invalid data", "invalid data")                                         \
  ROW(15, kInvalidDrive, "Invalid drive specification", "invalid drive")                        \
  ROW(16, kCurrentDirectory, "Attempt to remove current directory",                             \
      "attempt to remove the current directory")                                                \
  ROW(17, kNotSameDevice, "Not same device", "not the same device")                             \
  ROW(18, kNoMoreFiles, "No more files", "no more files")                                       \
  /* Critical errors (what DOS hands its critical-error handler). */                            \
  ROW(19, kWriteProtect, "Write protect error", "disk write-protected (read-only file system)") \
  ROW(20, kUnknownUnit, "Invalid unit", "unknown unit")                                         \
  ROW(21, kDriveNotReady, "Not ready", "drive not ready")                                       \
  ROW(23, kCrcError, "Data error", "data error (CRC)")                                          \
  ROW(25, kSeekError, "Seek error", "seek error")                                               \
  ROW(26, kUnknownMedia, "Unknown media type", "unknown media type")                            \
  ROW(27, kSectorNotFound, "Sector not found", "sector not found")                              \
  ROW(28, kOutOfPaper, "Printer out of paper", "printer out of paper")                          \
  ROW(29, kWriteFault, "Write fault", "write fault")                                            \
  ROW(30, kReadFault, "Read fault", "read fault")                                               \
  ROW(31, kGeneralFailure, "General failure", "general failure (I/O error)")                    \
  ROW(32, kSharingViolation, "Sharing violation", "sharing violation")                          \
  ROW(33, kLockViolation, "Lock violation", "lock violation")                                   \
  ROW(162, kDeviceNotReady, "Device not ready", "device not ready") /* a character device */    \
  /* Others. */                                                                                 \
  ROW(80, kFileExists, "File exists", "file exists")                                            \
  ROW(82, kCannotMake, "Cannot make directory entry", "cannot make directory entry")          \
  ROW(121, kTimeout, "Semaphore timeout", "the wait ran past its bound") /* a bounded wait */
