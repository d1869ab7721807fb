// The batch's copy tells jorlu why it did not deliver through a report file
// in the inbound directory (a dot name: no search sees it, no ticket can
// name it), which the environment names for that one batch.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sys/dos/system.h"

namespace jorlu {

// While it lives, the environment the batch's interpreter gets names the
// report file in `inbound_directory`.
class ReportForTheBatch {
 public:
  ReportForTheBatch(System& system, std::string_view inbound_directory);
  ~ReportForTheBatch();
  ReportForTheBatch(const ReportForTheBatch&) = delete;
  ReportForTheBatch& operator=(const ReportForTheBatch&) = delete;

 private:
  System& system_;
};

// What a copy said of its failure: the host's reason and what failed.
struct CopyReport {
  std::string reason;
  std::string subject;
};

// The report the last batch's copy left in `inbound_directory`, removed once
// read; nothing where it left none. Asked only after a copy that did not
// deliver: a name that is not there costs a search of the inbound, which may
// hold many files. (A report that a failure left unread is read, and removed,
// after the next copy that fails; that copy's own report replaces it first
// wherever the copy started.)
std::optional<CopyReport> take_copy_report(System& system, std::string_view inbound_directory);

}  // namespace jorlu
