// LinuxHost: the notices of names made and removed in one watched directory,
// from the kernel (inotify).
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

#include "sys/linux/linux_calls.h"
#include "sys/linux/linux_host.h"

namespace jorlu {

namespace {

// Turns inotify records into Notice values for one directory at a time. watch drops the former
// watch, opens the descriptor on first use, empties its queue and adds the new watch; take_notices
// then collects what has queued since. Both read through read_notices, where a null `out`
// discards.
constexpr std::uint32_t kNoticed = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM |
                                   IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

HostStatus LinuxHost::watch(const std::string& directory) {
  unwatch();
  if (notices_ < 0) notices_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (notices_ < 0) return on_linux::failed(HostCall::kStartNotices, directory);
  // Drained before the new watch is added, so none of its records are lost.
  read_notices(nullptr);  // those of an earlier watch
  watch_ = ::inotify_add_watch(notices_, directory.c_str(), kNoticed);
  if (watch_ < 0) return on_linux::failed(HostCall::kWatch, directory);
  return {};
}

std::vector<Notice> LinuxHost::take_notices() {
  std::vector<Notice> out;
  read_notices(&out);
  return out;
}

void LinuxHost::unwatch() {
  if (watch_ >= 0) ::inotify_rm_watch(notices_, watch_);
  watch_ = -1;
}

// In the order the kernel queued them.
void LinuxHost::read_notices(std::vector<Notice>* out) {
  if (notices_ < 0) return;
  alignas(struct inotify_event) char buffer[8192];
  for (;;) {
    ssize_t got = ::read(notices_, buffer, sizeof buffer);
    if (got <= 0) return;  // EAGAIN: none left
    for (ssize_t at = 0; at < got;) {
      const auto* notice = reinterpret_cast<const struct inotify_event*>(buffer + at);
      // Advanced before any `continue`, or the loop would stay on one record.
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + notice->len);
      if (!out) continue;
      // Tested before the watch number, since an overflow record carries -1 there.
      if (notice->mask & IN_Q_OVERFLOW) {
        out->push_back(Notice{Notice::Kind::kLost, {}});
        continue;
      }
      if (notice->wd != watch_ || watch_ < 0) continue;
      // IN_IGNORED and IN_UNMOUNT arrive unasked. A deleted directory can give kLost twice, for
      // itself and for its ended watch.
      if (notice->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
        out->push_back(Notice{Notice::Kind::kLost, {}});
        continue;
      }
      // `len` counts padding zeros: "a.txt" may come with 16 and is cut to 5.
      std::string name(notice->name, notice->len ? ::strnlen(notice->name, notice->len) : 0);
      // A rename within the directory gives kRemoved for the old name, then kMade for the new.
      if (notice->mask & (IN_CREATE | IN_MOVED_TO))
        out->push_back(Notice{Notice::Kind::kMade, std::move(name)});
      else if (notice->mask & (IN_DELETE | IN_MOVED_FROM))
        out->push_back(Notice{Notice::Kind::kRemoved, std::move(name)});
    }
  }
}

}  // namespace jorlu
