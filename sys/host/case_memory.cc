#include "sys/host/case_memory.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sys/text.h"

namespace jorlu {

namespace {

constexpr std::uint32_t kNoticed = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM |
                                   IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// About a thousand entries (ext4 and tmpfs alike).
constexpr off_t kWorthWatching = 24 * 1024;
// 64 spellings and more.
constexpr std::size_t kLettersWorthWatching = 6;

}  // namespace

CaseMemory::~CaseMemory() {
  if (notices_ >= 0) ::close(notices_);
}

void CaseMemory::forget() {
  known_ = false;
  made_.clear();
  if (watch_ >= 0) ::inotify_rm_watch(notices_, watch_);
  watch_ = -1;
}

bool CaseMemory::watch(int dir_fd, const std::string& directory, std::string_view component) {
  // A small directory is read again cheaply, a name of few letters looked up
  // in few spellings; a watch costs a kernel object, and the process's exit
  // waits some milliseconds for the kernel to let go of it.
  auto letters =
      static_cast<std::size_t>(std::count_if(component.begin(), component.end(), is_letter));
  if (letters < kLettersWorthWatching) return false;
  struct stat info;
  if (::fstat(dir_fd, &info) != 0 || info.st_size < kWorthWatching) return false;
  forget();
  if (notices_ < 0) notices_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (notices_ < 0) return false;
  drain();  // notices of an earlier watch
  // The very directory open as dir_fd, whatever its path means meanwhile.
  std::string self = "/proc/self/fd/" + std::to_string(dir_fd);
  watch_ = ::inotify_add_watch(notices_, self.c_str(), kNoticed);
  if (watch_ < 0) return false;
  directory_ = directory;
  component_ = component;
  device_ = info.st_dev;
  inode_ = info.st_ino;
  return true;
}

void CaseMemory::found_none() {
  known_ = watch_ >= 0;
}

// Applies the notices waiting, in the order the kernel queued them.
void CaseMemory::drain() {
  alignas(struct inotify_event) char buffer[8192];
  for (;;) {
    ssize_t got = ::read(notices_, buffer, sizeof buffer);
    if (got <= 0) return;  // EAGAIN: none left
    for (ssize_t at = 0; at < got;) {
      const auto* notice = reinterpret_cast<const struct inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + notice->len);
      if (notice->mask & IN_Q_OVERFLOW) {
        known_ = false;
        continue;
      }
      if (notice->wd != watch_ || watch_ < 0) continue;
      if (notice->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
        known_ = false;
        continue;
      }
      std::string_view name(notice->name, notice->len ? ::strnlen(notice->name, notice->len) : 0);
      if (!equal_ignoring_case(name, component_)) continue;
      if (notice->mask & (IN_CREATE | IN_MOVED_TO))
        made_.insert(std::string(name));
      else
        made_.erase(std::string(name));
    }
  }
}

bool CaseMemory::knows_answer(const std::string& directory, std::string_view component,
                              std::optional<std::string>& out) {
  if (!known_ || directory != directory_ || component != component_) return false;
  drain();
  // The path may name another directory by now.
  struct stat info;
  if (!known_ || ::stat(directory.c_str(), &info) != 0 || info.st_dev != device_ ||
      info.st_ino != inode_) {
    forget();
    return false;
  }
  out = made_.empty() ? std::nullopt : std::optional<std::string>(*made_.begin());
  return true;
}

}  // namespace jorlu
