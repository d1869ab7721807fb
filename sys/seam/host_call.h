// The host calls whose failure a HostError reports, one value per call the
// hosts make. The errno mapping above the seam branches on these, never on
// text; the text is the call's own name, for messages.
#pragma once

#include <cstdint>
#include <string_view>

namespace jorlu {

enum class HostCall : std::uint8_t {
  kOpen,          // open a file or a directory (open, lock_directory, sync_directory, ...)
  kRead,          // read
  kWrite,         // write
  kClose,         // close
  kSeek,          // seek, position, next_data
  kTruncate,      // truncate
  kSync,          // sync, sync_directory
  kSetTime,       // set_modification_time
  kHandleFacts,   // fstat
  kLock,          // lock, lock_directory
  kLink,          // link
  kStat,          // stat
  kLinkFacts,     // lstat
  kMayExecute,    // may_execute
  kMayWrite,      // may_write
  kFreeSpace,     // free_space
  kUnlink,        // unlink
  kRename,        // rename
  kRealPath,      // real_path
  kList,          // list
  kWatch,         // watch
  kStartNotices,  // watch: the channel the notices come through
  kRun,           // run
  kMoveHandle,    // lock_directory: the directory's handle moved above the standard ones
  kTakeWaitPlace  // lock_directory: the one place of the run that waits
};

// The host's name of the call: "open", "fsync", "linkat", ...
constexpr std::string_view host_call_name(HostCall call) {
  switch (call) {
    case HostCall::kOpen:
      return "open";
    case HostCall::kRead:
      return "read";
    case HostCall::kWrite:
      return "write";
    case HostCall::kClose:
      return "close";
    case HostCall::kSeek:
      return "lseek";
    case HostCall::kTruncate:
      return "ftruncate";
    case HostCall::kSync:
      return "fsync";
    case HostCall::kSetTime:
      return "futimens";
    case HostCall::kHandleFacts:
      return "fstat";
    case HostCall::kLock:
      return "flock";
    case HostCall::kLink:
      return "linkat";
    case HostCall::kStat:
      return "stat";
    case HostCall::kLinkFacts:
      return "lstat";
    case HostCall::kMayExecute:
      return "access";
    case HostCall::kMayWrite:
      return "faccessat";
    case HostCall::kFreeSpace:
      return "statvfs";
    case HostCall::kUnlink:
      return "unlink";
    case HostCall::kRename:
      return "rename";
    case HostCall::kRealPath:
      return "realpath";
    case HostCall::kList:
      return "opendir";
    case HostCall::kWatch:
      return "inotify_add_watch";
    case HostCall::kStartNotices:
      return "inotify_init1";
    case HostCall::kRun:
      return "posix_spawn";
    case HostCall::kMoveHandle:
      return "fcntl";
    case HostCall::kTakeWaitPlace:
      return "bind";
  }
  return "?";
}

}  // namespace jorlu
