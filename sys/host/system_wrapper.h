// A System that hands every call to another System. A test double derives
// from it and overrides only what it changes, so an operation added to System
// needs one forward here and nothing in the doubles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sys/host/system.h"

namespace jorlu {

// Stands in front of another System and passes each call on with its arguments and answer
// unchanged, keeping no state but the reference to it. A derived double overrides a call to change
// it and can reach the real one through inner(). The redirection works one way: calls that the
// inner System makes on itself do not come back through the wrapper, so an override is seen only
// by code that holds the wrapper. Terminal calls take the same route by way of the inner
// terminal().
class SystemWrapper : public System {
 public:
  // The inner System is borrowed, not owned: it must outlive the wrapper, and destroying the
  // wrapper neither closes its handles nor releases its directory lock.
  explicit SystemWrapper(System& inner) : inner_(inner) {}

  System& inner() { return inner_; }

  // clang-format off
  char current_drive() override { return inner_.current_drive(); }
  DosError current_directory(char drive, std::string& out) override { return inner_.current_directory(drive, out); }
  DosError set_current_directory(std::string_view path) override { return inner_.set_current_directory(path); }
  std::string dos_path_of(std::string_view host_path) override { return inner_.dos_path_of(host_path); }
  // The handle put in `out` is the inner System's own number. A double that makes up handles of
  // its own must therefore also override the calls that take one, or the inner System will be
  // given a number it never issued.
  DosError open_file(std::string_view path, Access access, Handle& out) override { return inner_.open_file(path, access, out); }
  DosError create_file(std::string_view path, Handle& out) override { return inner_.create_file(path, out); }
  DosError read(Handle h, void* buffer, std::size_t count, std::size_t& count_read) override { return inner_.read(h, buffer, count, count_read); }
  DosError write(Handle h, const void* data, std::size_t count, std::size_t& count_written) override { return inner_.write(h, data, count, count_written); }
  DosError close(Handle h) override { return inner_.close(h); }
  DosError flush_file(Handle h) override { return inner_.flush_file(h); }
  DosError set_file_time(Handle h, std::int64_t mtime_ns) override { return inner_.set_file_time(h, mtime_ns); }
  DosError seek(Handle h, std::uint64_t position) override { return inner_.seek(h, position); }
  DosError next_data(Handle h, std::uint64_t from, std::uint64_t& start, std::uint64_t& end) override { return inner_.next_data(h, from, start, end); }
  DosError handle_info(Handle h, FileInfo& out) override { return inner_.handle_info(h, out); }
  DosError file_info(std::string_view path, FileInfo& out) override { return inner_.file_info(path, out); }
  DosError entry_kind(std::string_view path, EntryKind& out) override { return inner_.entry_kind(path, out); }
  DosError delete_file(std::string_view path) override { return inner_.delete_file(path); }
  DosError flush_directory(std::string_view path) override { return inner_.flush_directory(path); }
  // The inner System ties the new file to the handle it returns here, so commit_replacement and
  // close must reach that same System with that same handle.
  DosError begin_replacement(std::string_view path, Handle& out, std::optional<FileInfo>& existing) override { return inner_.begin_replacement(path, out, existing); }
  DosError commit_replacement(Handle h) override { return inner_.commit_replacement(h); }
  // The record carries the inner System's bookkeeping on to find_next; a double that fills records
  // itself should override both calls so that they agree on what is pending.
  DosError find_first(std::string_view spec, std::uint8_t attributes, FindRecord& record) override { return inner_.find_first(spec, attributes, record); }
  DosError find_next(FindRecord& record) override { return inner_.find_next(record); }
  DosError execute(std::string_view path, std::string_view tail) override { return inner_.execute(path, tail); }
  // Passes the inner System's reference through without copying the list, so it is good only as
  // long as the inner one keeps it.
  const std::vector<std::string>& environment() override { return inner_.environment(); }
  void set_environment_variable(std::string_view name, std::string_view value) override { inner_.set_environment_variable(name, value); }
  std::string executable_directory() override { return inner_.executable_directory(); }
  bool break_checking() override { return inner_.break_checking(); }
  void set_break_checking(bool on) override { inner_.set_break_checking(on); }
  void hold_stop_signals() override { inner_.hold_stop_signals(); }
  bool stop_requested() override { return inner_.stop_requested(); }
  DosError lock_directory(std::string_view path) override { return inner_.lock_directory(path); }
  int directory_lock_holder(std::string_view path) override { return inner_.directory_lock_holder(path); }
  void unlock_directory() override { inner_.unlock_directory(); }
  // clang-format on

 private:
  // The terminal, reached only through terminal().
  // clang-format off
  bool is_console(int handle) override { return inner_.terminal().is_console(handle); }
  // System derives privately from Terminal, so these calls cannot be made on inner_ directly and
  // go through its terminal(). The wrapper's own terminal() returns the wrapper, which is why a
  // double's override of one of them takes effect. Being private here, they can be overridden in a
  // derived class but not called from it; such an override goes on through inner().terminal().
  DisplaySize display_size() override { return inner_.terminal().display_size(); }
  void write_out(int handle, std::string_view bytes) override { inner_.terminal().write_out(handle, bytes); }
  std::optional<CursorPosition> cursor_position() override { return inner_.terminal().cursor_position(); }
  void flush_keyboard() override { inner_.terminal().flush_keyboard(); }
  void wait_key() override { inner_.terminal().wait_key(); }
  Clock now() override { return inner_.terminal().now(); }
  // clang-format on

  System& inner_;
};

}  // namespace jorlu
