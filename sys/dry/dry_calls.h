// The names of the host calls the dry host answers for, as the Linux host
// names them in its errors, and the one place its errors are made.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "sys/seam/host_result.h"

namespace jorlu::dry_call {

using Call = std::string_view;

constexpr Call kAccess = "access";
constexpr Call kFaccessat = "faccessat";
constexpr Call kClose = "close";
constexpr Call kFlock = "flock";
constexpr Call kFstat = "fstat";
constexpr Call kFsync = "fsync";
constexpr Call kFtruncate = "ftruncate";
constexpr Call kFutimens = "futimens";
constexpr Call kInotifyAddWatch = "inotify_add_watch";
constexpr Call kLinkat = "linkat";
constexpr Call kLseek = "lseek";
constexpr Call kLstat = "lstat";
constexpr Call kOpen = "open";
constexpr Call kOpendir = "opendir";
constexpr Call kPosixSpawn = "posix_spawn";
constexpr Call kRead = "read";
constexpr Call kRealpath = "realpath";
constexpr Call kRename = "rename";
constexpr Call kStat = "stat";
constexpr Call kStatvfs = "statvfs";
constexpr Call kUnlink = "unlink";
constexpr Call kWrite = "write";

inline HostError error(int number, Call call, std::string subject) {
  return HostError{number, call, std::move(subject)};
}

inline HostError handle_error(int number, Call call, int handle) {
  return error(number, call, "handle " + std::to_string(handle));
}

// The disk's error for a call made on the dry host's behalf, told as the dry
// call's own: its call and the path the caller gave.
inline HostError as_own(const HostError& disk, Call call, const std::string& subject) {
  return error(disk.number, call, subject);
}

}  // namespace jorlu::dry_call
