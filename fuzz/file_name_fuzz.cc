// File name resolution of the fuzz input against drives of known state; every
// name it accepts must come out as a full DOS name that resolves to itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "sys/dos/drive_state.h"
#include "sys/dos/system.h"
#include "sys/failure.h"
#include "sys/files/file_name.h"
#include "sys/linux/linux_host.h"
#include "sys/text.h"
#include "tests/support/host_wrapper.h"

namespace {

// C: stands in BBS\IN, D: at its root, E: deep enough that a short name
// reaches the length limit; no other drive exists.
constexpr std::string_view kDeep =
    "SYSOP\\FILEECHO\\INBOUND\\SECURE\\NODE1234\\ARCHIVE\\OLDFILES\\1995\\MARCH\\WEEK1\\"
    "MONDAY\\MORNING";

// A host, over the one it wraps, started with the drive state of a parent
// that made `current` the current drive: C:, D: and E: all on the host root,
// with C:\BBS\IN, D:\ and E:\<deep> current. Nothing of it needs to exist:
// resolution asks for the current directories and looks nothing up beyond
// them.
class DriveHost : public jorlu::test::HostWrapper {
 public:
  DriveHost(jorlu::Host& inner, char current) : HostWrapper(inner) {
    jorlu::DriveTable table;
    for (char d : {'C', 'D', 'E'}) table.drives[d - 'A'].root = "/";
    table.drives['C' - 'A'].set_current({"BBS", "IN"});
    table.drives['D' - 'A'].set_current({});
    std::vector<std::string> deep;
    for (std::string_view rest = kDeep; !rest.empty();) {
      std::size_t end = std::min(rest.find('\\'), rest.size());
      deep.emplace_back(rest.substr(0, end));
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    table.drives['E' - 'A'].set_current(deep);
    table.current = current;
    working_directory_ = table.drives[current - 'A'].current_host;
    environment_ = {std::string(jorlu::kDriveStateVariable) + "=" +
                    jorlu::encode_drive_state(table)};
  }
  std::vector<std::string> starting_environment() override { return environment_; }
  std::string working_directory() override { return working_directory_; }
  jorlu::HostResult<std::string> real_path(const std::string& path) override { return path; }

 private:
  std::string working_directory_;
  std::vector<std::string> environment_;
};

// The services with each of the three drives current.
struct DriveSystem {
  explicit DriveSystem(char current) : host(linux_host, current), system(host, linux_host) {}
  jorlu::LinuxHost linux_host;
  DriveHost host;
  jorlu::System system;
};

bool is_wildcard(char c) {
  return c == '*' || c == '?';
}

bool is_refused(char c) {
  return static_cast<unsigned char>(c) < 0x20 ||
         std::string_view("\"+,:;<=>[]|/").find(c) != std::string_view::npos;
}

// One component of a full name: no refused character, not "." or "..", at most
// one dot and not at its start, at most 8 characters before it and 3 after it,
// wildcards not counted.
void check_component(std::string_view component) {
  if (component == "." || component == "..") std::abort();
  if (!component.empty() && component.front() == '.') std::abort();
  int dots = 0, base = 0, extension = 0;
  for (char c : component) {
    if (is_refused(c)) std::abort();
    if (c == '.') {
      ++dots;
    } else if (!is_wildcard(c)) {
      ++(dots ? extension : base);
    }
  }
  if (dots > 1 || base > 8 || extension > 3) std::abort();
}

void check(const jorlu::ResolvedName& r, std::string_view name, char current) {
  const std::string& full = r.absolute_name;
  if (full.size() < 3 || full.size() > 128 || full[1] != ':' || full[2] != '\\') std::abort();
  const bool has_drive = name.size() >= 2 && name[1] == ':';
  if (full[0] != (has_drive ? jorlu::upper_byte(name[0]) : current)) std::abort();
  for (char c : full)
    if (c >= 'a' && c <= 'z') std::abort();

  if (r.last_component < 3 || r.last_component > full.size() || full[r.last_component - 1] != '\\')
    std::abort();
  std::string_view rest = std::string_view(full).substr(3);
  for (std::size_t end; (end = rest.find('\\')) != std::string_view::npos;) {
    if (end == 0) std::abort();  // an empty component
    check_component(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  check_component(rest);
  std::string_view last = std::string_view(full).substr(r.last_component);
  if (last != rest) std::abort();
  if (r.wildcard != (last.find_first_of("*?") != std::string_view::npos)) std::abort();

  // The system's spelling names the same last component.
  if (r.spelled_last_component > r.spelled_name.size()) std::abort();
  if (jorlu::upper_case(std::string_view(r.spelled_name).substr(r.spelled_last_component)) != last)
    std::abort();
}

bool same(const jorlu::ResolvedName& a, const jorlu::ResolvedName& b) {
  return a.absolute_name == b.absolute_name && a.last_component == b.last_component &&
         a.wildcard == b.wildcard && a.spelled_name == b.spelled_name &&
         a.spelled_last_component == b.spelled_last_component;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static DriveSystem systems[3] = {DriveSystem('C'), DriveSystem('D'), DriveSystem('E')};
  const char current = "CDE"[data[0] % 3];
  jorlu::System& system = systems[data[0] % 3].system;
  std::string_view name(reinterpret_cast<const char*>(data) + 1, size - 1);

  jorlu::ResolvedName results[2];
  int failures[2] = {0, 0};
  for (bool for_deletion : {false, true}) {
    try {
      results[for_deletion] = jorlu::resolve_file_name(system, name, for_deletion);
      check(results[for_deletion], name, current);
    } catch (const jorlu::Failure& failure) {
      failures[for_deletion] = failure.number();
      const int n = failure.number();
      if (n != 52 && n != 64 && n != 68) std::abort();
      if (n == 52 && !name.empty()) std::abort();
    }
  }
  // Deletion differs only in taking the empty name and in refusing a name
  // whose last component the 8.3 rules change.
  const bool refused_as_shortened = failures[0] == 0 && failures[1] == 64 && results[0].shortened;
  if (!name.empty() && !refused_as_shortened &&
      (failures[0] != failures[1] || (failures[0] == 0 && !same(results[0], results[1]))))
    std::abort();
  if (failures[1] != 0) return 0;

  // A full name resolves to itself.
  jorlu::ResolvedName again;
  try {
    again = jorlu::resolve_file_name(system, results[1].absolute_name);
  } catch (const jorlu::Failure&) {
    std::abort();
  }
  if (again.absolute_name != results[1].absolute_name ||
      again.last_component != results[1].last_component || again.wildcard != results[1].wildcard)
    std::abort();
  return 0;
}
