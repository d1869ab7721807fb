/*
 * Brings one line from the batch's copy back through a file: the guard object keeps the file's
 * path in an environment variable while the batch runs, and take_copy_report then reads, deletes
 * and splits the file.
 */
#include "dispose/copy_report_file.h"

#include "shell/copy_report.h"
#include "sys/dos/dos_path_rules.h"

namespace jorlu {

namespace {

constexpr std::string_view kReportName = ".jorlu-report";
// A report holds one line; more is no report of ours.
constexpr std::size_t kLongestReport = 8192;

}  // namespace

ReportForTheBatch::ReportForTheBatch(System& system, std::string_view inbound_directory)
    : system_(system) {
  system_.set_environment_variable(shell::kReportVariable, file_in(inbound_directory, kReportName));
}

ReportForTheBatch::~ReportForTheBatch() {
  system_.remove_environment_variable(shell::kReportVariable);
}

std::optional<CopyReport> take_copy_report(System& system, std::string_view inbound_directory) {
  const std::string name = file_in(inbound_directory, kReportName);
  Handle in;
  if (system.open_file(name, Access::kRead, in) != dos::kOk) return std::nullopt;
  std::string text(kLongestReport, '\0');
  std::size_t got = 0;
  DosError read = system.read(in, text.data(), text.size(), got);
  (void)system.close(in);          // only read from
  (void)system.delete_file(name);  // the next batch's copy makes its own
  // Tested only after the deletion, so that a report that failed to read does not stay for a later
  // call.
  if (read != dos::kOk) return std::nullopt;
  text.resize(got);
  std::size_t tab = text.find('\t');
  std::size_t end = text.find('\n');
  // For "a\tbc\n" tab is 1 and end is 4, giving "a" and the two characters "bc"; a line cut off
  // before its LF gives nothing.
  if (tab == std::string::npos || end == std::string::npos || end < tab) return std::nullopt;
  return CopyReport{text.substr(0, tab), text.substr(tab + 1, end - tab - 1)};
}

}  // namespace jorlu
