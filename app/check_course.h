// The course of jorlu --check, shared by its three files: check.cc (the
// course and its outcome), check_config.cc (jorlu.cfg) and check_ticket.cc
// (one ticket).
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/ticket_reading.h"
#include "config/config_file.h"
#include "sys/dos/found_list.h"
#include "sys/dos/system.h"
#include "sys/failure.h"
#include "sys/files/channels.h"

namespace jorlu::checking {

constexpr std::string_view kConfigName = "jorlu.cfg";
constexpr std::size_t kHeaderLines = 3;

// A text as the report shows it: in double quotes, with control bytes and
// bytes above 0x7E written as \r, \n, \t or \xNN, so that blanks and line
// ends can be seen.
std::string quoted(std::string_view text);
// "failure 62, Input past end of file".
std::string failure_text(int number);
bool holds_lf(std::string_view line);
// Whether a directory holds a blank or a tab: the move batch's copy line then
// splits it into more words than the copy takes, and no copy delivers.
bool splits_the_copy_line(std::string_view directory);
// Why a file ends a run where a run reads past its end: its lines, those a
// run reads, and the LF line ends that made it one line.
std::string too_few_lines(std::string_view what, const std::vector<std::string>& lines,
                          std::size_t needed);
// The lines of a text file as a run reads them, at most `most` of them, on
// `channel`; it stops where a run would read past the end.
std::vector<std::string> read_lines(Channels& channels, std::string_view name, int channel,
                                    std::size_t most);

// Where a run would end in the trap, and why.
struct TrapEnd {
  std::string where;  // "at once", "at ticket X.TIC", ...
  std::string why;
};

class Check {
 public:
  explicit Check(System& system) : system_(system), channels_(system), config_(channels_) {}

  // The report up to the outcome; a failure the run's reading code raises
  // leaves it for `failed`.
  int run();
  // A failure the reading code raised: the run would end there too.
  int failed(const Failure& failure);
  const std::string& output() const { return out_; }

 private:
  void say(std::string_view line) {
    out_ += line;
    out_ += '\n';
  }
  int outcome();
  // The tickets after the one where the run ends.
  void not_reached();
  bool read_header();
  // The area table of the home directory's jorlu.cfg (its lines after the
  // header), or why no lookup there can succeed.
  bool read_table(std::vector<std::string>& table, std::string& why);
  void list_problems();
  void check_ticket(const FoundFile& ticket);
  void dispose(const TicketReading& ticket, const AreaLookup& area);
  void end_run(std::string where, std::string why) {
    end_ = TrapEnd{std::move(where), std::move(why)};
  }

  System& system_;
  Channels channels_;
  ConfigFile config_;
  std::string out_;
  std::string doing_;           // what is being read, for a failure it raises
  std::optional<TrapEnd> end_;  // set once a run would end in the trap
  std::string home_problem_;    // why no lookup can succeed, if so
  std::string ticket_name_;     // the ticket in hand
  FoundList tickets_;           // the listing, those still to check
  std::string table_file_;      // the home directory's jorlu.cfg on the host
  // How many host spellings of each announced name (upper-cased) tickets
  // before moved or deleted: each takes one, and another spelling of the name
  // is still there for the next.
  std::map<std::string, int> gone_;
  bool all_gone(std::string_view name);
  bool list_moved_ = false;  // a ticket has the list file moved away
  int waiting_ = 0;          // tickets a run leaves waiting
};

}  // namespace jorlu::checking
