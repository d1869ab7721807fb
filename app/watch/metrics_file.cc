/*
 * Turns a run's record into Prometheus text and puts that in place of the metrics file. The path
 * comes from the argument or the environment; without one nothing is written. Exposition collects
 * the text family by family, and write_metrics then takes it through begin, write, flush and
 * commit, in that order. A step that fails ends in one warning in the operator's log, and the
 * caller gets no status back.
 */
#include "app/watch/metrics_file.h"

#include <cstdio>
#include <optional>

#include "app/account/clock_seconds.h"
#include "app/account/host_text.h"

namespace jorlu {

namespace {

// A label value as the text format writes it: backslash, double quote and
// line end escaped; bytes that are no UTF-8 as U+FFFD, since a reader takes
// nothing else.
std::string label_value(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\\' || byte == '"') {
      out += '\\';
      out += text[i++];
      continue;
    }
    if (byte == '\n') {
      out += "\\n";
      ++i;
      continue;
    }
    if (byte < 0x80) {
      out += text[i++];
      continue;
    }
    // The length of a well-formed sequence that starts here; 0 when none does.
    std::size_t length = byte >= 0xC2 && byte <= 0xDF   ? 2
                         : byte >= 0xE0 && byte <= 0xEF ? 3
                         : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                        : 0;
    // Every further byte must exist and have the form 10xxxxxx. A sequence cut off by the end of
    // the text therefore counts as malformed, and the check below may read the second byte without
    // a test of its own.
    for (std::size_t k = 1; k < length; ++k) {
      if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
        length = 0;
        break;
      }
    }
    // Two-byte forms need no such check, as their lead bytes start at C2, which already rules out
    // the overlong C0 and C1.
    if (length >= 3) {
      const auto second = static_cast<unsigned char>(text[i + 1]);
      // Overlong forms, surrogates and what lies beyond U+10FFFF.
      if ((byte == 0xE0 && second < 0xA0) || (byte == 0xED && second > 0x9F) ||
          (byte == 0xF0 && second < 0x90) || (byte == 0xF4 && second > 0x8F))
        length = 0;
    }
    // Only one byte is skipped, so the bytes after it are judged afresh: ED A0 80, a surrogate,
    // becomes three U+FFFD, while a valid character after a stray byte survives.
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

// Builds the text in the order of the calls: family once for a metric, then its samples. The home
// label is escaped once, in the constructor, and goes into every sample.
class Exposition {
 public:
  explicit Exposition(std::string_view home) : home_("home=\"" + label_value(home) + "\"") {}

  void family(std::string_view name, std::string_view help) {
    text_ += "# HELP " + std::string(name) + " " + std::string(help) + "\n";
    text_ += "# TYPE " + std::string(name) + " gauge\n";
  }
  // The extra labels go in as they are, so the caller passes them finished and escaped. With home
  // /srv, the value 3 and the label outcome="moved", the line ends in
  // {home="/srv",outcome="moved"} 3.
  void sample(std::string_view name, const std::string& value, std::string_view labels = {}) {
    text_ += std::string(name) + "{" + home_;
    if (!labels.empty()) text_ += "," + std::string(labels);
    text_ += "} " + value + "\n";
  }
  const std::string& text() const { return text_; }

 private:
  std::string home_;
  std::string text_;
};

// Three decimals, without an exponent even for a large timestamp: 2.5 gives 2.500.
std::string seconds_value(double seconds) {
  char text[40];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

// The outcomes as label values, each with its count, in the summary's order.
struct OutcomeCount {
  const char* label;
  int RunCounts::*count;
};
// A count without a row here would be missing from the gauge, and the samples would no longer add
// up to the tickets found.
constexpr OutcomeCount kOutcomes[] = {
    {"moved", &RunCounts::moved},
    {"replaced", &RunCounts::replaced},
    {"orphan_deleted", &RunCounts::orphans_deleted},
    {"orphan_kept", &RunCounts::orphans_kept},
    {"not_delivered", &RunCounts::not_delivered},
    {"waiting", &RunCounts::waiting},
    {"not_reached", &RunCounts::not_reached},
};

// The prefix includes the equals sign, so a variable whose name merely begins with this one does
// not match. The first match wins; a variable set to nothing gives an empty text, not nullopt.
std::optional<std::string> environment_value(const System& system, std::string_view name) {
  const std::string prefix = std::string(name) + "=";
  for (const std::string& variable : system.environment())
    if (variable.compare(0, prefix.size(), prefix) == 0) return variable.substr(prefix.size());
  return std::nullopt;
}

}  // namespace

std::string metrics_text(const RunRecord& record, std::string_view home) {
  const RunCounts counts = record.counts();
  Exposition out(home);
  out.family("jorlu_last_run_end_timestamp_seconds",
             "When the last run of jorlu ended, in seconds since 1970-01-01 00:00 UTC.");
  // The record holds start and duration, so the end is their sum: a start at 1000 and 2.5 seconds
  // give 1002.500.
  out.sample("jorlu_last_run_end_timestamp_seconds",
             seconds_value(seconds_since_1970(record.started) + record.seconds));
  out.family("jorlu_last_run_duration_seconds", "How long the last run of jorlu took.");
  out.sample("jorlu_last_run_duration_seconds", seconds_value(record.seconds));
  out.family("jorlu_last_run_exit_status",
             "The exit status of the last run of jorlu: 0 completed, 1 ended in the trap, "
             "2 failure report, 3 went its course but left something undone.");
  out.sample("jorlu_last_run_exit_status", std::to_string(record.exit_status()));
  out.family("jorlu_last_run_tickets_found",
             "The tickets the last run of jorlu found listed in the inbound.");
  out.sample("jorlu_last_run_tickets_found", std::to_string(counts.found));
  out.family("jorlu_last_run_tickets",
             "The tickets of the last run of jorlu by what became of them; together they "
             "are the tickets found.");
  // Outcomes with a count of zero are written too, so each series is there after every run.
  for (const OutcomeCount& outcome : kOutcomes)
    out.sample("jorlu_last_run_tickets", std::to_string(counts.*outcome.count),
               std::string("outcome=\"") + outcome.label + "\"");
  return out.text();
}

// An empty argument counts as not given and falls through to the variable; unset and empty
// variables both end as no file.
std::string metrics_file_of(System& system, const std::string& from_arguments) {
  std::string file = from_arguments;
  if (file.empty()) file = environment_value(system, kMetricsVariable).value_or("");
  if (file.empty() || file.front() == '/') return file;
  std::string start = system.host().working_directory();
  // A working directory of / already ends in the separator; /srv needs one, so that m.prom becomes
  // /srv/m.prom.
  if (start.empty() || start.back() != '/') start += '/';
  return start + file;
}

void write_metrics(System& system, OperatorLog& log, const std::string& from_arguments,
                   const RunRecord& record) {
  const std::string file = metrics_file_of(system, from_arguments);
  if (file.empty()) return;
  auto cannot = [&](std::string_view why) {
    log.write(Priority::kWarning, "cannot write the metrics file " + file + ": " +
                                      std::string(why) + "; it stays as it was");
  };
  // Through the DOS services, on the drive whose directory holds it.
  const std::string name = system.dos_path_of(file);
  // A path that comes back unchanged got no drive letter, so the DOS services cannot reach it.
  if (name == file) return cannot("it lies on no drive of the drive table");
  const std::string text = metrics_text(record, system.host().working_directory());

  Handle handle = -1;
  std::optional<FileInfo> existing;
  if (DosError error = system.begin_replacement(name, handle, existing))
    return cannot(std::string("making its new file beside it: ") + reason_of(error));
  std::size_t written = 0;
  DosError error = system.write(handle, text.data(), text.size(), written);
  std::string why = reason_of(error);
  // A short write can come with kOk, so the length is compared as well; reason_of would have no
  // error to explain here.
  if (error == dos::kOk && written != text.size()) why = "the disk is full";
  // Flushed before the commit, so that the name never passes to a file whose bytes are not yet on
  // the disk. A failed flush joins the failed writes below.
  if (error == dos::kOk && written == text.size()) {
    error = system.flush_file(handle);
    why = reason_of(error);
  }
  if (error != dos::kOk || written != text.size()) {
    (void)system.close(handle);  // discards the new file
    return cannot("writing its new file: " + why);
  }
  if (DosError committed = system.commit_replacement(handle))
    return cannot(std::string("putting its new file in place: ") + reason_of(committed));
}

}  // namespace jorlu
