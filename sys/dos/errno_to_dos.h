// The one place where host error numbers become DOS answers. Where what the
// caller did changes the answer, a function named for that call gives it;
// where one seam call makes several host calls, the call that failed
// decides. Every answer made here keeps the host's failure it was made of.
// Nothing here looks at the disk: where the answer depends on whether the
// entry's directory is there, the caller is asked, and only then.
#pragma once

#include <functional>

#include "sys/dos/dos_error.h"
#include "sys/seam/host_result.h"

namespace jorlu {

// Asked only where a missing entry must be told apart from a missing path:
// whether the directory that would hold the entry is there.
using DirectoryThere = std::function<bool()>;

// The answer where nothing about the call changes it: handle calls (read,
// seek, fstat, truncation, times, close), links and renames, the unnamed file.
DosError dos_error_of(const HostError& error);

// A failed look-up of a named entry (stat, lstat, unlink): a missing entry is the file (2) where
// its directory is there, else a directory on the way (3).
DosError dos_error_of_lookup(const HostError& error, const DirectoryThere& directory_there);

// A failed open of a file, made by this open or not. A name that is no
// ordinary file answers as such a name does once open: a pipe without a
// reader or a socket (ENXIO) is not there (2), and for writing, which never
// follows a symlink at the last component (ELOOP), access is denied (5).
// The rest as a look-up.
DosError dos_error_of_open(const HostError& error, bool writing,
                           const DirectoryThere& directory_there);

// A failed open of a directory to work in it (a search, the replacement's
// directory, the inbound lock, a flush of its entries): whatever is missing
// is the path (3).
DosError dos_error_of_directory_open(const HostError& error);

// A failed look-up for a search of one name: no such entry, where its
// directory is there, is no match (18); else the path is missing (3).
DosError dos_error_of_find_name(const HostError& error, const DirectoryThere& directory_there);

// A failed write: no room left is what the short count says, not an error
// (0, the failure kept behind it); the rest as above.
DosError dos_error_of_write(const HostError& error);

// A failed flush of a file to the disk: no room for data already taken is a
// write fault (29), the data is not on the disk; the rest as above.
DosError dos_error_of_flush(const HostError& error);

// A failed flush of a directory: its open as a directory open's; its flush
// as a file's, but a file system that cannot flush a directory on its own
// (EINVAL) has nothing to flush (0).
DosError dos_error_of_directory_flush(const HostError& error);

// A directory lock that cannot be had: 33 (lock violation) when a stop was
// requested first, 32 (sharing violation) when another run already waits, 121
// (timeout) when the wait ran past its bound, 1 (invalid function) when the file system offers no
// such lock; the directory's own failure as a directory open's, the rest as above.
DosError dos_error_of_lock(const HostError& error);

// Function 3Bh (set the current directory), for a failed look-up of the
// directory: 5 when access is denied, 3 for everything else.
DosError dos_error_of_change_directory(const HostError& error);

// Function 4Bh (load and execute) when the program cannot be started: 8 when
// memory or processes are short, 2 when there is no program, 5 otherwise.
DosError dos_error_of_execute(const HostError& error);

}  // namespace jorlu
