// copy SRC [DEST]: each file is written to a hidden temporary file in the
// destination directory, flushed to the disk and only then renamed into
// place, so a destination file is never half-written or wrong and the source
// can be deleted as soon as the copy reports success.
#include "shell/dos_path.h"
#include "shell/interpreter.h"
#include "sys/host/find.h"
#include "sys/text.h"

namespace jorlu::shell {

namespace {

constexpr std::size_t kBlock = 65536;
constexpr int kTempNameTries = 100;

// ".copy-1a2b3c4d.tmp": a dot name, so no search and no `dir` shows it.
std::string temp_name(std::uint64_t seed) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name = ".copy-";
  std::uint32_t value = static_cast<std::uint32_t>(seed ^ (seed >> 32));
  for (int shift = 28; shift >= 0; shift -= 4) name += kHex[(value >> shift) & 0xf];
  name += ".tmp";
  return name;
}

std::string_view last_host_component(std::string_view host_path) {
  std::size_t slash = host_path.rfind('/');
  return slash == std::string_view::npos ? host_path : host_path.substr(slash + 1);
}

bool is_copy_switch(std::string_view argument) {
  // Replacing without asking, binary copies and verification are always in force.
  return equal_ignoring_case(argument, "/y") || equal_ignoring_case(argument, "/b") ||
         equal_ignoring_case(argument, "/a") || equal_ignoring_case(argument, "/v");
}

}  // namespace

// Copies one ordinary file; reports its own failure. `directory` is the
// destination's directory, where the temporary file goes.
bool Interpreter::copy_file(const CopySource& file, const std::string& target,
                            std::string_view directory) {
  const std::string& source = file.path;
  FileInfo from;
  if (file.info) {
    from = *file.info;
  } else if (system_.file_info(source, from) != dos::kOk || !from.is_regular) {
    complain("File not found - " + source);
    return false;
  }
  FileInfo to;
  DosError target_state = system_.file_info(target, to);
  if (target_state == dos::kOk) {
    if (to.device == from.device && to.inode == from.inode) {
      complain("File cannot be copied onto itself");
      return false;
    }
    if (!to.is_regular) {
      say("File creation error");
      return false;
    }
    if (to.attributes & attr::kReadOnly) {
      complain("Access denied - " + target);
      return false;
    }
  } else if (target_state != dos::kFileNotFound) {
    complain("Path not found - " + target);
    return false;
  }

  Handle in = -1;
  if (DosError error = system_.open_file(source, Access::kRead, in)) {
    complain(error == dos::kAccessDenied       ? "Access denied - " + source
             : error == dos::kTooManyOpenFiles ? std::string("Too many open files")
                                               : "File not found - " + source);
    return false;
  }

  Handle out = -1;
  std::string temp;
  DosError error = dos::kFileExists;
  std::uint64_t seed =
      from.inode * 0x9e3779b97f4a7c15ull ^ static_cast<std::uint64_t>(from.mtime_ns);
  for (int i = 0; i < kTempNameTries && error == dos::kFileExists; ++i) {
    temp = join_path(directory, temp_name(seed + temp_counter_++ * 0x632be59bd9b4e019ull));
    error = system_.create_new_file(temp, 0666, out);
  }
  if (error != dos::kOk) {
    system_.close(in);
    if (error == dos::kTooManyOpenFiles)
      complain("Too many open files");
    else if (error == dos::kPathNotFound)
      complain("Path not found - " + target);
    else
      say("File creation error");
    return false;
  }

  // Any failure from here on leaves no temporary file behind.
  auto fail = [&](std::string_view message, bool on_standard_output = false) {
    if (in >= 0) system_.close(in);
    if (out >= 0) system_.close(out);
    system_.delete_file(temp);
    if (on_standard_output)
      say(message);
    else
      complain(message);
    return false;
  };

  std::string buffer(kBlock, '\0');
  for (;;) {
    std::size_t count = 0;
    if (system_.read(in, buffer.data(), buffer.size(), count) != dos::kOk)
      return fail("Read error - " + source);
    if (count == 0) break;
    std::size_t done = 0;
    while (done < count) {
      std::size_t written = 0;
      DosError write_error = system_.write(out, buffer.data() + done, count - done, written);
      if (write_error != dos::kOk) return fail("Write error - " + target);
      if (written == 0) return fail("Insufficient disk space");
      done += written;
    }
  }
  system_.close(in);
  in = -1;
  // The time is set before the flush, so that it is on the disk with the data.
  if (system_.set_file_time(out, from.mtime_ns) != dos::kOk || system_.flush_file(out) != dos::kOk)
    return fail("Write error - " + target);
  DosError close_error = system_.close(out);
  out = -1;
  if (close_error != dos::kOk) return fail("Write error - " + target);
  if (system_.rename_file(temp, target) != dos::kOk) return fail("File creation error", true);
  if (system_.flush_directory(directory) != dos::kOk) {
    // The copy is complete but not known to be on the disk: not reported as arrived.
    complain("Write error - " + target);
    return false;
  }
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
      sources.push_back({source, std::string(last_host_component(info.host_path)), info});
    }
  }
  if (search) {
    std::string_view directory = split_path(source).directory;
    FindRecord record;
    for (DosError error = system_.find_first(source, 0, record); error == dos::kOk;
         error = system_.find_next(record))
      sources.push_back({std::string(directory) + record.found.name, record.found.name, {}});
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
    for (const CopySource& file : sources) {
      std::string target = into_directory ? join_path(destination, file.host_name) : destination;
      if (copy_file(file, target, directory))
        ++copied;
      else
        all_arrived = false;
    }
  }
  say(file_count(copied) + " copied");
  errorlevel_ = all_arrived ? 0 : 1;
}

}  // namespace jorlu::shell
