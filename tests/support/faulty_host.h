// A Host that wraps another and adds faults on top, for tests: the host
// underneath (the disk or memory) does the work until a fault is armed, and
// faults stay armed until cleared. Standard handles 0 to 2 pass straight
// through, never faulted and not counted.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/host_call_print.h"
#include "tests/support/host_wrapper.h"

namespace jorlu::test {

// The calls a refusal can be armed on and that are counted.
enum class Call {
  kOpen,    // every open, those that make the file among them
  kCreate,  // an open that makes the file (create_new)
  kOpenUnnamed,
  kRead,
  kWrite,
  kClose,
  kSync,
  kTruncate,
  kUnlink,
  kRename,
  kLink,
  kSyncDirectory,
  kList,
  kStat,  // stat and lstat
  kRun,
  kLockDirectory,
};

class FaultyHost : public HostWrapper {
 public:
  explicit FaultyHost(Host& inner) : HostWrapper(inner) {}

  // A full disk: writes take `bytes` in all, then come back short; a write
  // that can take nothing fails with ENOSPC. nullopt lifts it.
  void set_disk_space(std::optional<std::uint64_t> bytes);
  // No handle left: opens beyond `count` more fail with EMFILE before
  // anything else; closing gives no handle back.
  void set_handles_left(std::optional<int> count);
  // `call` on a host path containing `name_part` (any case; empty matches
  // every path) answers `error_number` instead of doing anything, except that
  // a refused close still closes. For a call on a handle the path is the one
  // it was opened under (for an unnamed file its directory); for link and
  // rename either path counts; for run the program's.
  void refuse(Call call, int error_number, std::string_view name_part = "");
  // Lifts every fault; the counts stay.
  void clear_faults();

  // How often a call was asked for, refused or not.
  int calls(Call call) const { return calls_[static_cast<int>(call)]; }

  HostResult<int> open(const std::string& path, OpenOptions options) override;
  HostResult<int> open_unnamed(const std::string& directory) override;
  HostResult<std::size_t> read(int handle, void* buffer, std::size_t count) override;
  HostResult<std::size_t> write(int handle, const void* data, std::size_t count) override;
  HostStatus close(int handle) override;
  HostStatus sync(int handle) override;
  HostStatus truncate(int handle, std::uint64_t size) override;
  HostStatus link(int handle, const std::string& path) override;
  HostResult<HostStat> stat(const std::string& path) override;
  HostResult<HostStat> lstat(const std::string& path) override;
  HostStatus unlink(const std::string& path) override;
  HostStatus rename(const std::string& from, const std::string& to) override;
  HostStatus sync_directory(const std::string& path) override;
  HostStatus list(
      const std::string& directory, const std::function<bool(std::string_view name)>& wanted,
      const std::function<void(std::string_view name, const HostStat&)>& found) override;
  HostStatus run(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment,
                 const std::string& working_directory) override;
  HostStatus lock_directory(const std::string& path, std::int64_t wait_ms,
                            const std::function<void()>& waiting) override;

 private:
  struct Refusal {
    Call call;
    int error_number;
    std::string name_part;  // lower-cased
  };

  // Counts the call, and gives the error number armed for it on one of
  // `paths`, if any.
  std::optional<int> refusal(Call call, std::initializer_list<std::string_view> paths);
  // The path a handle was opened under; empty when not known.
  std::string_view opened_under(int handle) const;
  // An open faulted with `refused`; on success its handle is used up and its
  // path remembered.
  HostResult<int> opening(std::optional<int> refused, const std::string& path,
                          const std::function<HostResult<int>()>& open);

  std::optional<std::uint64_t> disk_space_;
  std::optional<int> handles_left_;
  std::vector<Refusal> refusals_;
  std::map<int, std::string> opened_under_;
  int calls_[static_cast<int>(Call::kLockDirectory) + 1] = {};
};

}  // namespace jorlu::test
