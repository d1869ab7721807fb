// copy SRC [DEST]: each file is written whole beside its destination under
// no name of its own, flushed to the disk with its time, and only then put in
// place (the host's replacement of a file), so a destination file is never
// half-written or wrong and the source can be deleted as soon as the copy
// reports success. Every copy that does not deliver says so on standard error,
// naming the file, even where its standard output goes to NUL. Where jorlu
// states what the source must be (sys/checksum/stated_file.h), the copy
// checks its size before it begins and its CRC-32 over the bytes it moves,
// and puts nothing in place where either differs.
#include <algorithm>

#include "shell/copy_report.h"
#include "shell/dos_path.h"
#include "shell/interpreter.h"
#include "sys/checksum/crc32.h"
#include "sys/checksum/stated_file.h"
#include "sys/dos/dos_error_meaning.h"
#include "sys/dos/find.h"
#include "sys/seam/host_path.h"
#include "sys/text.h"

namespace jorlu::shell {

namespace {

constexpr std::size_t kBlock = 65536;

bool is_copy_switch(std::string_view argument) {
  // Replacing without asking, binary copies and verification are always in force.
  return equal_ignoring_case(argument, "/y") || equal_ignoring_case(argument, "/b") ||
         equal_ignoring_case(argument, "/a") || equal_ignoring_case(argument, "/v");
}

// Why a creation failed, as the line on standard error says it.
std::string creation_reason(DosError error) {
  switch (error) {
    case dos::kAccessDenied:
    case dos::kWriteProtect:
    case dos::kGeneralFailure:
      return dos_error_message(error);
    default:
      return "File creation error";
  }
}

// The source's data on the disk before its copy is put in place: a source
// written without a flush (as a mailer leaves what it receives) could
// otherwise come back empty after a power cut while its copy is there, and
// the next copy of it would empty the copy too. It costs nothing where the
// data is on the disk already. A file system that cannot flush or is
// read-only has nothing waiting to be written.
bool source_flushed(System& system, Handle in) {
  DosError error = system.flush_file(in);
  return error == dos::kOk || error == dos::kAccessDenied || error == dos::kWriteProtect;
}

// What jorlu's environment for this batch states `source` must be, if it
// names this source.
std::optional<StatedFile> stated_for(const System& system, std::string_view source) {
  std::string_view name = kStatedVariable;
  for (const std::string& entry : system.environment()) {
    if (entry.size() <= name.size() || entry.compare(0, name.size(), name) != 0 ||
        entry[name.size()] != '=')
      continue;
    std::optional<StatedFile> stated =
        decode_stated_file(std::string_view(entry).substr(name.size() + 1));
    if (stated && stated->source == source) return stated;
    return std::nullopt;
  }
  return std::nullopt;
}

// "Size differs: stated 2048, found 1024 - D:\IN\GAMES1.ZIP".
std::string differs(std::string_view what, const std::string& stated, const std::string& found,
                    std::string_view source) {
  return std::string(what) + " differs: stated " + stated + ", found " + found + " - " +
         std::string(source);
}

}  // namespace

// A creation that failed: "File creation error" on standard output, where DOS
// users know it, and the reason with the file's name on standard error.
bool Interpreter::copy_not_created(DosError error, const std::string& source,
                                   const std::string& target) {
  report_copy_failure(system_, error, creation_reason(error), target);
  if (error == dos::kPathNotFound) {
    complain("Path not found - " + target);
  } else if (error == dos::kTooManyOpenFiles) {
    complain("Too many open files - " + source);
  } else {
    say("File creation error");
    complain(creation_reason(error) + " - " + source);
  }
  return false;
}

// Reads an open file to its end, as a copy onto NUL does.
bool Interpreter::read_through(Handle in, const std::string& source) {
  std::string buffer(kBlock, '\0');
  std::size_t count = 0;
  DosError error;
  while ((error = system_.read(in, buffer.data(), buffer.size(), count)) == dos::kOk && count > 0) {
  }
  (void)system_.close(in);  // only read from: its close loses nothing
  if (error != dos::kOk) complain("Read error - " + source);
  return error == dos::kOk;
}

// Copies the data of `in` into `out`: the stretches that hold data, each at its
// place, then the size, so that the holes of a sparse file stay holes.
// Whatever beyond `size` is not copied. With `crc`, the CRC-32 of what was
// copied, holes counted as the zeros they read as. A message on failure, ""
// on success.
std::string Interpreter::copy_data(Handle in, Handle out, std::uint64_t size,
                                   const std::string& source, const std::string& target,
                                   std::uint32_t* crc) {
  std::string buffer(kBlock, '\0');
  std::uint64_t position = 0;
  while (position < size) {
    std::uint64_t start = 0, end = 0;
    if (DosError e = system_.next_data(in, position, start, end); e != dos::kOk)
      return copy_failed(e, "Read error - " + source);
    if (start >= size) break;
    end = std::min(end, size);
    if (crc) *crc = crc32_zeros(*crc, start - position);
    if (DosError e = system_.seek(in, start); e != dos::kOk)
      return copy_failed(e, "Read error - " + source);
    if (DosError e = system_.seek(out, start); e != dos::kOk)
      return copy_failed(e, "Write error - " + target);
    for (position = start; position < end;) {
      std::size_t count = 0;
      std::size_t wanted =
          static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, end - position));
      if (DosError e = system_.read(in, buffer.data(), wanted, count); e != dos::kOk)
        return copy_failed(e, "Read error - " + source);
      if (count == 0) return "";  // shorter than it was: the check afterwards tells
      if (crc) *crc = crc32_update(*crc, buffer.data(), count);
      std::size_t done = 0;
      while (done < count) {
        std::size_t written = 0;
        DosError e = system_.write(out, buffer.data() + done, count - done, written);
        if (e != dos::kOk) return copy_failed(e, "Write error - " + target);
        // A write the disk takes none of answers 0 with the host's reason.
        if (written == 0) return copy_failed(e, "Insufficient disk space - " + source);
        done += written;
      }
      position += count;
    }
    if (end <= start) break;
  }
  if (crc) *crc = crc32_zeros(*crc, size - position);
  // A write of nothing sets the size here: a hole at the end has no data to write.
  std::size_t none = 0;
  if (DosError e = system_.seek(out, size); e != dos::kOk)
    return copy_failed(e, "Insufficient disk space - " + source);
  if (DosError e = system_.write(out, "", 0, none); e != dos::kOk)
    return copy_failed(e, "Insufficient disk space - " + source);
  return "";
}

std::string Interpreter::copy_failed(const DosError& answer, std::string message) {
  copy_failure_ = answer;
  return message;
}

// Copies one ordinary file; reports its own failure.
bool Interpreter::copy_file(const CopySource& file, const std::string& target) {
  const std::string& source = file.path;
  copy_failure_ = DosError();
  FileInfo from;
  if (file.info) {
    from = *file.info;
  } else if (system_.file_info(source, from) != dos::kOk || !from.is_regular) {
    complain("File not found - " + source);
    return false;
  }

  Handle in = -1;
  if (DosError error = system_.open_file(source, Access::kRead, in)) {
    complain(error == dos::kAccessDenied       ? "Access denied - " + source
             : error == dos::kTooManyOpenFiles ? "Too many open files - " + source
                                               : "File not found - " + source);
    return false;
  }
  if (is_null_device(target)) return read_through(in, source);
  // What the open file is now: compared with what it is once read.
  FileInfo before;
  if (system_.handle_info(in, before) != dos::kOk) {
    (void)system_.close(in);  // only read from
    complain("Read error - " + source);
    return false;
  }
  if (is_other_device(target)) {
    (void)system_.close(in);  // only read from
    return copy_not_created(dos::kAccessDenied, source, target);
  }
  // A size that differs is told before anything is made.
  std::optional<StatedFile> stated = stated_for(system_, source);
  if (stated && stated->size && *stated->size != before.size) {
    (void)system_.close(in);  // only read from
    complain(differs("Size", std::to_string(*stated->size), std::to_string(before.size), source));
    return false;
  }

  Handle out = -1;
  std::optional<FileInfo> existing;
  if (DosError error = system_.begin_replacement(target, out, existing)) {
    (void)system_.close(in);  // only read from
    return copy_not_created(error, source, target);
  }
  // Any failure from here on: closing the replacement unfinished discards it.
  // The source was only read from, and the replacement is discarded: their
  // closes lose nothing, and `message` is what failed.
  auto fail = [&](std::string_view message) {
    if (in >= 0) (void)system_.close(in);
    if (out >= 0) (void)system_.close(out);
    complain(message);
    report_copy_failure(system_, copy_failure_, message, target);
    return false;
  };
  if (existing) {
    if (existing->device == before.device && existing->inode == before.inode)
      return fail("File cannot be copied onto itself - " + source);
    if (!existing->is_regular) {
      say("File creation error");
      return fail("File creation error - " + source);
    }
    if (existing->attributes & attr::kReadOnly) return fail("Access denied - " + target);
  }

  std::uint32_t crc = 0;
  bool check_crc = stated && stated->crc;
  std::string trouble = copy_data(in, out, before.size, source, target, check_crc ? &crc : nullptr);
  if (!trouble.empty()) return fail(trouble);
  if (!source_flushed(system_, in)) return fail("Write error - " + source);
  // Still being written, or rewritten in place: the copy would lose what
  // comes after or hold a torn mix. The change time catches a rewrite whose
  // size and modification time were put back.
  FileInfo after;
  if (system_.handle_info(in, after) != dos::kOk || after.size != before.size ||
      after.mtime_ns != before.mtime_ns || after.ctime_ns != before.ctime_ns)
    return fail("File changed while it was copied - " + source);
  // The bytes checked are those written: nothing else is put in place.
  if (check_crc && crc != *stated->crc)
    return fail(differs("CRC", crc_text(*stated->crc), crc_text(crc), source));
  (void)system_.close(in);  // only read from
  in = -1;
  // The time is set before the flush, so that it is on the disk with the data.
  if (system_.set_file_time(out, before.mtime_ns) != dos::kOk ||
      system_.flush_file(out) != dos::kOk)
    return fail("Write error - " + target);
  DosError error = system_.commit_replacement(out);
  out = -1;
  if (error == dos::kWriteFault || error == dos::kGeneralFailure) {
    // In place, perhaps, but not known to be on the disk: not reported as arrived.
    complain("Write error - " + target);
    return false;
  }
  if (error != dos::kOk) return copy_not_created(error, source, target);
  return true;
}

void Interpreter::copy_command(const std::vector<std::string>& arguments) {
  std::vector<std::string> names;
  for (const std::string& argument : arguments) {
    if (!is_switch(argument)) {
      names.push_back(argument);
    } else if (!is_copy_switch(argument)) {
      complain("Invalid switch - " + argument);
      errorlevel_ = 1;
      return;
    }
  }
  if (names.empty()) {
    complain("Required parameter missing");
    errorlevel_ = 1;
    return;
  }
  if (names.size() > 2) {
    complain("Too many parameters - " + names[2]);
    errorlevel_ = 1;
    return;
  }
  std::string source = names[0];
  std::string destination = names.size() > 1 ? names[1] : "";

  // The source files, each with its host spelling. A directory copies its files.
  std::vector<CopySource> sources;
  FileInfo info;
  bool search = has_wildcard(split_path(source).name);
  if (!search && system_.file_info(source, info) == dos::kOk) {
    if (info.is_directory) {
      source = join_path(source, "*.*");
      search = true;
    } else if (info.is_regular) {
      sources.push_back({source, std::string(host_last_component(info.host_path)), info});
    }
  }
  if (search) {
    std::string_view directory = split_path(source).directory;
    FindRecord record;
    for (DosError error = system_.find_first(source, 0, record); error == dos::kOk;
         error = system_.find_next(record))
      sources.push_back({join_path(directory, record.found.name), record.found.name, {}});
  }

  std::size_t copied = 0;
  bool all_arrived = true;
  bool into_directory = destination.empty() || names_directory_by_form(destination) ||
                        (system_.file_info(destination, info) == dos::kOk && info.is_directory);
  if (sources.empty()) {
    complain("File not found - " + source);
    all_arrived = false;
  } else if (has_wildcard(split_path(destination).name)) {
    complain("Invalid destination - " + destination);
    all_arrived = false;
  } else if (!into_directory && sources.size() > 1) {
    complain("Cannot copy several files onto one file - " + destination);
    all_arrived = false;
  } else {
    std::string_view directory =
        into_directory ? std::string_view(destination) : split_path(destination).directory;
    // A missing destination directory is found once, before any file is opened.
    bool directory_there = directory.empty() || is_null_device(destination) ||
                           (system_.file_info(directory, info) == dos::kOk && info.is_directory);
    for (const CopySource& file : sources) {
      std::string target = into_directory ? join_path(destination, file.host_name) : destination;
      if (!directory_there) {
        complain("Path not found - " + target);
        all_arrived = false;
      } else if (copy_file(file, target))
        ++copied;
      else
        all_arrived = false;
    }
  }
  say(file_count(copied) + " copied");
  errorlevel_ = all_arrived ? 0 : 1;
}

}  // namespace jorlu::shell
