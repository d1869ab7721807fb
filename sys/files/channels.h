// Text files on numbered channels (1 to 255): open, read a line, test for the
// end, write a line, close. Every failure is raised as a run-time failure.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "sys/dos/system.h"

namespace jorlu {

enum class Mode { kInput, kOutput };

class Channels {
 public:
  static constexpr int kLastChannel = 255;

  explicit Channels(System& system);
  // Writes out and closes what is still open, quietly.
  ~Channels();
  Channels(const Channels&) = delete;
  Channels& operator=(const Channels&) = delete;

  void open_channel(std::string_view name, int channel, Mode mode);
  std::string read_line(int channel);
  // The same, into `line`, reusing its storage.
  void read_line(int channel, std::string& line);
  // Whether no further character can be read; consumes nothing.
  bool at_end(int channel);
  void write_line(int channel, std::initializer_list<std::string_view> items);
  void close_channel(int channel);
  void close_all();

  // Whether a channel holds the file of this resolved full name (for deletion).
  bool holds(std::string_view resolved_name) const;

 private:
  struct Record;
  Record& select(int channel);
  void release(int channel);
  System& system_;
  std::unique_ptr<Record> records_[kLastChannel + 1];  // [0] unused
};

}  // namespace jorlu
