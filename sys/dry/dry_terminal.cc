/*
 * Appends output to one buffer per standard stream; other handles are ignored.
 */
#include "sys/dry/dry_terminal.h"

namespace jorlu {

void DryTerminal::write_out(int handle, std::string_view bytes) {
  if (!keep_) return;
  if (handle == kStdOut)
    out_.append(bytes);
  else if (handle == kStdErr)
    err_.append(bytes);
}

}  // namespace jorlu
