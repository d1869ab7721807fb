#include "sys/dos/case_memory.h"

#include <algorithm>

#include "sys/text.h"

namespace jorlu {

namespace {

// About a thousand entries (ext4 and tmpfs alike).
constexpr std::uint64_t kWorthWatching = 24 * 1024;
// 64 spellings and more.
constexpr std::size_t kLettersWorthWatching = 6;

}  // namespace

void CaseMemory::forget() {
  known_ = false;
  made_.clear();
  if (watching_) host_.unwatch();
  watching_ = false;
}

bool CaseMemory::watch(const std::string& directory, const HostStat& facts,
                       std::string_view component) {
  // A small directory is read again cheaply, a name of few letters looked up
  // in few spellings; a watch costs a kernel object, and the process's exit
  // waits some milliseconds for the kernel to let go of it.
  auto letters =
      static_cast<std::size_t>(std::count_if(component.begin(), component.end(), is_letter));
  if (letters < kLettersWorthWatching || facts.size < kWorthWatching) return false;
  forget();
  if (!host_.watch(directory)) return false;
  watching_ = true;
  directory_ = directory;
  component_ = component;
  device_ = facts.device;
  inode_ = facts.inode;
  return true;
}

// Applies the notices waiting, in the order the host gave them.
void CaseMemory::apply_notices() {
  for (const Notice& notice : host_.take_notices()) {
    if (notice.kind == Notice::Kind::kLost) {
      known_ = false;
      continue;
    }
    if (!equal_ignoring_case(notice.name, component_)) continue;
    if (notice.kind == Notice::Kind::kMade)
      made_.insert(notice.name);
    else
      made_.erase(notice.name);
  }
}

bool CaseMemory::knows_answer(const std::string& directory, std::string_view component,
                              std::optional<std::string>& out) {
  if (!known_ || directory != directory_ || component != component_) return false;
  apply_notices();
  // The path may name another directory by now.
  HostResult<HostStat> now = host_.stat(directory);
  if (!known_ || !now || now->device != device_ || now->inode != inode_) {
    forget();
    return false;
  }
  out = made_.empty() ? std::nullopt : std::optional<std::string>(*made_.begin());
  return true;
}

}  // namespace jorlu
