// A ticket in hand, kept as it was read: a ticket that was deleted while its
// file went nowhere is written back as it was, so that no announcement is lost.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sys/dos/system.h"

namespace jorlu {

class TicketHold {
 public:
  // The largest ticket a run takes; a larger one waits, untouched.
  static constexpr std::size_t kLargestTicket = 1 << 20;

  // Reads the ticket `name` (in the current directory) whole, with its
  // modification time: the DOS answer that kept it from being read, or
  // kInvalidData when it is larger than kLargestTicket.
  DosError read(System& system, std::string_view name);
  const std::string& bytes() const { return bytes_; }

  // Writes the ticket back under its name in the current directory, as it
  // was read: a new file put in place whole (never over one that arrived
  // meanwhile), its bytes and its modification time, on the disk with its
  // directory entry. Why it could not, in plain words; empty when it was
  // written back.
  std::string put_back(System& system) const;

 private:
  std::string name_;
  std::string bytes_;
  std::int64_t mtime_ns_ = 0;
};

}  // namespace jorlu
