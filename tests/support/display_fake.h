// A system whose display the test arranges: whether standard output is a
// terminal, its size, the cursor positions it reports and the clock. Every
// write to standard output is kept, one entry per write. It wraps a
// MemorySystem with its fixed drives and working directory, so what the
// console sees never depends on the machine's DOSDRIVES or working directory;
// everything but the display is the memory system's.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sys/host/system_wrapper.h"
#include "tests/support/memory_system.h"

namespace jorlu::test {

// The system the fake wraps; a base of its own so that it is made before the
// wrapper that refers to it.
struct OwnMemory {
  MemorySystem memory;
};

class DisplayFake : private OwnMemory, public SystemWrapper {
 public:
  explicit DisplayFake(bool terminal = true, int columns = 80, int rows = 25)
      : SystemWrapper(memory), terminal_(terminal), size_{columns, rows} {}

  // The answers to the next cursor position requests, in turn; nullopt (or
  // none left) is a terminal that does not answer.
  std::deque<std::optional<std::pair<int, int>>> cursor_answers{std::pair(1, 1)};
  Clock clock;
  std::vector<std::string> writes;

  // All bytes written to standard output, and those written since the last call.
  std::string out() const {
    std::string all;
    for (const std::string& w : writes) all += w;
    return all;
  }
  std::string take() {
    std::string since = out().substr(taken_);
    taken_ += since.size();
    return since;
  }

  bool is_console(Handle h) override { return h == kStdOut ? terminal_ : false; }
  DisplaySize display_size() override { return size_; }
  void write_out(Handle h, std::string_view bytes) override {
    if (h == kStdOut) writes.emplace_back(bytes);
  }
  bool cursor_position(int& row, int& column) override {
    if (cursor_answers.empty()) return false;
    auto answer = cursor_answers.front();
    cursor_answers.pop_front();
    if (!answer) return false;
    row = answer->first;
    column = answer->second;
    return true;
  }
  Clock now() override { return clock; }

 private:
  bool terminal_;
  DisplaySize size_;
  std::size_t taken_ = 0;
};

}  // namespace jorlu::test
