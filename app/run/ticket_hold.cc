#include "app/run/ticket_hold.h"

#include <optional>

#include "app/account/host_text.h"

namespace jorlu {

DosError TicketHold::read(System& system, std::string_view name) {
  name_ = std::string(name);
  bytes_.clear();
  Handle handle;
  if (DosError error = system.open_file(name, Access::kRead, handle)) return error;
  FileInfo info;
  DosError answer = system.handle_info(handle, info);
  if (answer == dos::kOk && info.size > kLargestTicket) answer = dos::kInvalidData;
  if (answer == dos::kOk) {
    mtime_ns_ = info.mtime_ns;
    char block[16384];
    for (;;) {
      std::size_t got = 0;
      answer = system.read(handle, block, sizeof block, got);
      if (answer != dos::kOk || got == 0) break;
      bytes_.append(block, got);
      if (bytes_.size() > kLargestTicket) {
        answer = dos::kInvalidData;
        break;
      }
    }
  }
  // Read only: nothing of it is lost when its close fails.
  (void)system.close(handle);
  return answer;
}

std::string TicketHold::put_back(System& system) const {
  auto failed = [&](std::string_view step, DosError error) {
    return std::string(step) + " (" + reason_of(error) + ")";
  };
  // Written whole under no name, then put in place with its directory entry
  // on the disk: a power cut leaves the ticket as it was, or none, never a
  // part of it.
  Handle handle;
  std::optional<FileInfo> existing;
  if (DosError error = system.begin_replacement(name_, handle, existing))
    return failed("it could not be made again", error);
  if (existing) {
    (void)system.close(handle);  // discards the new file
    return "a file of its name arrived meanwhile";
  }
  std::size_t written = 0;
  DosError error = system.write(handle, bytes_.data(), bytes_.size(), written);
  // A short write answers 0 with the host's reason that cut it short.
  if (error == dos::kOk && written != bytes_.size())
    error = error.host_error() ? DosError(dos::kCannotMake, *error.host_error())
                               : DosError(dos::kCannotMake);
  if (error == dos::kOk) error = system.set_file_time(handle, mtime_ns_);
  if (error == dos::kOk) error = system.flush_file(handle);
  if (error != dos::kOk) {
    (void)system.close(handle);  // discards the new file
    return failed("its bytes could not be written again", error);
  }
  if (DosError committed = system.commit_replacement(handle))
    return failed("it could not be put in place", committed);
  return {};
}

}  // namespace jorlu
