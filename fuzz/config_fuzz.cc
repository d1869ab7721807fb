// jorlu.cfg loading on a real file that holds the fuzz input: the header and
// a few lookups through the host system and the channels, as a run does them.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "config/config_file.h"
#include "sys/dos/system.h"
#include "sys/failure.h"
#include "sys/files/channels.h"
#include "sys/linux/linux_host.h"
#include "sys/text.h"

namespace {

// A directory of its own below $TMPDIR, current on the system's current drive,
// removed again when the fuzzer ends.
struct Workspace {
  Workspace() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/jfXXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    directory = pattern;
    config = directory + "/jorlu.cfg";
    if (system.set_current_directory(system.dos_path_of(directory)) != jorlu::dos::kOk)
      std::abort();
    // The descriptor the next open gets: a run that leaks one shows here.
    next_descriptor = ::dup(0);
    ::close(next_descriptor);
  }
  ~Workspace() {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }

  void write_config(std::string_view bytes) const {
    int fd = ::open(config.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      std::abort();
    ::close(fd);
  }

  void check_no_descriptor_left() const {
    int fd = ::dup(0);
    ::close(fd);
    if (fd != next_descriptor) std::abort();
  }

  jorlu::LinuxHost host;
  jorlu::System system{host, host};
  std::string directory;
  std::string config;
  int next_descriptor = -1;
};

// The failures a configuration file can cause: file not found, input past end,
// a line longer than the text limit.
void check_failure(const jorlu::Failure& failure) {
  const int n = failure.number();
  if (n == 53 || n == 62 || n == 5) return;
  std::fprintf(stderr, "unexpected failure %d\n", n);
  std::abort();
}

// false when the lookup failed: a run ends there, with channel 3 left open.
bool look_up(jorlu::ConfigFile& config, std::string_view tag) {
  std::string area_line;
  try {
    area_line = config.look_up_area(tag).area_line;
  } catch (const jorlu::Failure& failure) {
    check_failure(failure);
    return false;
  }
  // The pair a lookup ends on is found again by its own area line.
  try {
    if (!config.look_up_area(area_line).found) std::abort();
  } catch (const jorlu::Failure&) {
    std::abort();  // the same file, read no further than before
  }
  return true;
}

void load_and_look_up(jorlu::Channels& channels) {
  jorlu::ConfigFile config(channels);
  try {
    config.load_header();
  } catch (const jorlu::Failure& failure) {
    check_failure(failure);
    return;
  }
  // The switch is kept upper-cased, and so read by one comparison: on
  // exactly when its line, lower-cased, is the one letter y.
  const std::string& orphan_switch = config.header().orphan_switch;
  if (jorlu::upper_case(orphan_switch) != orphan_switch) std::abort();
  if (jorlu::orphan_switch_on(orphan_switch) != (jorlu::lower_case(orphan_switch) == "y"))
    std::abort();
  for (std::string_view tag : {"FILES", "nodediff", ""})
    if (!look_up(config, tag)) return;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Workspace workspace;
  workspace.write_config(std::string_view(reinterpret_cast<const char*>(data), size));
  {
    jorlu::Channels channels(workspace.system);
    load_and_look_up(channels);
  }
  workspace.check_no_descriptor_left();
  return 0;
}
