// Whether the interpreter could write this run's list of tickets into the
// list file: a jotemp it cannot replace (a directory, or another user's file,
// left by a run as root) leaves the list of an earlier run or none.
#pragma once

#include <string>

#include "sys/dos/system.h"

namespace jorlu {

// What keeps the list file in the current directory from being written, in
// plain words (empty when nothing does), and the answer that told it. Reads
// nothing and changes nothing.
struct ListFileProblem {
  std::string text;
  DosError answer;
};
ListFileProblem list_file_problem(System& system);

}  // namespace jorlu
