// DryHost at start and at end, and what belongs to a process: the programs it
// runs (in-process, through the runner), the watch of a directory, the
// directory lock.
#include <algorithm>
#include <cerrno>

#include "sys/dry/child_view.h"
#include "sys/dry/dry_host.h"

namespace jorlu {

namespace {

using namespace dry_call;

}  // namespace

DryHost::DryHost(Host& disk, Terminal& terminal)
    : disk_(disk),
      terminal_(terminal),
      break_on_(disk.break_checking()),
      root_user_(disk.runs_as_root()),
      user_(disk.effective_user()) {
  processes_.push_back(&self_);
}

DryHost::~DryHost() {
  for (auto& [handle, file] : handles_)
    if (file.disk_handle >= 0) (void)disk_.close(file.disk_handle);
  for (const CachedHandle& cached : disk_handles_) (void)disk_.close(cached.handle);
}

// As the child would start: in its working directory, which must be there
// and searchable, with a program that is a file it may run.
HostStatus DryHost::run(const std::string& program, const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment,
                        const std::string& working_directory) {
  ++run_count_;
  HostResult<Directory> place = directory_at(working_directory, kPosixSpawn, program);
  if (!place) return place.error();
  if (HostStatus search = disk_.may_execute(place->disk_path); !search)
    return as_own(search.error(), kPosixSpawn, program);
  HostResult<Place> at = place_of(program, kPosixSpawn);
  if (!at) return at.error();
  HostResult<HostStat> facts = facts_at(*at, /*follow=*/true, kPosixSpawn, program);
  if (!facts) return facts.error();
  if (facts->kind == HostKind::kDirectory) return error(EACCES, kPosixSpawn, program);
  if (HostStatus runnable = may_execute(program); !runnable)
    return as_own(runnable.error(), kPosixSpawn, program);

  ChildRun asked{program, arguments, std::nullopt};
  if (runner_) {
    // The child's working directory is what it would find: every symlink
    // resolved, as the kernel gives it.
    HostResult<std::string> real = real_path_of(*place, kPosixSpawn, program);
    ChildView child(*this, environment, real ? *real : working_directory);
    try {
      asked.status = runner_(child, program, arguments);
      if (!asked.status) guesses_.push_back({Guess::Kind::kProgramNotRun, program, 0});
    } catch (...) {
      // The program would have ended abnormally; its parent goes on.
      guesses_.push_back({Guess::Kind::kProgramFailed, program, 0});
    }
  }
  last_run_ = std::move(asked);
  return {};
}

// --- Notices ------------------------------------------------------------------------

HostStatus DryHost::watch(const std::string& directory) {
  return watch_in(self_, directory);
}

std::vector<Notice> DryHost::take_notices() {
  return take_notices_in(self_);
}

void DryHost::unwatch() {
  unwatch_in(self_);
}

// Only the dry run's own changes are told; a watch needs the directory
// readable.
HostStatus DryHost::watch_in(Process& process, const std::string& directory) {
  unwatch_in(process);
  HostResult<Directory> there = directory_at(directory, kInotifyAddWatch, directory);
  if (!there) return there.error();
  HostResult<int> opened = disk_.open(there->disk_path, OpenOptions{});
  if (!opened) return as_own(opened.error(), kInotifyAddWatch, directory);
  (void)disk_.close(*opened);
  process.watcher.directory = there->id;
  return {};
}

std::vector<Notice> DryHost::take_notices_in(Process& process) {
  return std::exchange(process.watcher.notices, {});
}

void DryHost::unwatch_in(Process& process) {
  process.watcher.directory.reset();
  process.watcher.notices.clear();
}

// --- The directory lock ----------------------------------------------------------------

// No lock is taken. The directory is opened as the lock opens it; a lock
// another process holds would be waited for, and the dry run takes it to
// come free (whether yet another run already waits cannot be told without
// taking the waiter's place).
// The answers the disk's lock would give, found by asking who holds the
// marks, without taking or making one: another run waiting already sends
// this one away; a holder alone would be waited for, which the dry run does
// not do (it says so, and goes on as the run would once the lock came free);
// where the caller may not write the directory there is nothing to guard.
HostStatus DryHost::check_lock(const std::string& path, std::int64_t wait_ms,
                               const std::function<void()>& waiting) {
  HostResult<Directory> there = directory_at(path, kOpen, path);
  if (!there) return there.error();
  HostResult<int> opened = disk_.open(there->disk_path, OpenOptions{});
  if (!opened) return as_own(opened.error(), kOpen, path);
  (void)disk_.close(*opened);  // only opened to meet the directory's own error
  if (!disk_.may_write(there->disk_path)) return {};
  LockHolders holders = disk_.lock_holder(there->disk_path);
  if (holders.lock.pid == 0) return {};
  if (holders.waiting.pid != 0) return error(EADDRINUSE, HostCall::kTakeWaitPlace, path);
  if (wait_ms <= 0) return error(ETIMEDOUT, kFlock, path);
  bool told = std::any_of(guesses_.begin(), guesses_.end(), [&](const Guess& guess) {
    return guess.kind == Guess::Kind::kLockHeld && guess.subject == path &&
           guess.process == holders.lock.pid;
  });
  if (!told) guesses_.push_back({Guess::Kind::kLockHeld, path, holders.lock.pid});
  if (waiting) waiting();
  return {};
}

HostStatus DryHost::lock_directory(const std::string& path, std::int64_t wait_ms,
                                   const std::function<void()>& waiting) {
  return check_lock(path, wait_ms, waiting);
}

LockHolders DryHost::lock_holder(const std::string& path) {
  HostResult<Place> place = place_of(path, kStat);
  if (!place) return {};
  if (place->name.empty()) return disk_.lock_holder(place->directory.disk_path);
  if (const Slot* slot = place->slot)
    return slot->kind == Slot::Kind::kDiskEntry ? disk_.lock_holder(slot->disk_path)
                                                : LockHolders{};
  return disk_.lock_holder(place->disk_path());
}

}  // namespace jorlu
