#include "sys/dos/dos_error_meaning.h"

namespace jorlu {

const char* dos_error_meaning(DosError error) {
  switch (error) {
    case dos::kOk:
      return "no error";
    case dos::kInvalidFunction:
      return "invalid function";
    case dos::kFileNotFound:
      return "file not found";
    case dos::kPathNotFound:
      return "path not found";
    case dos::kTooManyOpenFiles:
      return "no handle left";
    case dos::kAccessDenied:
      return "access denied";
    case dos::kInvalidHandle:
      return "invalid handle";
    case dos::kNotEnoughMemory:
      return "not enough memory";
    case dos::kBadFormat:
      return "bad format";
    case dos::kInvalidData:
      return "invalid data";
    case dos::kInvalidDrive:
      return "invalid drive";
    case dos::kCurrentDirectory:
      return "attempt to remove the current directory";
    case dos::kNotSameDevice:
      return "not the same device";
    case dos::kNoMoreFiles:
      return "no more files";
    case dos::kWriteProtect:
      return "disk write-protected (read-only file system)";
    case dos::kUnknownUnit:
      return "unknown unit";
    case dos::kDriveNotReady:
      return "drive not ready";
    case dos::kCrcError:
      return "data error (CRC)";
    case dos::kSeekError:
      return "seek error";
    case dos::kUnknownMedia:
      return "unknown media type";
    case dos::kSectorNotFound:
      return "sector not found";
    case dos::kOutOfPaper:
      return "printer out of paper";
    case dos::kWriteFault:
      return "write fault";
    case dos::kReadFault:
      return "read fault";
    case dos::kGeneralFailure:
      return "general failure (I/O error)";
    case dos::kSharingViolation:
      return "sharing violation";
    case dos::kLockViolation:
      return "lock violation";
    case dos::kTimeout:
      return "the wait ran past its bound";
    case dos::kDeviceNotReady:
      return "device not ready";
    case dos::kFileExists:
      return "file exists";
    case dos::kCannotMake:
      return "cannot make directory entry";
    default:
      return "unknown answer";
  }
}

}  // namespace jorlu
