#include "app/watch/status.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "app/account/clock_seconds.h"
#include "app/account/host_text.h"
#include "app/account/operator_log.h"
#include "app/run/ticket_file.h"
#include "app/run/ticket_shape.h"
#include "config/config_file.h"
#include "sys/dos/dos_error_meaning.h"
#include "sys/dos/listing.h"
#include "sys/failure.h"
#include "sys/failure_numbers.h"
#include "sys/files/channels.h"
#include "sys/text.h"

namespace jorlu {

namespace {

// A channel's line ends at every CR, so no area line is a lone CR: its lookup
// reads the whole area table, as a run's lookup of a tag that jorlu.cfg does
// not name, and fails where that one fails.
constexpr std::string_view kTagOfNoArea = "\r";

// Who holds the inbound's lock (the current directory), and since when: the
// one place that asks the host.
LockState lock_of_inbound(System& system) {
  const LockHolder holder = system.directory_lock_holder(".").lock;
  LockState lock;
  lock.holder = holder.pid;
  if (holder.pid != 0 && holder.held_ms >= 0) lock.held_seconds = holder.held_ms / 1000;
  return lock;
}

// Whether a failure tells only that a file could not be read (this user may
// not, the device failed), not whether it is there or what it holds.
bool cannot_tell(const Failure& failure) {
  const DosError answer = failure.answer();
  return answer != dos::kOk && answer != dos::kFileNotFound && answer != dos::kPathNotFound;
}

// Why, in the host's words where the host said it.
std::string reason_of(const Failure& failure) {
  if (const HostError* host = failure.host_error()) return host_reason(*host);
  if (failure.answer() != dos::kOk) return dos_error_meaning(failure.answer());
  return failure_message(failure.number());
}

// A text from jorlu.cfg or a name from the inbound as the line shows it: its
// control bytes, and the "|" that would start the performance data, as \xNN.
std::string shown(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '|')
      out += "\\x7c";
    else
      out += c;
  }
  return with_control_bytes_escaped(out);
}

std::string quoted(std::string_view text) {
  return "\"" + shown(text) + "\"";
}

// Whole seconds from `time_ns` to `now`; 0 for a time still to come.
std::int64_t age_of(double now, std::int64_t time_ns) {
  const double age = now - static_cast<double>(time_ns) / 1e9;
  return age > 0 ? static_cast<std::int64_t>(age) : 0;
}

void count(Waiting& waiting, std::string_view name, std::int64_t age) {
  if (waiting.count++ == 0 || age > waiting.oldest_seconds) {
    waiting.oldest_seconds = age;
    waiting.oldest = std::string(name);
  }
}

// What a directory line of the header names, when it cannot be made current.
void directory_fault(InboundStatus& status, DosError error, const std::string& what) {
  if (error == dos::kAccessDenied)
    status.unknown.push_back("cannot search " + what + ": " + reason_of(error));
  else if (error == dos::kPathNotFound)
    status.faults.push_back(what + " does not exist");
  else
    status.faults.push_back(what + " cannot be made current: " + reason_of(error));
}

// The header of jorlu.cfg in the launch directory; false where a run ends there.
bool read_header(System& system, Channels& channels, ConfigFile& config, InboundStatus& status) {
  const std::string launch = host_path_of(system, ".");
  try {
    config.load_header();
    return true;
  } catch (const Failure& failure) {
    channels.close_all();
    if (cannot_tell(failure)) {
      status.unknown.push_back("cannot read jorlu.cfg in " + shown(launch) + ": " +
                               reason_of(failure));
    } else if (failure.number() == failure::kFileNotFound) {
      status.faults.push_back("no jorlu.cfg in " + shown(launch));
    } else if (failure.number() == failure::kInputPastEnd) {
      std::string fault =
          "jorlu.cfg in " + shown(launch) + " has fewer than the 3 lines of its header";
      if (lines_end_in_lf_alone(system, "jorlu.cfg"))
        fault += " (its lines end in LF alone, and only CR or CR LF ends a line)";
      status.faults.push_back(fault);
    } else {
      status.faults.push_back("jorlu.cfg in " + shown(launch) +
                              " cannot be read: " + reason_of(failure));
    }
    return false;
  }
}

// The area table of the home directory's jorlu.cfg, the home directory
// current: whether a lookup of a tag it does not name gets to its end.
void look_at_table(System& system, Channels& channels, ConfigFile& config, InboundStatus& status) {
  const std::string home = host_path_of(system, ".");
  try {
    (void)config.look_up_area(kTagOfNoArea);
  } catch (const Failure& failure) {
    channels.close_all();
    if (cannot_tell(failure))
      status.unknown.push_back("cannot read jorlu.cfg in the home directory " + shown(home) + ": " +
                               reason_of(failure));
    else if (failure.number() == failure::kFileNotFound)
      status.faults.push_back("no jorlu.cfg in the home directory " + shown(home) +
                              ": every ticket ends the run");
    else if (failure.number() == failure::kInputPastEnd)
      status.faults.push_back("the area table of jorlu.cfg in " + shown(home) +
                              " is empty or ends within a pair of area line and directory: "
                              "every ticket whose tag it does not name ends the run");
    else
      status.faults.push_back("the area table of jorlu.cfg in " + shown(home) +
                              " cannot be read: " + reason_of(failure));
  }
}

// The tickets a run would list, and every other file there that no ticket
// names. The inbound directory is current.
void count_waiting(System& system, Channels& channels, double now, InboundStatus& status) {
  // The host paths of the tickets and of the files they name.
  std::set<std::string> named;
  FoundList tickets = listing_of(system, "*.tic", false);
  for (FoundFile ticket; tickets.take(ticket);) {
    FileInfo info;
    if (system.file_info(ticket.name, info) != dos::kOk) continue;  // gone meanwhile
    // A ticket put back after a copy that did not deliver is a new file with
    // its old modification time: the older of the two times is when it came.
    count(status.tickets, ticket.name, age_of(now, std::min(info.mtime_ns, info.ctime_ns)));
    named.insert(info.host_path);
    try {
      const TicketReading reading = read_ticket_file(channels, ticket.name);
      FileInfo file;
      if (reading.file == Presence::kPresent &&
          system.file_info(reading.file_name, file) == dos::kOk)
        named.insert(file.host_path);
    } catch (const Failure&) {
      channels.close_all();  // a ticket no run can read names nothing
    }
  }

  // Every name of the host directory, those that no 8.3 search lists among
  // them (a long name lies there all the same), but dot names: the marks and
  // temporaries of the system itself. An announced file keeps the time its
  // sender gave it, often months before: its change time is when it came.
  std::string directory = status.inbound;
  if (directory.empty() || directory.back() != '/') directory += '/';
  HostStatus listed = system.host().list(
      status.inbound, [](std::string_view name) { return !name.empty() && name.front() != '.'; },
      [&](std::string_view name, const HostStat& facts) {
        if (facts.kind != HostKind::kRegular) return;
        if (named.count(directory + std::string(name)) != 0) return;
        count(status.files, name, age_of(now, facts.ctime_ns));
      });
  if (!listed) {
    status.unknown.push_back("cannot list the inbound directory " + shown(status.inbound));
    return;
  }
  status.listed = true;
}

// Severity as monitoring systems order it: UNKNOWN above WARNING, below
// CRITICAL.
int rank(int state) {
  switch (state) {
    case plugin_state::kOk:
      return 0;
    case plugin_state::kWarning:
      return 1;
    case plugin_state::kUnknown:
      return 2;
    default:
      return 3;
  }
}

const char* state_word(int state) {
  switch (state) {
    case plugin_state::kOk:
      return "OK";
    case plugin_state::kWarning:
      return "WARNING";
    case plugin_state::kCritical:
      return "CRITICAL";
    default:
      return "UNKNOWN";
  }
}

std::string duration(std::int64_t seconds) {
  if (seconds < 60) return "under a minute";
  return std::to_string(seconds / 60) + " min";
}

class LineMaker {
 public:
  explicit LineMaker(const StatusThresholds& thresholds) : thresholds_(thresholds) {}

  void raise(int state) {
    if (rank(state) > rank(state_)) state_ = state;
  }
  void part(std::string text) { parts_.push_back(std::move(text)); }

  // " for 75 min", with what it reaches of the thresholds.
  std::string age(std::int64_t seconds) {
    std::string text = " for " + duration(seconds);
    if (seconds > thresholds_.crit_minutes * 60) {
      raise(plugin_state::kCritical);
      text += " (critical: over " + std::to_string(thresholds_.crit_minutes) + " min)";
    } else if (seconds > thresholds_.warn_minutes * 60) {
      raise(plugin_state::kWarning);
      text += " (warning: over " + std::to_string(thresholds_.warn_minutes) + " min)";
    }
    return text;
  }

  void waiting(const Waiting& waiting, std::string_view one, std::string_view many,
               std::string_view none) {
    if (waiting.count == 0) return part(std::string(none));
    std::string text = std::to_string(waiting.count) + " ";
    text += waiting.count == 1 ? std::string(one) + ", " : std::string(many) + ", the oldest ";
    part(text + shown(waiting.oldest) + age(waiting.oldest_seconds));
  }

  void count_data(std::string_view label, int value, std::string_view most = {}) {
    std::string data = std::string(label) + "=" + std::to_string(value) + ";;;0";
    if (!most.empty()) data += ";" + std::string(most);
    data_.push_back(data);
  }
  void age_data(std::string_view label, std::int64_t seconds) {
    data_.push_back(std::string(label) + "=" + std::to_string(seconds) + "s;" +
                    std::to_string(thresholds_.warn_minutes * 60) + ";" +
                    std::to_string(thresholds_.crit_minutes * 60) + ";0");
  }

  StatusLine line() const {
    StatusLine line;
    line.state = state_;
    line.text = std::string("JORLU ") + state_word(state_) + " - ";
    for (std::size_t i = 0; i < parts_.size(); ++i) line.text += (i ? "; " : "") + parts_[i];
    if (!data_.empty()) {
      line.text += " |";
      for (const std::string& d : data_) line.text += " " + d;
    }
    line.text += '\n';
    return line;
  }

 private:
  const StatusThresholds& thresholds_;
  int state_ = plugin_state::kOk;
  std::vector<std::string> parts_;
  std::vector<std::string> data_;
};

}  // namespace

StatusThresholds status_thresholds(const Arguments& arguments) {
  StatusThresholds thresholds;
  if (arguments.warn_minutes) thresholds.warn_minutes = *arguments.warn_minutes;
  if (arguments.crit_minutes) thresholds.crit_minutes = *arguments.crit_minutes;
  return thresholds;
}

InboundStatus look_at_inbound(System& system, double now_seconds) {
  InboundStatus status;
  Channels channels(system);
  ConfigFile config(channels);
  if (!read_header(system, channels, config, status)) return status;
  const ConfigHeader& header = config.header();

  // As a run goes: the inbound current, the home directory for the lookups,
  // the inbound again.
  if (DosError error = system.set_current_directory(header.inbound_directory)) {
    directory_fault(
        status, error,
        "the inbound directory " + quoted(header.inbound_directory) + " (line 2 of jorlu.cfg)");
    return status;
  }
  if (DosError error = system.set_current_directory(header.home_directory)) {
    directory_fault(status, error,
                    "the home directory " + quoted(header.home_directory) +
                        " (line 1 of jorlu.cfg), where every run ends,");
  } else {
    look_at_table(system, channels, config, status);
    if (DosError error = system.set_current_directory(header.inbound_directory)) {
      directory_fault(status, error,
                      "the inbound directory " + quoted(header.inbound_directory) +
                          " (line 2 of jorlu.cfg), from the home directory,");
      return status;
    }
  }
  status.inbound = host_path_of(system, ".");
  count_waiting(system, channels, now_seconds, status);
  status.lock = lock_of_inbound(system);
  status.lock_known = true;
  return status;
}

StatusLine status_line(const InboundStatus& status, const StatusThresholds& thresholds) {
  LineMaker line(thresholds);
  for (const std::string& fault : status.faults) {
    line.raise(plugin_state::kCritical);
    line.part(fault);
  }
  for (const std::string& unknown : status.unknown) {
    line.raise(plugin_state::kUnknown);
    line.part(unknown);
  }
  // Nothing to tell, and nothing wrong found: it cannot tell.
  if (!status.listed && status.faults.empty() && status.unknown.empty()) {
    line.raise(plugin_state::kUnknown);
    line.part("the inbound was not looked at");
  }
  if (status.listed) {
    line.waiting(status.tickets, "ticket waiting", "tickets waiting", "no ticket waiting");
    line.waiting(status.files, "file without a ticket", "files without a ticket",
                 "no file without a ticket");
  }
  if (status.lock_known) {
    if (status.lock.holder == 0)
      line.part("not locked");
    else
      line.part("locked by process " + std::to_string(status.lock.holder) +
                (status.lock.held_seconds ? line.age(*status.lock.held_seconds) : ""));
  }
  if (!status.inbound.empty()) line.part("inbound " + shown(status.inbound));

  if (status.listed) {
    line.count_data("tickets", status.tickets.count);
    line.age_data("oldest_ticket_age", status.tickets.oldest_seconds);
    line.count_data("files_without_ticket", status.files.count);
    line.age_data("oldest_file_age", status.files.oldest_seconds);
  }
  if (status.lock_known) {
    line.count_data("locked", status.lock.holder != 0 ? 1 : 0, "1");
    if (status.lock.holder == 0)
      line.age_data("lock_age", 0);
    else if (status.lock.held_seconds)
      line.age_data("lock_age", *status.lock.held_seconds);
  }
  return line.line();
}

int run_status(System& system, const Arguments& arguments) {
  const double now = seconds_since_1970(system.terminal().now());
  InboundStatus status;
  try {
    status = look_at_inbound(system, now);
  } catch (const Failure& failure) {
    status = InboundStatus{};
    status.unknown.push_back("cannot " + failure.about() + ": " + reason_of(failure));
  }
  const StatusLine line = status_line(status, status_thresholds(arguments));
  system.terminal().write_out(kStdOut, line.text);
  return line.state;
}

}  // namespace jorlu
