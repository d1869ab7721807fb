#include "app/run/list_file_check.h"

#include "app/account/host_text.h"

namespace jorlu {

ListFileProblem list_file_problem(System& system) {
  constexpr std::string_view kList = "jotemp";
  FileInfo info;
  if (system.file_info(kList, info) != dos::kOk) {
    // No list at all: the listing could not make it where the inbound lets
    // no file be made.
    DosError may = system.may_make_files_in(".");
    if (may == dos::kOk) return {};
    return {"the inbound directory (" + host_path_of(system, ".") +
                ") lets this run make no file: " + reason_of(may) +
                ", so the listing of the tickets could not be written",
            may};
  }
  std::string where = "the list file jotemp (" + info.host_path + ")";
  if (info.is_directory)
    return {where + " is a directory, so the listing of the tickets cannot be written into it",
            dos::kAccessDenied};
  if (!info.is_regular)
    return {where + " is no ordinary file, so the listing cannot be written", dos::kAccessDenied};
  // Opened for writing and closed again: no byte changes, not even its time.
  Handle handle;
  DosError answer = system.open_file(kList, Access::kWrite, handle);
  if (answer == dos::kOk) {
    (void)system.close(handle);  // nothing was written: its close loses nothing
    return {};
  }
  if (info.attributes & attr::kReadOnly)
    return {where + " is read-only, so this run read an earlier list or none; remove it", answer};
  // Refused for whose it is: say whose. Any other refusal in the host's words.
  if (answer == dos::kAccessDenied)
    return {where + " cannot be written by this run: it belongs to " +
                system.user_name(info.owner) +
                ", so this run read an earlier list or none; remove it (as its owner)",
            answer};
  return {where + " cannot be written by this run (" + reason_of(answer) +
              "), so this run read an earlier list or none",
          answer};
}

}  // namespace jorlu
