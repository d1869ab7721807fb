/*
 * Tells from a single read of at most 4096 bytes whether a file uses LF without CR.
 */
#include "app/run/ticket_shape.h"

namespace jorlu {

bool lines_end_in_lf_alone(System& system, std::string_view name) {
  Handle handle;
  if (system.open_file(name, Access::kRead, handle) != dos::kOk) return false;
  char buffer[4096];
  std::size_t got = 0;
  DosError answer = system.read(handle, buffer, sizeof buffer, got);
  (void)system.close(handle);  // only read from: its close loses nothing
  if (answer != dos::kOk) return false;
  std::string_view bytes(buffer, got);
  // Without an LF the answer is false too, as for an empty file.
  return bytes.find('\n') != std::string_view::npos && bytes.find('\r') == std::string_view::npos;
}

}  // namespace jorlu
