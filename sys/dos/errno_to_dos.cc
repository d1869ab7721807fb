/*
 * Turns a host error number into a DOS code in two layers. code_of holds the general table; the
 * functions for particular calls test their exceptions first and mostly leave the rest to it
 * through dos_error_of. An exception has to come before that call, because the table has an answer
 * for any number. The answers for execute and change directory stand alone and never reach the
 * table.
 */
#include "sys/dos/errno_to_dos.h"

#include <cerrno>

namespace jorlu {

namespace {

// The code where nothing about the call changes it.
DosCode code_of(int error_number) {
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
    // EWOULDBLOCK is the same number on Linux, so a case of its own would not compile.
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

// The answer `code`, made of `error`.
DosError answer(DosCode code, const HostError& error) {
  return DosError(code, error);
}

}  // namespace

DosError dos_error_of(const HostError& error) {
  return answer(code_of(error.number), error);
}

DosError dos_error_of_lookup(const HostError& error, const DirectoryThere& directory_there) {
  // The && keeps directory_there from being called unless the number is ENOENT.
  if (error.number == ENOENT && !directory_there()) return answer(dos::kPathNotFound, error);
  return dos_error_of(error);
}

DosError dos_error_of_open(const HostError& error, bool writing,
                           const DirectoryThere& directory_there) {
  // The table would call ENXIO a drive that is not ready, so it is caught here.
  if (error.number == ENXIO) return answer(dos::kFileNotFound, error);
  // When reading, ELOOP goes on to the table and becomes path not found.
  if (error.number == ELOOP && writing) return answer(dos::kAccessDenied, error);
  return dos_error_of_lookup(error, directory_there);
}

DosError dos_error_of_directory_open(const HostError& error) {
  return error.number == ENOENT ? answer(dos::kPathNotFound, error) : dos_error_of(error);
}

DosError dos_error_of_find_name(const HostError& error, const DirectoryThere& directory_there) {
  // Unlike the plain look-up, ENOTDIR also asks about the directory here.
  if (error.number != ENOENT && error.number != ENOTDIR) return dos_error_of(error);
  return answer(directory_there() ? dos::kNoMoreFiles : dos::kPathNotFound, error);
}

DosError dos_error_of_write(const HostError& error) {
  // The code is success with a failure behind it, so a caller that tests only the code must also
  // compare the byte count.
  if (error.number == ENOSPC || error.number == EDQUOT || error.number == EFBIG)
    return answer(dos::kOk, error);
  return dos_error_of(error);
}

DosError dos_error_of_flush(const HostError& error) {
  // EFBIG is not caught here and gets the table's kCannotMake.
  if (error.number == ENOSPC || error.number == EDQUOT) return answer(dos::kWriteFault, error);
  return dos_error_of(error);
}

DosError dos_error_of_directory_flush(const HostError& error) {
  // The open is sorted out first because EINVAL means something else there: from the open it ends
  // as access denied, from the flush as success.
  if (error.call == HostCall::kOpen) return dos_error_of_directory_open(error);
  // A file system that cannot flush a directory on its own has nothing to flush.
  if (error.number == EINVAL) return dos::kOk;
  return dos_error_of_flush(error);
}

DosError dos_error_of_lock(const HostError& error) {
  if (error.call == HostCall::kOpen) return dos_error_of_directory_open(error);
  // ETIMEDOUT and EBADF differ from the table, where they mean a drive not ready and an invalid
  // handle.
  switch (error.number) {
    case ECANCELED:
      return answer(dos::kLockViolation, error);
    case EADDRINUSE:
      return answer(dos::kSharingViolation, error);
    case ETIMEDOUT:
      return answer(dos::kTimeout, error);
    case EINVAL:
    case ENOLCK:
    case EOPNOTSUPP:
    case EBADF:
      return answer(dos::kInvalidFunction, error);
    default:
      return dos_error_of(error);
  }
}

DosError dos_error_of_change_directory(const HostError& error) {
  // Only EACCES counts as a refusal; EPERM, access denied in the table, is path not found here.
  return answer(error.number == EACCES ? dos::kAccessDenied : dos::kPathNotFound, error);
}

DosError dos_error_of_execute(const HostError& error) {
  // EAGAIN here means no process could be had, not the table's lock violation.
  switch (error.number) {
    case ENOMEM:
    case EAGAIN:
      return answer(dos::kNotEnoughMemory, error);
    case ENOENT:
    case ENOTDIR:
      return answer(dos::kFileNotFound, error);
    default:
      return answer(dos::kAccessDenied, error);
  }
}

}  // namespace jorlu
