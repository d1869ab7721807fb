/*
 * Turns system errors into numbered Failure exceptions and gives each number its message. A caller
 * such as ChannelWriter offers an error to raise_if_critical() first, and raises a number of its
 * own when that returns.
 */
#include "sys/failure.h"
#include "sys/failure_numbers.h"

namespace jorlu {

// The message is a string literal from the failure table, so nothing is allocated here and the
// pointer outlives the exception.
const char* Failure::what() const noexcept {
  return failure_message(number_);
}

std::string Failure::about() const {
  if (name_.empty()) return operation_;
  if (operation_.empty()) return name_;
  return operation_ + " " + name_;
}

void raise_failure(int number, std::string_view operation, std::string_view name, DosError answer) {
  throw Failure(number, std::string(operation), std::string(name), answer);
}

int critical_failure(DosError error) {
  switch (error) {
    case dos::kSharingViolation:
    case dos::kLockViolation:
    case dos::kWriteProtect:
      return failure::kPermissionDenied;
    case dos::kUnknownUnit:
      return failure::kDeviceUnavailable;
    case dos::kOutOfPaper:
      return failure::kOutOfPaper;
    case dos::kWriteFault:
      return failure::kDeviceFault;
    case dos::kDeviceNotReady:
      return failure::kDeviceTimeout;
    case dos::kDriveNotReady:
      return failure::kDiskNotReady;
    case dos::kUnknownMedia:
      return failure::kDiskMediaError;
    case dos::kGeneralFailure:
    case dos::kReadFault:
    case dos::kSectorNotFound:
    case dos::kSeekError:
    case dos::kCrcError:
      return failure::kDeviceIoError;
    default:
      return 0;
  }
}

// No row of the failure table has the number 0, so 0 can mean "not critical": kWriteProtect raises
// 70, while an error without a case returns to the caller.
void raise_if_critical(DosError error, std::string_view operation, std::string_view name) {
  if (int n = critical_failure(error)) raise_failure(n, operation, name, error);
}

// Each table row becomes one case, so two rows with the same number would not compile.
const char* failure_message(int number) {
  switch (number) {
#define JORLU_FAILURE_CASE(number, name, message) \
  case failure::name:                             \
    return message;
    JORLU_FAILURES(JORLU_FAILURE_CASE)
#undef JORLU_FAILURE_CASE
    default:
      return "Unprintable error";
  }
}

}  // namespace jorlu
