// The line reader over a file whose bytes are the fuzz input: every line is
// checked against a byte-at-a-time reading of the same rules, and the reads
// come in pieces of a size the input chooses, so that block and piece
// boundaries fall everywhere.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "sys/dos/system.h"
#include "sys/failure.h"
#include "sys/files/line_reader.h"
#include "sys/linux/linux_host.h"
#include "sys/text.h"
#include "tests/support/host_wrapper.h"

namespace {

using jorlu::Handle;

constexpr Handle kFile = 100;  // never a real descriptor: nothing reaches the host

// A host whose one file holds the given bytes and answers reads in pieces of
// at most `piece` bytes; the rest goes to the host it wraps.
class InputHost : public jorlu::test::HostWrapper {
 public:
  explicit InputHost(jorlu::Host& inner) : HostWrapper(inner) {}

  // The next file: its bytes and the piece size.
  void serve(std::string_view bytes, std::size_t piece) {
    bytes_ = bytes;
    piece_ = piece;
    position_ = 0;
  }

  jorlu::HostResult<int> open(const std::string&, jorlu::OpenOptions) override { return kFile; }
  jorlu::HostResult<jorlu::HostStat> fstat(int) override { return jorlu::HostStat{}; }
  jorlu::HostResult<std::size_t> read(int h, void* buffer, std::size_t count) override {
    if (h != kFile) std::abort();
    std::size_t count_read = std::min({count, piece_, bytes_.size() - position_});
    std::memcpy(buffer, bytes_.data() + position_, count_read);
    position_ += count_read;
    return count_read;
  }
  jorlu::HostStatus close(int) override { return {}; }

 private:
  std::string_view bytes_;
  std::size_t piece_ = 1;
  std::size_t position_ = 0;
};

struct InputSystem {
  jorlu::LinuxHost linux_host;
  InputHost host{linux_host};
  jorlu::System system{host, linux_host};
};

// The same rules, one byte at a time: CR or CR LF ends a line, an LF does not,
// a CR right after an LF of the line belongs to it, NUL is dropped, Ctrl-Z ends
// the data.
class Model {
 public:
  explicit Model(std::string_view bytes) : data_(bytes.substr(0, bytes.find('\x1A'))) {}

  bool at_end() const { return next_ == data_.size(); }

  // false where the reader must fail with 5.
  bool read_line(std::string& line) {
    line.clear();
    while (next_ < data_.size()) {
      char c = data_[next_++];
      if (c == '\0') continue;
      if (c == '\r' && (line.empty() || line.back() != '\n')) {
        if (next_ < data_.size() && data_[next_] == '\n') ++next_;
        return true;
      }
      if (line.size() == jorlu::kTextLimit) return false;
      line += c;
    }
    return true;
  }

 private:
  std::string_view data_;
  std::size_t next_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte: the largest piece a read returns, and whether at_end is
  // asked twice (it must consume nothing).
  const std::size_t piece = 1 + (data[0] & 0x7F) * 4;
  const bool ask_twice = data[0] & 0x80;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  // One system for the whole run: setting up the host state costs more than a line.
  static InputSystem input;
  input.host.serve(bytes, piece);
  jorlu::System& system = input.system;
  Handle handle;
  // The host above serves every open.
  if (system.open_file("FUZZ.TXT", jorlu::Access::kRead, handle) != jorlu::dos::kOk) std::abort();
  jorlu::LineReader reader(system, handle);
  Model model(bytes);

  std::string line, expected;
  bool failed = false;
  for (;;) {
    bool end = reader.at_end();
    if (ask_twice && reader.at_end() != end) std::abort();
    if (end != model.at_end()) std::abort();
    if (end) break;
    bool fits = model.read_line(expected);
    try {
      reader.read_line(line);
    } catch (const jorlu::Failure& failure) {
      if (fits || failure.number() != 5) std::abort();
      failed = true;
      break;
    }
    if (!fits || line != expected) std::abort();
  }
  // Past the end a read fails with 62 and the end stays.
  if (!failed) {
    try {
      reader.read_line(line);
      std::abort();
    } catch (const jorlu::Failure& failure) {
      if (failure.number() != 62) std::abort();
    }
    if (!reader.at_end()) std::abort();
  }
  return 0;
}
