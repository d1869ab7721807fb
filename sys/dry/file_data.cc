/*
 * Holds a file's content as a sorted map of changed extents laid over an optional base file on
 * disk. An extent either owns its bytes or refers to a stretch of a disk file, so copying by
 * reference keeps no data in memory. Both kinds of write first clear their range and then put the
 * new extent, which keeps extents from overlapping; reading in pieces relies on that. Positions no
 * extent covers read from the base below base_limit_, and as zeros from there up to size_.
 */
#include "sys/dry/file_data.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace jorlu {

namespace {

constexpr std::uint64_t kNoEnd = std::numeric_limits<std::uint64_t>::max();

}  // namespace

FileData::FileData(std::shared_ptr<const DiskFile> base, std::uint64_t size)
    : base_(std::move(base)), base_limit_(size), size_(size) {}

// Beyond the returned position the file holds only zeros, up to size_.
std::uint64_t FileData::data_end() const {
  std::uint64_t end = base_ ? base_limit_ : 0;
  if (!extents_.empty()) {
    const auto& [start, last] = *extents_.rbegin();
    end = std::max(end, start + last.length);
  }
  return std::min(end, size_);
}

// Extents that straddle an edge are trimmed, and one that spans the whole range is split in two.
// With an extent at 0 of length 10, clear(3, 6) leaves 0 to 3 and 6 to 10.
void FileData::clear(std::uint64_t at, std::uint64_t end) {
  auto it = extents_.upper_bound(at);
  if (it != extents_.begin()) {
    auto before = std::prev(it);
    if (before->first + before->second.length > at) it = before;
  }
  // The parts wait here because a left part has the same key as the extent it comes from, and
  // emplace does nothing while that key is still in the map.
  std::vector<std::pair<std::uint64_t, Extent>> kept_parts;
  while (it != extents_.end() && it->first < end) {
    const std::uint64_t start = it->first;
    Extent& extent = it->second;
    const std::uint64_t extent_end = start + extent.length;
    const bool reference = extent.disk != nullptr;
    kept_ -= extent.bytes.size();
    if (start < at) {
      Extent left = extent;
      left.length = at - start;
      if (!reference) left.bytes.resize(left.length);
      kept_parts.emplace_back(start, std::move(left));
    }
    if (extent_end > end) {
      Extent right = extent;
      std::uint64_t cut = end - start;
      right.length = extent_end - end;
      if (reference)
        right.disk_offset += cut;
      else
        right.bytes = extent.bytes.substr(cut);
      kept_parts.emplace_back(end, std::move(right));
    }
    it = extents_.erase(it);
  }
  for (auto& [start, part] : kept_parts) {
    kept_ += part.bytes.size();
    extents_.emplace(start, std::move(part));
  }
}

// Sequential writes, as a copy makes them, grow the extent before them.
void FileData::put(std::uint64_t at, Extent extent) {
  // The range must already be cleared. Two disk stretches join only if they also adjoin in the
  // same disk file.
  if (auto it = extents_.lower_bound(at); it != extents_.begin()) {
    auto& [start, before] = *std::prev(it);
    if (start + before.length == at) {
      bool both_bytes = !before.disk && !extent.disk;
      bool one_stretch = before.disk && extent.disk && before.disk == extent.disk &&
                         before.disk_offset + before.length == extent.disk_offset;
      if (both_bytes || one_stretch) {
        before.length += extent.length;
        before.bytes += extent.bytes;
        kept_ += extent.bytes.size();
        return;
      }
    }
  }
  kept_ += extent.bytes.size();
  extents_.emplace(at, std::move(extent));
}

void FileData::write(std::uint64_t at, std::string_view bytes) {
  if (bytes.empty()) return;
  clear(at, at + bytes.size());
  Extent extent;
  extent.length = bytes.size();
  extent.bytes = std::string(bytes);
  put(at, std::move(extent));
  size_ = std::max(size_, at + bytes.size());
}

void FileData::write_reference(std::uint64_t at, std::shared_ptr<const DiskFile> disk,
                               std::uint64_t disk_offset, std::uint64_t length) {
  if (length == 0) return;
  clear(at, at + length);
  Extent extent;
  extent.length = length;
  extent.disk = std::move(disk);
  extent.disk_offset = disk_offset;
  put(at, std::move(extent));
  size_ = std::max(size_, at + length);
}

void FileData::resize(std::uint64_t size) {
  if (size < size_) {
    clear(size, kNoEnd);
    // The limit never rises again: cut from 100 to 40 and grown back to 100, the file reads zeros
    // from 40 on, not the base's old bytes.
    base_limit_ = std::min(base_limit_, size);
  }
  size_ = size;
}

// Pieces come in order and without gaps, none at or past size_. A kBytes piece points into the
// extent's own storage, so it holds only until the content changes.
void FileData::pieces(std::uint64_t at, std::uint64_t length,
                      const std::function<void(const Piece&)>& piece) const {
  // Caps the end where at + length would overflow.
  const std::uint64_t end = std::min(size_, length > kNoEnd - at ? kNoEnd : at + length);
  std::uint64_t position = at;
  auto it = extents_.upper_bound(position);
  if (it != extents_.begin()) {
    auto before = std::prev(it);
    if (before->first + before->second.length > position) it = before;
  }
  while (position < end) {
    Piece out;
    out.at = position;
    if (it != extents_.end() && it->first <= position) {
      const Extent& extent = it->second;
      std::uint64_t into = position - it->first;
      out.length = std::min(end, it->first + extent.length) - position;
      if (extent.disk) {
        out.kind = Piece::Kind::kDisk;
        out.disk = extent.disk;
        out.disk_offset = extent.disk_offset + into;
      } else {
        out.kind = Piece::Kind::kBytes;
        out.bytes = extent.bytes.data() + into;
      }
      ++it;
    } else {
      std::uint64_t gap_end = std::min(end, it != extents_.end() ? it->first : kNoEnd);
      if (base_ && position < base_limit_) {
        out.kind = Piece::Kind::kDisk;
        out.disk = base_;
        out.disk_offset = position;
        out.length = std::min(gap_end, base_limit_) - position;
      } else {
        out.kind = Piece::Kind::kZeros;
        out.length = gap_end - position;
      }
    }
    position += out.length;
    piece(out);
  }
}

}  // namespace jorlu
