#include "sys/failure.h"

namespace jorlu {

const char* Failure::what() const noexcept {
  return failure_message(number_);
}

void raise_failure(int number, std::string_view about) {
  throw Failure(number, std::string(about));
}

int critical_failure(DosError error) {
  switch (error) {
    case dos::kSharingViolation:
    case dos::kLockViolation:
    case dos::kWriteProtect:
      return 70;
    case dos::kUnknownUnit:
      return 68;
    case dos::kOutOfPaper:
      return 27;
    case dos::kWriteFault:
      return 25;
    case dos::kDeviceNotReady:
      return 24;
    case dos::kDriveNotReady:
      return 71;
    case dos::kUnknownMedia:
      return 72;
    case dos::kGeneralFailure:
    case dos::kReadFault:
    case dos::kSectorNotFound:
    case dos::kSeekError:
    case dos::kCrcError:
      return 57;
    default:
      return 0;
  }
}

void raise_if_critical(DosError error) {
  if (int n = critical_failure(error)) raise_failure(n);
}

const char* failure_message(int number) {
  switch (number) {
    case 5:
      return "Illegal function call";
    case 7:
      return "Out of memory";
    case 14:
      return "Out of string space";
    case 24:
      return "Device timeout";
    case 25:
      return "Device fault";
    case 27:
      return "Out of paper";
    case 52:
      return "Bad file name or number";
    case 53:
      return "File not found";
    case 54:
      return "Bad file mode";
    case 55:
      return "File already open";
    case 57:
      return "Device I/O error";
    case 61:
      return "Disk full";
    case 62:
      return "Input past end of file";
    case 64:
      return "Bad file name";
    case 67:
      return "Too many files";
    case 68:
      return "Device unavailable";
    case 70:
      return "Permission denied";
    case 71:
      return "Disk not ready";
    case 72:
      return "Disk-media error";
    case 75:
      return "Path/File access error";
    case 76:
      return "Path not found";
    default:
      return "Unprintable error";
  }
}

}  // namespace jorlu
