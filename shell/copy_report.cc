/*
 * Turns a failed copy's answer into one line of text and puts it in the file the environment
 * names, giving up quietly where it cannot.
 */
#include "shell/copy_report.h"

#include "sys/dos/dos_error_meaning.h"
#include "sys/failure.h"

namespace jorlu::shell {

namespace {

std::string_view report_file(const System& system) {
  for (const std::string& entry : system.environment())
    if (entry.size() > kReportVariable.size() && entry.compare(0, kReportVariable.size(),
                                                               kReportVariable) == 0 &&
        entry[kReportVariable.size()] == '=')
      return std::string_view(entry).substr(kReportVariable.size() + 1);
  return {};
}

}  // namespace

void report_copy_failure(System& system, const DosError& answer, std::string_view meaning,
                         std::string_view name) {
  std::string_view file = report_file(system);
  // A variable set to nothing counts as unset: both give an empty name here.
  if (file.empty()) return;
  // A message "Reason - NAME" is its reason and what it names.
  std::size_t dash = meaning.rfind(" - ");
  if (dash != std::string_view::npos) {
    // The name is taken before `meaning` is cut, and replaces the caller's: "Access denied -
    // D:\A.ZIP" gives "D:\A.ZIP" and "Access denied".
    name = meaning.substr(dash + 3);
    meaning = meaning.substr(0, dash);
  }
  std::string line;
  const HostError* host = answer.host_error();
  line += host ? host_reason(*host) : std::string(meaning);
  line += '\t';
  // Only a subject starting with '/' is taken as a host path; otherwise the name stands.
  line += host && !host->subject.empty() && host->subject.front() == '/' ? host->subject
                                                                        : std::string(name);
  line += '\n';
  Handle out;
  if (system.create_file(file, out) != dos::kOk) return;  // the report is a courtesy
  std::size_t written = 0;
  (void)system.write(out, line.data(), line.size(), written);  // likewise
  (void)system.close(out);
}

}  // namespace jorlu::shell
