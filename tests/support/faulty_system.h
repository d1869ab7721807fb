// A System that wraps another and adds faults on top, for tests: the real
// layer underneath does the work until a fault is armed. Faults stay armed
// until cleared.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sys/host/system_wrapper.h"

namespace jorlu::test {

// The operations a refusal can be armed on.
enum class Operation {
  kOpen,       // open_file
  kCreate,     // create_file and begin_replacement
  kRead,       // read of a file handle (not standard input)
  kWrite,      // write to a file handle (not standard output or error)
  kClose,      // close
  kFlushFile,  // flush_file
  kDelete,     // delete_file
  kRename,     // commit_replacement
  kFlushDirectory,
  kFindFirst,
  kSetDirectory,  // set_current_directory
  kExecute,
  kLockDirectory,
};

class FaultySystem : public SystemWrapper {
 public:
  explicit FaultySystem(System& inner) : SystemWrapper(inner) {}

  // Full disk: file writes (not standard handles) take `bytes` in all, then
  // come back short, as a full disk does; nullopt lifts it.
  void set_disk_space(std::optional<std::uint64_t> bytes);
  // No handle left: opens and creates beyond `count` more fail with 4, before
  // the file is looked for; closing gives no handle back.
  void set_handles_left(std::optional<int> count);
  // `operation` on a name whose DOS spelling contains `name_part` (any case;
  // empty matches every name; for read, write, close and flush_file the name
  // the handle was opened under; for rename either name) answers `error`
  // instead of doing anything, except that a refused close still releases
  // the handle. Standard handles 0 to 2 are never faulted.
  void refuse(Operation operation, DosError error, std::string_view name_part = "");
  // Lifts every fault.
  void clear_faults();

  // How often an operation was asked for, refused or not.
  int calls(Operation operation) const;

  // The operations faults can be armed on; the rest pass through.
  DosError set_current_directory(std::string_view path) override;
  DosError open_file(std::string_view path, Access access, Handle& out) override;
  DosError create_file(std::string_view path, Handle& out) override;
  DosError read(Handle h, void* buffer, std::size_t count, std::size_t& count_read) override;
  DosError write(Handle h, const void* data, std::size_t count,
                 std::size_t& count_written) override;
  DosError close(Handle h) override;
  DosError flush_file(Handle h) override;
  DosError delete_file(std::string_view path) override;
  DosError flush_directory(std::string_view path) override;
  // Refused as a creation; its commit as a rename, then as a flush of the directory.
  DosError begin_replacement(std::string_view path, Handle& out,
                             std::optional<FileInfo>& existing) override;
  DosError commit_replacement(Handle h) override;
  DosError find_first(std::string_view spec, std::uint8_t attributes, FindRecord& record) override;
  DosError execute(std::string_view path, std::string_view tail) override;
  DosError lock_directory(std::string_view path) override;

 private:
  struct Refusal {
    Operation operation;
    DosError error;
    std::string name_part;  // upper-cased
  };
  struct OpenName {
    Handle handle;
    std::string name;
  };
  // The armed refusal for `operation` on `name`, 0 when none.
  DosError armed(Operation operation, std::string_view name) const;
  // The same, counting the call.
  DosError refusal(Operation operation, std::string_view name);
  // A refusal or the lack of a handle, before an open or create goes on.
  DosError before_open(Operation operation, std::string_view path);
  // After the inner open or create: on success the handle is used up and its
  // name remembered.
  DosError opened(DosError error, Handle h, std::string_view path);
  std::string name_of(Handle h) const;
  void remember(Handle h, std::string_view name);
  void forget(Handle h);

  std::optional<std::uint64_t> disk_space_;
  std::optional<int> handles_left_;
  std::vector<Refusal> refusals_;
  std::vector<OpenName> open_names_;
  int calls_[static_cast<int>(Operation::kLockDirectory) + 1] = {};
};

}  // namespace jorlu::test
