// System: file handles. Only ordinary files are files to DOS, and whatever
// writes never writes in place where the file has other names too.
#include <cerrno>

#include "sys/dos/errno_to_dos.h"
#include "sys/dos/file_facts.h"
#include "sys/dos/system.h"

namespace jorlu {

DosError System::with_host_path(DosError answer, const std::string& host_path) {
  answer.set_host_path(host_path);
  return answer;
}

DosError System::on_handle(DosError answer, Handle h) {
  if (auto found = opened_.find(h); found != opened_.end()) answer.set_host_path(found->second);
  return answer;
}

// Only ordinary files are files to DOS: a directory is refused as DOS refuses
// it, sockets, pipes and devices are not there at all. A read-only file is
// refused for writing to every user, root included, as DOS refuses it; a file
// made by this very open is the caller's own, whatever its mode. Whatever
// writes never goes through a symlink at the last component: such a name is
// refused as access denied is.
DosError System::open_ordinary(const std::string& host_path, OpenOptions options, Handle& out) {
  bool writing = options.access != OpenAccess::kRead;
  if (writing) options.no_follow = true;
  HostResult<int> opened = host_.open(host_path, options);
  if (!opened)
    return dos_error_of_open(opened.error(), writing, [&] { return directory_there(host_path); });
  HostResult<HostStat> facts = host_.fstat(*opened);
  DosError error = dos::kOk;
  if (!facts)
    error = with_host_path(dos_error_of(facts.error()), host_path);
  else if (facts->kind == HostKind::kRegular)
    error =
        writing && !options.create_new && !facts->owner_writable ? dos::kAccessDenied : dos::kOk;
  else
    error = facts->kind == HostKind::kDirectory ? dos::kAccessDenied : dos::kFileNotFound;
  if (error != dos::kOk) {
    // The refusal is the answer; the close of a handle never handed out adds nothing.
    (void)host_.close(*opened);
    return error;
  }
  out = *opened;
  opened_[out] = host_path;
  return dos::kOk;
}

// Gives the name `path` (host path `host_path`) a file of its own in place of
// the one it shares with other names: a new file, holding the same bytes when
// `keep_data`, replaces it as copy replaces a file, and the other names keep
// the old one untouched.
DosError System::give_name_its_own_file(std::string_view path, const std::string& host_path,
                                        bool keep_data) {
  Handle own = -1;
  std::optional<FileInfo> existing;
  if (DosError error = begin_replacement(path, own, existing)) return error;
  if (keep_data) {
    OpenOptions options;
    options.no_follow = true;
    HostResult<int> old = host_.open(host_path, options);
    if (!old) {
      DosError error = dos_error_of_open(old.error(), /*writing=*/false,
                                         [&] { return directory_there(host_path); });
      // Discards the new file: the open's failure is the answer.
      (void)close(own);
      return error;
    }
    DosError error = dos::kOk;
    char block[65536];
    for (;;) {
      HostResult<std::size_t> got = host_.read(*old, block, sizeof block);
      if (!got) error = with_host_path(dos_error_of(got.error()), host_path);
      if (!got || *got == 0) break;
      std::size_t written = 0;
      error = write(own, block, *got, written);
      if (error == dos::kOk && written != *got) error = dos::kCannotMake;  // no room for it
      if (error != dos::kOk) break;
    }
    // Only read from: its close can lose nothing.
    (void)host_.close(*old);
    if (error != dos::kOk) {
      // Discards the new file: the failure that stopped the copy is the answer.
      (void)close(own);
      return error;
    }
  }
  return commit_replacement(own);
}

// Opens `host_path` for writing, never in place where the file has other
// names too (hard links): the name is given a file of its own first. Linked
// again at once, it is refused as a symlink is.
DosError System::open_own_file(std::string_view path, const std::string& host_path,
                               OpenAccess access, bool keep_data, Handle& out) {
  for (int tries = 0;; ++tries) {
    OpenOptions options;
    options.access = access;
    if (DosError error = open_ordinary(host_path, options, out)) return error;
    HostResult<HostStat> facts = host_.fstat(out);
    if (facts && facts->links <= 1) return dos::kOk;
    // Nothing was written through it yet: its close can lose nothing.
    (void)close(out);
    if (tries == 1) return dos::kAccessDenied;
    if (DosError error = give_name_its_own_file(path, host_path, keep_data)) return error;
  }
}

DosError System::open_file(std::string_view path, Access access, Handle& out) {
  HostPath name;
  if (DosError error = map(path, name)) return error;
  if (access == Access::kRead) return open_ordinary(name.path, OpenOptions{}, out);
  return open_own_file(path, name.path,
                       access == Access::kWrite ? OpenAccess::kWrite : OpenAccess::kReadWrite,
                       /*keep_data=*/true, out);
}

DosError System::create_file(std::string_view path, Handle& out) {
  HostPath name;
  if (DosError error = map(path, name)) return error;
  // A directory or a symlink of that name is refused before anything else.
  if (HostResult<HostStat> there = host_.lstat(name.path);
      there && there->kind != HostKind::kRegular)
    return there->kind == HostKind::kDirectory || there->kind == HostKind::kSymlink
               ? dos::kAccessDenied
               : dos::kCannotMake;
  // An existing file is checked before it is emptied; a missing one is made
  // new, so that no other open can slip in between.
  for (int tries = 0; tries < 2; ++tries) {
    DosError error =
        open_own_file(path, name.path, OpenAccess::kReadWrite, /*keep_data=*/false, out);
    if (error == dos::kOk) {
      HostStatus emptied = host_.truncate(out, 0);
      if (emptied) return dos::kOk;
      DosError error = with_host_path(dos_error_of(emptied.error()), name.path);
      // Nothing was written: the truncation's failure is the answer.
      (void)close(out);
      return error;
    }
    if (error != dos::kFileNotFound) return error;
    OpenOptions made;
    made.access = OpenAccess::kReadWrite;
    made.create_new = true;
    error = open_ordinary(name.path, made, out);
    if (error != dos::kFileExists) return error;
  }
  return dos::kAccessDenied;
}

DosError System::create_new_file(std::string_view path, Handle& out) {
  HostPath name;
  if (DosError error = map(path, name)) return error;
  OpenOptions made;
  made.access = OpenAccess::kReadWrite;
  made.create_new = true;
  return open_ordinary(name.path, made, out);
}

DosError System::read(Handle h, void* buffer, std::size_t count, std::size_t& count_read) {
  count_read = 0;
  HostResult<std::size_t> got = host_.read(h, buffer, count);
  if (!got) return on_handle(dos_error_of(got.error()), h);
  count_read = *got;
  return dos::kOk;
}

DosError System::write(Handle h, const void* data, std::size_t count, std::size_t& count_written) {
  count_written = 0;
  if (count == 0) {
    // DOS cuts the file at the current position on a write of nothing.
    HostResult<std::uint64_t> at = host_.position(h);
    if (!at) return on_handle(dos_error_of(at.error()), h);
    if (HostStatus cut = host_.truncate(h, *at); !cut)
      return on_handle(dos_error_of(cut.error()), h);
    return dos::kOk;
  }
  const char* bytes = static_cast<const char*>(data);
  while (count_written < count) {
    HostResult<std::size_t> put = host_.write(h, bytes + count_written, count - count_written);
    if (!put) return on_handle(dos_error_of_write(put.error()), h);
    if (*put == 0) break;
    count_written += *put;
  }
  return dos::kOk;
}

DosError System::close(Handle h) {
  // A replacement closed before it was put in place is discarded.
  if (auto found = replacements_.find(h); found != replacements_.end()) {
    discard(found->second, h);
    replacements_.erase(found);
  }
  HostStatus closed = host_.close(h);
  DosError error = closed ? DosError() : on_handle(dos_error_of(closed.error()), h);
  opened_.erase(h);
  return error;
}

DosError System::flush_file(Handle h) {
  if (HostStatus synced = host_.sync(h); !synced)
    return on_handle(dos_error_of_flush(synced.error()), h);
  return dos::kOk;
}

DosError System::set_file_time(Handle h, std::int64_t mtime_ns) {
  if (HostStatus set = host_.set_modification_time(h, mtime_ns); !set)
    return on_handle(dos_error_of(set.error()), h);
  return dos::kOk;
}

DosError System::seek(Handle h, std::uint64_t position) {
  if (HostResult<std::uint64_t> at = host_.seek(h, position); !at)
    return on_handle(dos_error_of(at.error()), h);
  return dos::kOk;
}

DosError System::next_data(Handle h, std::uint64_t from, std::uint64_t& start, std::uint64_t& end) {
  HostResult<DataStretch> stretch = host_.next_data(h, from);
  if (!stretch) return on_handle(dos_error_of(stretch.error()), h);
  start = stretch->start;
  end = stretch->end;
  return dos::kOk;
}

DosError System::handle_info(Handle h, FileInfo& out) {
  HostResult<HostStat> facts = host_.fstat(h);
  if (!facts) return on_handle(dos_error_of(facts.error()), h);
  out = file_facts(*facts);
  return dos::kOk;
}

}  // namespace jorlu
