// System at start: the drive table from the handed drive state or DOSDRIVES
// and the working directory, and the environment block. The other dos_*.cc
// files hold its calls, one concern each.
#include "sys/dos/system.h"

#include "sys/dos/drive_state.h"

namespace jorlu {

namespace {

// The value of the first "NAME=value" entry, if any.
std::optional<std::string_view> value_of(const std::vector<std::string>& environment,
                                         std::string_view name) {
  for (const std::string& entry : environment)
    if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
        entry[name.size()] == '=')
      return std::string_view(entry).substr(name.size() + 1);
  return std::nullopt;
}

// The table from DOSDRIVES, the current drive from the working directory.
DriveTable table_from_dosdrives(std::string_view text, const std::string& cwd,
                                const PhysicalPath& physical_path,
                                std::vector<std::string>& problems) {
  std::array<std::string, 26> roots;
  parse_dosdrives(text, roots, problems);
  DriveTable table;
  for (int d = 0; d < 26; ++d) {
    table.drives[d].root = roots[d];
    table.drives[d].set_current({});
  }
  if (std::optional<PrefixMatch> match = drive_of_working_directory(table, cwd, physical_path)) {
    table.current = match->drive;
    table.drives[match->drive - 'A'].set_current(
        split_host_components(std::string_view(cwd).substr(match->rest)));
  } else {
    // C: was moved elsewhere and no drive covers the working directory: the
    // run starts at the root of the first drive there is.
    for (int d = 0; d < 26; ++d)
      if (table.drives[d].exists()) {
        table.current = static_cast<char>('A' + d);
        break;
      }
    problems.push_back("the working directory " + cwd + " lies on no drive; " +
                       std::string(1, table.current) + ":\\ is current");
  }
  return table;
}

}  // namespace

System::System(Host& host, Terminal& terminal)
    : host_(host), terminal_(terminal), mapper_(host), environment_(host.starting_environment()) {
  PhysicalPath physical_path = [&host](const std::string& path) {
    HostResult<std::string> real = host.real_path(path);
    return real ? *real : path;
  };
  std::string cwd = host.working_directory();
  std::optional<DriveTable> table;
  if (std::optional<std::string_view> handed = value_of(environment_, kDriveStateVariable))
    table = decode_drive_state(*handed, cwd, physical_path);
  if (table)
    drives_ = std::move(*table);
  else
    drives_ = table_from_dosdrives(value_of(environment_, "DOSDRIVES").value_or(""), cwd,
                                   physical_path, problems_);
}

DosError System::current_directory(char drive, std::string& out) const {
  const Drive* d = drives_.find_or_current(drive);
  if (!d) return dos::kInvalidDrive;
  out = d->current_dos;
  return dos::kOk;
}

std::string System::dos_path_of(std::string_view host_path) const {
  std::optional<PrefixMatch> match = longest_prefix_drive(drives_, host_path);
  if (!match) return std::string(host_path);
  std::string out(1, match->drive);
  out += ":/";
  out += host_path.substr(match->rest);
  return out;
}

bool System::directory_there(const std::string& host_path) {
  HostResult<HostStat> parent = host_.stat(host_parent(host_path));
  return parent && parent->kind == HostKind::kDirectory;
}

}  // namespace jorlu
