// The output side of a channel: a 512-byte buffer written to the file in
// blocks, the emptying of an existing file at the first write, and the
// channel as a print destination (no line width, never wraps).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "sys/console/print_item.h"
#include "sys/dos/system.h"

namespace jorlu {

class ChannelWriter : public PrintDestination {
 public:
  static constexpr std::size_t kBlockSize = 512;

  // `emptying`: the file has old content that the first write cuts away.
  // `name`: the file's DOS name, which the failures name.
  ChannelWriter(System& system, Handle handle, bool emptying, std::string_view name = {})
      : system_(system), handle_(handle), emptying_(emptying), name_(name) {}
  ChannelWriter(const ChannelWriter&) = delete;
  ChannelWriter& operator=(const ChannelWriter&) = delete;

  Handle handle() const { return handle_; }

  // Writes what is buffered, after the emptying write when none was made yet;
  // nothing after a refused write (nothing is retried).
  void write_out();

  // The disk took fewer bytes than were written: the channel must be released
  // before the failure (kDiskFull) goes on.
  bool disk_full() const { return disk_full_; }

  // Bytes from 0x20 up since the last CR.
  int current_column() override { return column_; }
  int width() override { return 0; }
  void line_end() override { put("\r\n"); }
  void write_text(std::string_view text) override { put(text); }
  void write_run(char c, int count) override;
  bool fit_check(std::size_t) override { return true; }

 private:
  void put(std::string_view bytes);
  void write_block(std::size_t count);
  void refused(DosError error);

  System& system_;
  Handle handle_;
  bool emptying_;  // the emptying mark: cleared by the first write to the disk
  std::string name_;
  bool refused_ = false;
  bool disk_full_ = false;
  int column_ = 0;
  std::size_t count_ = 0;  // bytes waiting in the buffer
  char buffer_[kBlockSize];
};

}  // namespace jorlu
