/*
 * Checks the translation of host error numbers in two steps: errno to a DOS error, then that DOS
 * error to the failure number the program raises for it. One table drives both, and the second
 * step works on the result of the first, so a wrong translation can show up in both checks.
 */
#include "sys/host/errno_to_dos.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "sys/failure.h"

namespace jorlu {
namespace {

// Host errors by meaning, and what the program finally makes of the critical
// ones.
TEST(ErrnoToDos, ByMeaning) {
  struct Case {
    int error_number;
    // Tells which part of the name was not there. It decides between two answers for ENOENT in the
    // table; ENOTDIR gives path not found even with kFile.
    Missing missing;
    DosError dos;
    int failure;  // the critical error's failure number, 0 for none
  };
  const Case cases[] = {
      {0, Missing::kFile, dos::kOk, 0},
      {ENOENT, Missing::kFile, dos::kFileNotFound, 0},
      {ENOENT, Missing::kPath, dos::kPathNotFound, 0},
      {ENOTDIR, Missing::kFile, dos::kPathNotFound, 0},
      {EMFILE, Missing::kFile, dos::kTooManyOpenFiles, 0},
      {ENFILE, Missing::kFile, dos::kTooManyOpenFiles, 0},
      {EACCES, Missing::kFile, dos::kAccessDenied, 0},
      {EPERM, Missing::kFile, dos::kAccessDenied, 0},
      {EISDIR, Missing::kFile, dos::kAccessDenied, 0},
      {ENOMEM, Missing::kFile, dos::kNotEnoughMemory, 0},
      {EEXIST, Missing::kFile, dos::kFileExists, 0},
      {ENOSPC, Missing::kFile, dos::kCannotMake, 0},
      {EXDEV, Missing::kFile, dos::kNotSameDevice, 0},
      {EROFS, Missing::kFile, dos::kWriteProtect, 70},
      {ETXTBSY, Missing::kFile, dos::kSharingViolation, 70},
      {EIO, Missing::kFile, dos::kGeneralFailure, 57},
      {ENXIO, Missing::kFile, dos::kDriveNotReady, 71},
      {EPROTO, Missing::kFile, dos::kAccessDenied, 0},  // anything else: a refusal
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("errno " + std::to_string(c.error_number));
    DosError dos = dos_error_from_errno(c.error_number, c.missing);
    EXPECT_EQ(dos, c.dos);
    EXPECT_EQ(critical_failure(dos), c.failure);
  }
}

}  // namespace
}  // namespace jorlu
