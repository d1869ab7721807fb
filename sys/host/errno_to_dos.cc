/*
 * Turns host error numbers into the DOS codes that callers see. One general table serves as the
 * base. The flush and lock variants pick out the few numbers that mean something else for their
 * operation and pass the rest to it, while the directory and spawn variants answer from short
 * lists of their own. ENOENT is ambiguous, so the path-aware lookup checks the parent directory on
 * the host before it asks the table.
 */
#include "sys/host/errno_to_dos.h"

#include <sys/stat.h>

#include <cerrno>

#include "sys/host/name_mapping.h"

namespace jorlu {

// `missing` matters for ENOENT alone; every other number gives the same answer whatever the caller
// passes.
DosError dos_error_from_errno(int error_number, Missing missing) {
  switch (error_number) {
    case 0:
      return dos::kOk;
    case ENOENT:
      return missing == Missing::kPath ? dos::kPathNotFound : dos::kFileNotFound;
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

// Taken out before the table, which would answer kCannotMake for both, as if a directory entry
// were lacking.
DosError flush_error_from_errno(int error_number) {
  if (error_number == ENOSPC || error_number == EDQUOT) return dos::kWriteFault;
  return dos_error_from_errno(error_number);
}

// The table would call EINVAL a refused access and EBADF a bad handle. EAGAIN goes on to it and
// comes back as kLockViolation.
DosError lock_error_from_errno(int error_number) {
  if (error_number == EINVAL || error_number == ENOLCK || error_number == EOPNOTSUPP ||
      error_number == EBADF)
    return dos::kInvalidFunction;
  return dos_error_from_errno(error_number);
}

DosError directory_error_from_errno(int error_number) {
  return error_number == EACCES ? dos::kAccessDenied : dos::kPathNotFound;
}

// EAGAIN means here that no process could be started, so the table with its lock violation is not
// used.
DosError spawn_error_from_errno(int error_number) {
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

// The extra look at the host is spent on ENOENT only. The number comes by value, so the stat in
// missing_at may overwrite errno.
DosError dos_error_at(int error_number, const std::string& path) {
  if (error_number != ENOENT) return dos_error_from_errno(error_number);
  return dos_error_from_errno(ENOENT, missing_at(path));
}

// stat follows links, so a parent that is a link to a directory counts as there; a parent that is
// a plain file gives kPath.
Missing missing_at(const std::string& path) {
  struct stat info;
  std::string parent = host_parent(path);
  if (::stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return Missing::kFile;
  return Missing::kPath;
}

}  // namespace jorlu
