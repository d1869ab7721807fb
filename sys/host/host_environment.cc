// HostSystem: the environment block the program was given, as it changes.
#include "sys/host/host_state.h"

namespace jorlu {

const std::vector<std::string>& HostSystem::environment() {
  return state_->environment;
}

void HostSystem::set_environment_variable(std::string_view name, std::string_view value) {
  std::string entry(name);
  entry += '=';
  for (std::string& variable : state_->environment)
    if (variable.compare(0, entry.size(), entry) == 0) {
      variable = entry + std::string(value);
      return;
    }
  state_->environment.push_back(entry + std::string(value));
}

}  // namespace jorlu
