// The room the current directory leaves for the run's own files, on memory:
// the resolution's limit is the limit, and the refusal says why.
#include <gtest/gtest.h>

#include "app/run/work_file_room.h"
#include "sys/failure.h"
#include "sys/files/file_name.h"
#include "tests/support/failure_of.h"
#include "tests/support/memory_system.h"

namespace jorlu::test {
namespace {

// A directory whose DOS path "C:\..." is `length` characters long.
std::string host_directory_of_dos_length(std::size_t length) {
  return "/" + std::string(length - 3, 'D');
}

TEST(WorkFileRoom, JotempBatMustFitWithinTheResolutionsLimit) {
  // "C:\DDD...\" plus "JOTEMP.BAT": 128 characters fit, 129 do not, as
  // the resolution itself has it.
  for (std::size_t length : {3u + 20u, 116u, 117u}) {
    MemorySystem memory("", host_directory_of_dos_length(length));
    EXPECT_NO_THROW(check_work_file_room(memory)) << length;
    EXPECT_EQ(failure_of([&] { resolve_file_name(memory, "jotemp.bat"); }), 0) << length;
  }
  for (std::size_t length : {118u, 121u, 122u, 140u}) {
    MemorySystem memory("", host_directory_of_dos_length(length));
    EXPECT_EQ(failure_of([&] { resolve_file_name(memory, "jotemp.bat"); }), 64) << length;
    try {
      check_work_file_room(memory);
      ADD_FAILURE() << length << ": no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.number(), 64);
      std::string directory = "C:\\" + std::string(length - 3, 'D');
      EXPECT_EQ(failure.about(),
                "the inbound directory's DOS path " + directory + " is " + std::to_string(length) +
                    " characters long; JOTEMP.BAT needs 11 more, and a DOS name holds at most 128 "
                    "characters: give the inbound directory a drive of its own in DOSDRIVES "
                    "(D:=/srv/bbs and D:\\IN in jorlu.cfg)");
    }
  }
}

}  // namespace
}  // namespace jorlu::test
