// Whether a move delivered: what the move starts from is looked at before its
// batch runs, and the inbound and the area afterwards. The batch itself
// decides nothing here; this only tells the record what it left.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "sys/dos/system.h"

namespace jorlu {

// The source held open across its batch (closed with the record): once the
// batch deleted it, the open file has no name left, which tells the move
// without a look-up of a name no longer there, a search of the inbound.
class SourceWatch {
 public:
  SourceWatch() = default;
  SourceWatch(System& system, Handle handle) : system_(&system), handle_(handle) {}
  SourceWatch(SourceWatch&& other) noexcept
      : system_(other.system_), handle_(std::exchange(other.handle_, -1)) {}
  SourceWatch& operator=(SourceWatch&& other) noexcept {
    if (this != &other) {
      close();
      system_ = other.system_;
      handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
  }
  ~SourceWatch() { close(); }
  // Whether the open file is known to have lost every name.
  bool unnamed() const;

 private:
  void close();
  System* system_ = nullptr;
  Handle handle_ = -1;
};

struct MoveStart {
  std::string source;     // inbound\file, the ticket's name without its padding
  bool arrived = false;   // the source was there when the batch was written
  std::string host_path;  // the host file it named then, the one the batch moves
  SourceWatch watch;      // that file, held open where it could be opened
  bool destination_is_directory = false;
  std::string copy;  // destination\file, where the copy arrives
  // The same in the source's own spelling, which the copy gives the new file
  // unless the area holds the name in another case already.
  std::string copy_as_spelled;
  // The file already there under that spelling, if any: a copy replaces it
  // by another file, so an unchanged identity means nothing arrived.
  bool copy_was_there = false;
  std::uint64_t copy_device = 0, copy_inode = 0;
  std::int64_t copy_ctime_ns = 0;
};

MoveStart look_before_move(System& system, std::string_view inbound_directory,
                           std::string_view file_name, std::string_view destination_directory);

// What the batch did.
struct Delivery {
  bool delivered = false;  // the file is in the area
  bool replaced = false;   // in place of a file of its name there
  // Why it was not delivered, or what stayed behind although it was (the
  // inbound file a read-only source left); empty when all went as it should.
  std::string reason;
  std::string subject;  // what the reason is about: a DOS name and its host path
  // Not delivered for want of a copy, where nothing seen says why: the copy's
  // own report says it better.
  bool copy_failed = false;
};

Delivery delivery_of(System& system, const MoveStart& start, std::string_view file_name,
                     std::string_view destination_directory);

}  // namespace jorlu
