// System: load and execute, the environment block, the directory lock.
#include "sys/dos/drive_state.h"
#include "sys/dos/errno_to_dos.h"
#include "sys/dos/system.h"

namespace jorlu {

DosError System::execute(std::string_view path, std::string_view tail) {
  HostPath name;
  if (map(path, name) != dos::kOk) return dos::kFileNotFound;
  // No program there, whatever the host says of the name; what it said is kept.
  HostResult<HostStat> facts = host_.stat(name.path);
  if (!facts) return DosError(dos::kFileNotFound, facts.error());
  if (facts->kind != HostKind::kRegular) return dos::kFileNotFound;
  if (HostStatus runnable = host_.may_execute(name.path); !runnable)
    return DosError(dos::kFileNotFound, runnable.error());

  std::vector<std::string> arguments{name.path};
  // An empty tail hands the child no argument at all, as DOS hands it none.
  if (!tail.empty()) arguments.emplace_back(tail);

  // The child gets the drive state in place of any it was handed itself.
  std::vector<std::string> environment;
  environment.reserve(environment_.size() + 1);
  std::string state_entry(kDriveStateVariable);
  state_entry += '=';
  for (const std::string& variable : environment_)
    if (variable.compare(0, state_entry.size(), state_entry) != 0) environment.push_back(variable);
  environment.push_back(state_entry + encode_drive_state(drives_));

  if (HostStatus ran =
          host_.run(name.path, arguments, environment, drives_.current_drive().current_host);
      !ran)
    return dos_error_of_execute(ran.error());
  return dos::kOk;
}

void System::set_environment_variable(std::string_view name, std::string_view value) {
  std::string entry(name);
  entry += '=';
  for (std::string& variable : environment_)
    if (variable.compare(0, entry.size(), entry) == 0) {
      variable = entry + std::string(value);
      return;
    }
  environment_.push_back(entry + std::string(value));
}

void System::remove_environment_variable(std::string_view name) {
  std::erase_if(environment_, [name](const std::string& variable) {
    return variable.size() > name.size() && variable.compare(0, name.size(), name) == 0 &&
           variable[name.size()] == '=';
  });
}

DosError System::lock_directory(std::string_view path, std::int64_t wait_ms,
                                const std::function<void()>& waiting) {
  host_.unlock_directory();
  HostPath name;
  if (DosError error = map(path, name)) return error;
  if (HostStatus locked = host_.lock_directory(name.path, wait_ms, waiting); !locked)
    return dos_error_of_lock(locked.error());
  return dos::kOk;
}

LockHolders System::directory_lock_holder(std::string_view path) {
  HostPath name;
  if (map(path, name) != dos::kOk) return {};
  return host_.lock_holder(name.path);
}

}  // namespace jorlu
