// The bytes of a file as a dry run has changed it, kept as changes over the
// file the disk holds: what was written, by stretch, over the disk's bytes
// (or over nothing, for a file the run made), cut where it was truncated.
// A stretch copied from a file on the disk is kept as a reference to those
// bytes, not as bytes, so that a copy of a large file costs no memory.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace jorlu {

// A file on the disk: a path that names it there, and who it is, so that a
// later read can tell it still finds the same file.
struct DiskFile {
  std::string path;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

class FileData {
 public:
  // What a read of a stretch finds there.
  struct Piece {
    enum class Kind { kBytes, kDisk, kZeros };
    Kind kind = Kind::kZeros;
    std::uint64_t at = 0;  // where in the file the piece starts
    std::uint64_t length = 0;
    const char* bytes = nullptr;           // kBytes
    std::shared_ptr<const DiskFile> disk;  // kDisk: these bytes of a disk file
    std::uint64_t disk_offset = 0;         // kDisk: where in it
  };

  // A file the run made: empty.
  FileData() = default;
  // A disk file as it stands: `size` bytes of `base`.
  FileData(std::shared_ptr<const DiskFile> base, std::uint64_t size);

  std::uint64_t size() const { return size_; }
  // The end of what holds data (written, or the disk's bytes still showing):
  // what lies beyond it up to the size is a hole.
  std::uint64_t data_end() const;
  // No byte written and none cut: the disk file's own bytes.
  bool untouched() const { return extents_.empty() && base_ && base_limit_ == size_; }
  const std::shared_ptr<const DiskFile>& base() const { return base_; }
  // The bytes kept in memory.
  std::uint64_t kept_bytes() const { return kept_; }

  void write(std::uint64_t at, std::string_view bytes);
  // `length` bytes of `disk` from `disk_offset`, written at `at`.
  void write_reference(std::uint64_t at, std::shared_ptr<const DiskFile> disk,
                       std::uint64_t disk_offset, std::uint64_t length);
  // Cuts or extends the file; an extension reads as zeros.
  void resize(std::uint64_t size);
  // The pieces of [at, at + length), in order, clipped to the size.
  void pieces(std::uint64_t at, std::uint64_t length,
              const std::function<void(const Piece&)>& piece) const;

 private:
  struct Extent {
    std::uint64_t length = 0;
    std::string bytes;                     // kept bytes, or empty for a reference
    std::shared_ptr<const DiskFile> disk;  // a reference
    std::uint64_t disk_offset = 0;
  };
  // Removes what [at, end) covers, keeping the parts of extents outside it.
  void clear(std::uint64_t at, std::uint64_t end);
  void put(std::uint64_t at, Extent extent);

  std::shared_ptr<const DiskFile> base_;
  std::uint64_t base_limit_ = 0;  // the disk's bytes show below this
  std::uint64_t size_ = 0;
  std::uint64_t kept_ = 0;
  std::map<std::uint64_t, Extent> extents_;  // by start; none overlap
};

}  // namespace jorlu
