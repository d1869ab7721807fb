/*
 * Holds one ticket in memory so that it can be made again. A read keeps the name, the bytes and
 * the modification time; put_back later writes these to a new file of the same name. It relies on
 * an earlier read that answered kOk, and returns an empty text on success, otherwise the reason.
 */
#include "app/ticket_hold.h"

#include "sys/dos/dos_error_meaning.h"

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
      // The size was checked before reading, but a file that grows meanwhile can still pass the
      // limit. Exactly kLargestTicket bytes are accepted.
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
    return std::string(step) + " (" + dos_error_meaning(error) + ")";
  };
  Handle handle;
  if (DosError error = system.create_new_file(name_, handle)) {
    if (error == dos::kFileExists) return "a file of its name arrived meanwhile";
    return failed("it could not be made again", error);
  }
  std::size_t written = 0;
  DosError error = system.write(handle, bytes_.data(), bytes_.size(), written);
  if (error == dos::kOk && written != bytes_.size()) error = dos::kCannotMake;
  // Set after the write, which would otherwise leave the time of the rewrite on the ticket.
  if (error == dos::kOk) error = system.set_file_time(handle, mtime_ns_);
  if (error == dos::kOk) error = system.flush_file(handle);
  DosError closed = system.close(handle);
  if (error == dos::kOk) error = closed;
  if (error != dos::kOk) {
    // A partial ticket would be read as another one: none is better.
    (void)system.delete_file(name_);
    return failed("its bytes could not be written again", error);
  }
  // The ticket is complete by now, so a failure here is reported without deleting it.
  if (DosError flushed = system.flush_directory("."))
    return failed("its entry is not on the disk", flushed);
  return {};
}

}  // namespace jorlu
