#include "sys/files/channel_writer.h"

#include <algorithm>
#include <cstring>

#include "sys/failure.h"
#include "sys/failure_numbers.h"

namespace jorlu {

// Never returns. The mark is set before the throw so that a write_out during a later close does
// not try again.
void ChannelWriter::refused(DosError error) {
  refused_ = true;
  raise_if_critical(error, "write to", name_);
  raise_failure(failure::kPathFileAccessError, "write to", name_, error);
}

void ChannelWriter::write_block(std::size_t count) {
  std::size_t written = 0;
  if (emptying_) {
    // Zero bytes at position 0 cut the file to zero length.
    DosError error = system_.write(handle_, buffer_, 0, written);
    if (error != dos::kOk) refused(error);
    emptying_ = false;
  }
  if (count == 0) return;
  DosError error = system_.write(handle_, buffer_, count, written);
  if (error != dos::kOk) refused(error);
  if (written < count) {
    disk_full_ = true;
    // The answer is 0 with the host's failure that cut the write short behind it.
    raise_failure(failure::kDiskFull, "write (the disk took fewer bytes than were written) to",
                  name_, error);
  }
  count_ = 0;
}

void ChannelWriter::write_out() {
  if (refused_ || disk_full_) return;
  if (emptying_ || count_ > 0) write_block(count_);
}

void ChannelWriter::put(std::string_view bytes) {
  for (char c : bytes) {
    if (c == '\r')
      column_ = 0;
    else if (static_cast<unsigned char>(c) >= 0x20)
      ++column_;
  }
  // With 500 bytes waiting and 600 coming, 12 fill the buffer, two blocks of 512 go out and 76
  // stay.
  while (!bytes.empty()) {
    // A full buffer goes to the disk only when another byte comes.
    if (count_ == kBlockSize) write_block(kBlockSize);
    std::size_t n = std::min(bytes.size(), kBlockSize - count_);
    std::memcpy(buffer_ + count_, bytes.data(), n);
    count_ += n;
    bytes.remove_prefix(n);
  }
}

void ChannelWriter::write_run(char c, int count) {
  char run[64];
  std::memset(run, c, sizeof run);
  while (count > 0) {
    int n = std::min(count, static_cast<int>(sizeof run));
    put(std::string_view(run, static_cast<std::size_t>(n)));
    count -= n;
  }
}

}  // namespace jorlu
