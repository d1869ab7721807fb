/*
 * Buffers a command's output and cuts its input into lines. Output gathers bytes until the
 * threshold, an explicit flush or the destructor passes them on; a memory output keeps them all
 * for collected(). Input refills only once its buffer is used up, so a line may span several
 * reads.
 */
#include "shell/streams.h"

namespace jorlu::shell {

void Output::write(std::string_view bytes) {
  if (kind_ == Kind::kDiscard) return;
  buffer_.append(bytes);
  if (kind_ != Kind::kMemory && buffer_.size() >= kBuffered) flush();
}

void Output::line(std::string_view text) {
  write(text);
  write("\r\n");
}

void Output::flush() {
  if (buffer_.empty() || kind_ == Kind::kMemory || kind_ == Kind::kDiscard) return;
  if (kind_ == Kind::kStandard) {
    system_.terminal().write_out(handle_, buffer_);
  } else if (!short_write_) {
    std::size_t done = 0;
    while (done < buffer_.size()) {
      std::size_t written = 0;
      DosError error =
          system_.write(handle_, buffer_.data() + done, buffer_.size() - done, written);
      if (error != dos::kOk || written == 0) {
        // The flag stays set, so later flushes write nothing more to the file and just empty the
        // buffer.
        short_write_ = true;
        break;
      }
      done += written;
    }
  }
  buffer_.clear();
}

bool Input::available() {
  if (position_ < buffer_.size()) return true;
  if (ended_ || kind_ != Kind::kHandle) return false;
  char block[512];
  std::size_t count = 0;
  if (system_.read(handle_, block, sizeof block, count) != dos::kOk || count == 0) {
    ended_ = true;
    return false;
  }
  buffer_.assign(block, count);
  position_ = 0;
  return true;
}

bool Input::read_line(std::string& line) {
  line.clear();
  bool any = false;
  while (available()) {
    char c = buffer_[position_++];
    if (after_cr_) {
      after_cr_ = false;
      // The CR has already ended the line; the flag is a member because this LF may come in the
      // next call or block.
      if (c == '\n') continue;
    }
    if (c == '\x1a') {
      ended_ = true;
      buffer_.clear();
      position_ = 0;
      break;
    }
    if (c == '\r' || c == '\n') {
      after_cr_ = c == '\r';
      return true;
    }
    any = true;
    if (line.size() < kLongestLine) line += c;
  }
  return any;
}

}  // namespace jorlu::shell
