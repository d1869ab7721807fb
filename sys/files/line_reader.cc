#include "sys/files/line_reader.h"

#include "sys/failure.h"
#include "sys/failure_numbers.h"
#include "sys/text.h"

namespace jorlu {

namespace {

constexpr char kCtrlZ = 0x1A;

}  // namespace

std::string LineReader::reading() const {
  return "read line " + std::to_string(lines_ + 1) + " of";
}

void LineReader::append(std::string& line, const char* bytes, std::size_t count) {
  if (line.size() + count > kTextLimit)
    raise_failure(failure::kIllegalFunctionCall,
                  reading() + " (longer than " + std::to_string(kTextLimit) + " bytes)", name_);
  line.append(bytes, count);
}

void LineReader::fill() {
  std::size_t got = 0;
  DosError error = system_.read(handle_, buffer_, kBlockSize, got);
  if (error != dos::kOk) {
    raise_if_critical(error, reading(), name_);
    raise_failure(failure::kPathFileAccessError, reading(), name_, error);
  }
  count_ = got;
  position_ = 0;
}

bool LineReader::available() {
  if (end_) return false;
  if (position_ == count_) {
    fill();
    if (count_ == 0) {
      end_ = true;
      return false;
    }
  }
  if (buffer_[position_] == kCtrlZ) {
    end_ = true;
    return false;
  }
  return true;
}

void LineReader::read_line(std::string& line) {
  line.clear();
  if (!available())
    raise_failure(failure::kInputPastEnd,
                  "read past the end, at line " + std::to_string(lines_ + 1) + ", of", name_);
  while (available()) {
    // Ordinary bytes (LF among them) go over in one run.
    const char* begin = buffer_ + position_;
    const char* end = buffer_ + count_;
    const char* stop = begin;
    while (stop != end && *stop != '\r' && *stop != '\0' && *stop != kCtrlZ) ++stop;
    if (stop != begin) {
      append(line, begin, static_cast<std::size_t>(stop - begin));
      position_ += static_cast<std::size_t>(stop - begin);
      continue;
    }
    char c = *begin;
    ++position_;
    if (c == '\0') continue;
    // A CR: part of the line right after one of its LFs (dropped NULs between
    // them do not count), otherwise the line end, which takes an LF with it.
    if (!line.empty() && line.back() == '\n') {
      append(line, &c, 1);
      continue;
    }
    if (available() && buffer_[position_] == '\n') ++position_;
    ++lines_;
    return;
  }
  ++lines_;  // the last line, ended by the end of the data
}

}  // namespace jorlu
