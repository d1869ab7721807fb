/*
 * Stops a run early, with a failure that explains the lengths, when the current directory's path
 * leaves no room for the work files.
 */
#include "app/run/work_file_room.h"

#include <string>
#include <string_view>

#include "sys/failure.h"
#include "sys/failure_numbers.h"
#include "sys/files/file_name.h"

namespace jorlu {

void check_work_file_room(System& system) {
  DirectoryRoom room = current_directory_room(system);
  // The longer of the two names: the list file JOTEMP fits wherever it does.
  constexpr std::string_view kBatch = "JOTEMP.BAT";
  if (room.fits(kBatch)) return;
  std::string directory = room.full;
  if (directory.size() > 3) directory.pop_back();  // the root keeps its '\'
  // Counts the separator dropped for display: "D:\IN\" is shown as 5 characters and needs 6 - 5 +
  // 10 = 11 more, while the root "D:\" needs 10.
  std::size_t more = room.full.size() - directory.size() + kBatch.size();
  raise_failure(failure::kBadFileName,
                "the inbound directory's DOS path " + directory + " is " +
                    std::to_string(directory.size()) + " characters long; JOTEMP.BAT needs " +
                    std::to_string(more) + " more, and a DOS name holds at most " +
                    std::to_string(kFullNameLimit) +
                    " characters: give the inbound directory a drive of its own in DOSDRIVES "
                    "(D:=/srv/bbs and D:\\IN in jorlu.cfg)");
}

}  // namespace jorlu
