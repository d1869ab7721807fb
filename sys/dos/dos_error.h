// The answers of the system layer: DOS error codes, never errno.
#pragma once

#include <cstdint>

namespace jorlu {

using DosError = std::uint16_t;

namespace dos {
constexpr DosError kOk = 0;
constexpr DosError kInvalidFunction = 1;  // the service is not there (locking on this file system)
constexpr DosError kFileNotFound = 2;
constexpr DosError kPathNotFound = 3;
constexpr DosError kTooManyOpenFiles = 4;
constexpr DosError kAccessDenied = 5;
constexpr DosError kInvalidHandle = 6;
constexpr DosError kNotEnoughMemory = 8;
constexpr DosError kBadFormat = 11;
constexpr DosError kInvalidData = 13;
constexpr DosError kInvalidDrive = 15;
constexpr DosError kCurrentDirectory = 16;  // attempt to remove the current directory
constexpr DosError kNotSameDevice = 17;
constexpr DosError kNoMoreFiles = 18;
// Critical errors (what DOS hands its critical-error handler).
constexpr DosError kWriteProtect = 19;
constexpr DosError kUnknownUnit = 20;
constexpr DosError kDriveNotReady = 21;
constexpr DosError kCrcError = 23;
constexpr DosError kSeekError = 25;
constexpr DosError kUnknownMedia = 26;
constexpr DosError kSectorNotFound = 27;
constexpr DosError kOutOfPaper = 28;
constexpr DosError kWriteFault = 29;
constexpr DosError kReadFault = 30;
constexpr DosError kGeneralFailure = 31;
constexpr DosError kSharingViolation = 32;
constexpr DosError kLockViolation = 33;
constexpr DosError kDeviceNotReady = 162;  // character device not ready
// Others.
constexpr DosError kFileExists = 80;
constexpr DosError kCannotMake = 82;
constexpr DosError kTimeout = 121;  // a wait ran past its bound
}  // namespace dos

}  // namespace jorlu
