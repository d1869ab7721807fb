/*
 * Keeps a table of open files by channel number, where each record pairs a resolved name with
 * either a line reader or a channel writer over one system handle. Opening fills a slot; reads and
 * writes find it through select() and then ask for the side they need, so using a channel the
 * wrong way raises a failure. Written text waits in the writer's buffer, so a disk failure may
 * come up only at a later line or at the close. The code that empties a slot also closes its
 * handle.
 */
#include "sys/files/channels.h"

#include <new>
#include <optional>
#include <variant>

#include "sys/console/print_item.h"
#include "sys/failure.h"
#include "sys/failure_numbers.h"
#include "sys/files/channel_writer.h"
#include "sys/files/file_name.h"
#include "sys/files/line_reader.h"
#include "sys/files/open_file.h"
#include "sys/text.h"

namespace jorlu {

struct Channels::Record {
  Record(System& system, std::string resolved_name, Handle handle)
      : name(std::move(resolved_name)),
        side(std::in_place_type<LineReader>, system, handle, name) {}
  Record(System& system, std::string resolved_name, Handle handle, bool emptying)
      : name(std::move(resolved_name)),
        side(std::in_place_type<ChannelWriter>, system, handle, emptying, name) {}

  LineReader* reader() { return std::get_if<LineReader>(&side); }
  ChannelWriter* writer() { return std::get_if<ChannelWriter>(&side); }
  Handle handle() const {
    return std::visit([](const auto& s) { return s.handle(); }, side);
  }

  // Must stay declared before `side`: members are built in this order, and both constructors hand
  // the finished `name` to the reader or writer.
  std::string name;  // the resolved full name
  std::variant<LineReader, ChannelWriter> side;
};

Channels::Channels(System& system) : system_(system) {}

Channels::~Channels() {
  for (auto& record : records_) {
    if (!record) continue;
    if (ChannelWriter* writer = record->writer()) {
      // An exception leaving a destructor would end the program, so a failed last write is dropped
      // here. After close_all() the slots are empty and this loop has nothing to do.
      try {
        writer->write_out();
      } catch (const Failure&) {
      }
    }
    // Left open only by a failure on its way out: that failure is the one
    // told, and a destructor has nobody to tell of a close's.
    (void)system_.close(record->handle());
  }
}

// The range is tested before the slot is looked at, so a number such as 0 or 256 does not index
// outside the table's used part.
Channels::Record& Channels::select(int channel) {
  if (channel < 1 || channel > kLastChannel || !records_[channel])
    raise_failure(failure::kBadFileNameOrNumber,
                  "use channel " + std::to_string(channel) + ", which holds no file");
  return *records_[channel];
}

// The slot must hold a record. It is emptied before the close, so the number is free again, and
// bytes still in the writer's buffer are not written.
void Channels::release(int channel) {
  std::unique_ptr<Record> record = std::move(records_[channel]);
  // Released after a full disk, which is the failure told.
  (void)system_.close(record->handle());
}

// All checks on the name and the channel come before the file is opened, so a refusal leaves no
// handle to close and no file created or changed.
void Channels::open_channel(std::string_view name, int channel, Mode mode) {
  ResolvedName resolved = resolve_file_name(system_, name);
  if (resolved.wildcard)
    raise_failure(failure::kBadFileName, "open a wildcard name", resolved.absolute_name);
  const std::string on_channel = " on channel " + std::to_string(channel);
  if (channel < 1 || channel > kLastChannel)
    raise_failure(failure::kBadFileNameOrNumber, "open" + on_channel + ", out of range,",
                  resolved.absolute_name);
  if (records_[channel])
    raise_failure(failure::kFileAlreadyOpen,
                  "open" + on_channel + ", which holds " + records_[channel]->name + ",",
                  resolved.absolute_name);
  // Checked for output only: a file already open for input may be opened for input again on
  // another channel.
  if (mode == Mode::kOutput && holds(resolved.absolute_name))
    raise_failure(failure::kFileAlreadyOpen, "open for output the file already open",
                  resolved.absolute_name);

  Handle handle;
  bool emptying = false;  // an existing file is emptied by the first write
  if (mode == Mode::kInput) {
    handle = open_input_file(system_, resolved.spelled_name);
  } else {
    OutputFile file = open_output_file(system_, resolved.spelled_name);
    handle = file.handle;
    // A file just created has nothing to cut, so only one that existed gets the emptying write.
    emptying = !file.created;
  }
  try {
    // The slot is assigned only once the record is complete, so a failed allocation leaves the
    // channel free.
    records_[channel] =
        mode == Mode::kInput
            ? std::make_unique<Record>(system_, std::move(resolved.absolute_name), handle)
            : std::make_unique<Record>(system_, std::move(resolved.absolute_name), handle,
                                       emptying);
  } catch (const std::bad_alloc&) {
    // Nothing was written through it: the want of memory is the failure.
    (void)system_.close(handle);
    raise_failure(failure::kOutOfMemory, "open" + on_channel, resolved.absolute_name);
  }
}

std::string Channels::read_line(int channel) {
  std::string line;
  read_line(channel, line);
  return line;
}

void Channels::read_line(int channel, std::string& line) {
  Record& record = select(channel);
  LineReader* reader = record.reader();
  // An output channel answers a read with 62, as if its input had run out, whereas at_end()
  // answers 54 for the same channel.
  if (!reader) raise_failure(failure::kInputPastEnd, "read a line of the output file", record.name);
  try {
    reader->read_line(line);
  } catch (const std::bad_alloc&) {
    raise_failure(failure::kOutOfStringSpace, "read a line of", record.name);
  }
}

bool Channels::at_end(int channel) {
  Record& record = select(channel);
  LineReader* reader = record.reader();
  if (!reader)
    raise_failure(failure::kBadFileMode, "test for the end of the output file", record.name);
  return reader->at_end();
}

// The items form one line: only the last is printed with a line end, and an empty list writes a
// bare CR LF. With two items `left` goes from 2 to 1 (kNone), then to 0 (kLineEnd).
void Channels::write_line(int channel, std::initializer_list<std::string_view> items) {
  Record& record = select(channel);
  ChannelWriter* writer = record.writer();
  if (!writer) raise_failure(failure::kBadFileMode, "write a line to the input file", record.name);
  try {
    if (items.size() == 0) writer->line_end();
    std::size_t left = items.size();
    for (std::string_view item : items)
      print_item(*writer, item, --left > 0 ? Separator::kNone : Separator::kLineEnd);
  } catch (const Failure&) {
    // A full disk ends the channel; what reached the file stays in it.
    if (writer->disk_full()) release(channel);
    // After a release `writer` points to a destroyed record and must not be used. After any other
    // failure the channel stays open, and a refused writer writes nothing more when it is closed.
    throw;
  }
}

// Closing a channel that is out of range or holds no file does nothing. Otherwise the record
// leaves the table first, so the number is free whether or not the last write or the close fails.
void Channels::close_channel(int channel) {
  if (channel < 1 || channel > kLastChannel || !records_[channel]) return;
  std::unique_ptr<Record> record = std::move(records_[channel]);
  Handle handle = record->handle();
  if (ChannelWriter* writer = record->writer()) {
    try {
      writer->write_out();
    } catch (const Failure&) {
      // The channel is released all the same; the write's failure is the one told.
      (void)system_.close(handle);
      throw;
    }
  }
  // Only a critical error of the close is raised; any other answer is passed over.
  raise_if_critical(system_.close(handle), "close", record->name);
}

void Channels::close_all() {
  // Every channel is closed even when one of them fails; the first failure
  // goes on afterwards.
  std::optional<Failure> failed;
  for (int channel = 1; channel <= kLastChannel; ++channel) {
    if (!records_[channel]) continue;
    try {
      close_channel(channel);
    } catch (const Failure& failure) {
      // Kept as a copy, because the caught exception ends with its handler while the loop goes on
      // to the remaining channels.
      if (!failed) failed = failure;
    }
  }
  if (failed) throw *failed;
}

// Compares with the full names stored at opening, ignoring case, so the caller must pass a
// resolved name: one without its drive and directory matches nothing.
bool Channels::holds(std::string_view resolved_name) const {
  for (const auto& record : records_)
    if (record && equal_ignoring_case(record->name, resolved_name)) return true;
  return false;
}

}  // namespace jorlu
