// Where one seam call makes several host calls, the call that failed decides
// the DOS answer: the same errno from the directory's open and from the work
// done on it answers differently. A host that reports a failure under the
// wrong call gets the wrong answer, and these rows tell which.
#include <gtest/gtest.h>

#include <cerrno>

#include "sys/dos/errno_to_dos.h"
#include "tests/support/host_call_print.h"

namespace jorlu {
namespace {

struct Row {
  HostCall call;
  int number;
  DosError answer;
};

TEST(CallMapping, FlushingADirectory) {
  const Row rows[] = {
      {HostCall::kOpen, ENOENT, dos::kPathNotFound},  // the directory is not there
      {HostCall::kOpen, ENOTDIR, dos::kPathNotFound},
      {HostCall::kOpen, EACCES, dos::kAccessDenied},
      {HostCall::kOpen, EINVAL, dos::kAccessDenied},
      {HostCall::kSync, EINVAL, dos::kOk},  // nothing to flush on its own
      {HostCall::kSync, ENOSPC, dos::kWriteFault},
      {HostCall::kSync, EIO, dos::kGeneralFailure},
      {HostCall::kSync, ENOENT, dos::kFileNotFound},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(host_call_name(r.call)) + " errno " + std::to_string(r.number));
    EXPECT_EQ(dos_error_of_directory_flush(HostError{r.number, r.call, "/d"}), r.answer);
  }
}

TEST(CallMapping, LockingADirectory) {
  const Row rows[] = {
      {HostCall::kOpen, ENOENT, dos::kPathNotFound},
      {HostCall::kOpen, EINVAL, dos::kAccessDenied},  // the directory's own refusal
      {HostCall::kOpen, EBADF, dos::kInvalidHandle},
      {HostCall::kLock, EINVAL, dos::kInvalidFunction},  // no such lock here
      {HostCall::kLock, ENOLCK, dos::kInvalidFunction},
      {HostCall::kLock, EBADF, dos::kInvalidFunction},
      {HostCall::kLock, ECANCELED, dos::kLockViolation},
      {HostCall::kTakeWaitPlace, EADDRINUSE, dos::kSharingViolation},
      {HostCall::kMoveHandle, EMFILE, dos::kTooManyOpenFiles},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(host_call_name(r.call)) + " errno " + std::to_string(r.number));
    EXPECT_EQ(dos_error_of_lock(HostError{r.number, r.call, "/d"}), r.answer);
  }
}

}  // namespace
}  // namespace jorlu
