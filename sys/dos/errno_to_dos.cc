#include "sys/dos/errno_to_dos.h"

#include <cerrno>

namespace jorlu {

DosError dos_error_of(int error_number) {
  switch (error_number) {
    case 0:
      return dos::kOk;
    case ENOENT:
      return dos::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return dos::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return dos::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EBUSY:
    case EINVAL:
      return dos::kAccessDenied;
    case EBADF:
      return dos::kInvalidHandle;
    case ENOMEM:
      return dos::kNotEnoughMemory;
    case EXDEV:
      return dos::kNotSameDevice;
    case EEXIST:
    case ENOTEMPTY:
      return dos::kFileExists;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      // Outside a write (whose short count tells it): no room for the entry.
      return dos::kCannotMake;
    case ETXTBSY:
      return dos::kSharingViolation;
    case EAGAIN:
      return dos::kLockViolation;
    case EROFS:
      return dos::kWriteProtect;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
      return dos::kDriveNotReady;
    case EMEDIUMTYPE:
      return dos::kUnknownMedia;
    case EIO:
    case ESTALE:
    case EUCLEAN:
      return dos::kGeneralFailure;
    default:
      // Nothing that names a missing thing or a broken device: a refusal.
      return dos::kAccessDenied;
  }
}

DosError dos_error_of_lookup(int error_number, const DirectoryThere& directory_there) {
  if (error_number == ENOENT && !directory_there()) return dos::kPathNotFound;
  return dos_error_of(error_number);
}

DosError dos_error_of_open(int error_number, bool writing, const DirectoryThere& directory_there) {
  if (error_number == ENXIO) return dos::kFileNotFound;
  if (error_number == ELOOP && writing) return dos::kAccessDenied;
  return dos_error_of_lookup(error_number, directory_there);
}

DosError dos_error_of_directory_open(int error_number) {
  return error_number == ENOENT ? dos::kPathNotFound : dos_error_of(error_number);
}

DosError dos_error_of_find_name(int error_number, const DirectoryThere& directory_there) {
  if (error_number != ENOENT && error_number != ENOTDIR) return dos_error_of(error_number);
  return directory_there() ? dos::kNoMoreFiles : dos::kPathNotFound;
}

DosError dos_error_of_write(int error_number) {
  if (error_number == ENOSPC || error_number == EDQUOT || error_number == EFBIG) return dos::kOk;
  return dos_error_of(error_number);
}

DosError dos_error_of_flush(int error_number) {
  if (error_number == ENOSPC || error_number == EDQUOT) return dos::kWriteFault;
  return dos_error_of(error_number);
}

DosError dos_error_of_directory_flush(const HostError& error) {
  if (error.call == "open") return dos_error_of_directory_open(error.number);
  return error.number == EINVAL ? dos::kOk : dos_error_of_flush(error.number);
}

DosError dos_error_of_lock(const HostError& error) {
  if (error.call == "open") return dos_error_of_directory_open(error.number);
  switch (error.number) {
    case ECANCELED:
      return dos::kLockViolation;
    case EADDRINUSE:
      return dos::kSharingViolation;
    case ETIMEDOUT:
      return dos::kTimeout;
    case EINVAL:
    case ENOLCK:
    case EOPNOTSUPP:
    case EBADF:
      return dos::kInvalidFunction;
    default:
      return dos_error_of(error.number);
  }
}

DosError dos_error_of_change_directory(int error_number) {
  return error_number == EACCES ? dos::kAccessDenied : dos::kPathNotFound;
}

DosError dos_error_of_execute(int error_number) {
  switch (error_number) {
    case ENOMEM:
    case EAGAIN:
      return dos::kNotEnoughMemory;
    case ENOENT:
    case ENOTDIR:
      return dos::kFileNotFound;
    default:
      return dos::kAccessDenied;
  }
}

}  // namespace jorlu
