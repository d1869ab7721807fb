// The host calls the dry host answers for, by the names the Linux host
// gives them, and the one place its errors are made.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "sys/seam/host_result.h"

namespace jorlu::dry_call {

using Call = HostCall;

constexpr Call kAccess = HostCall::kMayExecute;
constexpr Call kFaccessat = HostCall::kMayWrite;
constexpr Call kClose = HostCall::kClose;
constexpr Call kFlock = HostCall::kLock;
constexpr Call kFstat = HostCall::kHandleFacts;
constexpr Call kFsync = HostCall::kSync;
constexpr Call kFtruncate = HostCall::kTruncate;
constexpr Call kFutimens = HostCall::kSetTime;
constexpr Call kInotifyAddWatch = HostCall::kWatch;
constexpr Call kLinkat = HostCall::kLink;
constexpr Call kLseek = HostCall::kSeek;
constexpr Call kLstat = HostCall::kLinkFacts;
constexpr Call kOpen = HostCall::kOpen;
constexpr Call kOpendir = HostCall::kList;
constexpr Call kPosixSpawn = HostCall::kRun;
constexpr Call kRead = HostCall::kRead;
constexpr Call kRealpath = HostCall::kRealPath;
constexpr Call kRename = HostCall::kRename;
constexpr Call kStat = HostCall::kStat;
constexpr Call kStatvfs = HostCall::kFreeSpace;
constexpr Call kUnlink = HostCall::kUnlink;
constexpr Call kWrite = HostCall::kWrite;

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
