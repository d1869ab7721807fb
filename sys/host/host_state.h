// What HostSystem keeps between calls, shared by the files that implement it.
#pragma once

#include <signal.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "sys/host/drive_table.h"
#include "sys/host/errno_to_dos.h"
#include "sys/host/host_system.h"
#include "sys/host/name_mapping.h"
#include "sys/host/replacement.h"
#include "sys/host/whole_lines.h"

namespace jorlu {

struct HostSystem::State {
  DriveTable drives;
  NameMapper mapper;
  std::vector<std::string> problems;
  std::vector<std::string> environment;
  struct sigaction saved_sigint {};   // the break disposition found at start
  struct sigaction saved_sigquit {};  // quit goes with break
  struct sigaction saved_sigpipe {};  // handed to children as found
  bool break_on = true;
  std::map<Handle, Replacement> replacements;  // begun and neither committed nor closed
  int lock_fd = -1;         // the locked directory, left open across exec for the children
  WholeLines standard_out;  // standard output and error, a line in one write
};

// The facts of a host file as FileInfo gives them (no name, so no hidden bit
// and no host path).
FileInfo file_facts(const struct stat& info);

// The question a DOS answer may ask about a failed look-up of `host_path`,
// put to the disk when it is asked: whether the directory that would hold the
// entry is there.
DirectoryThere directory_there_for(const std::string& host_path);

// Ignores `signal`; the disposition it had goes to `saved` unless null.
void ignore_signal(int signal, struct sigaction* saved);

// Termination and hang-up, each unless ignored: the signals that ask a run to
// stop at its next ticket boundary.
sigset_t stop_signals_in_force();

}  // namespace jorlu
