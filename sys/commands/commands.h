// The three services the ticket logic needs beside the console and the text
// files: hand a command line to the interpreter, change directory, delete files.
#pragma once

#include <string_view>

#include "sys/console/console.h"
#include "sys/dos/system.h"
#include "sys/files/channels.h"

namespace jorlu {

// Longest command text the interpreter can be handed ("/C " plus it fits the
// 127-byte DOS command tail).
constexpr std::size_t kLongestCommand = 124;

// Runs `text` through the interpreter that COMSPEC names (else \COMMAND.COM on
// the current drive) and waits for it. Fails with kIllegalFunctionCall (too
// long, cannot start) or kOutOfMemory. The interpreter's outcome is never
// examined.
void run_command(System& system, Console& console, std::string_view text);

// The command tail for a command text: "/C " + text, or empty.
std::string command_tail(std::string_view text);
// The interpreter path from the environment block.
std::string interpreter_path(const std::vector<std::string>& environment);

// Makes `path`, exactly as given, the current directory of the drive it names.
// Fails with kPathFileAccessError (access denied) or kPathNotFound.
void change_directory(System& system, std::string_view path);
// The failure for a change of directory the system refused (not a critical
// error): kPathFileAccessError when access is denied, kPathNotFound otherwise.
int change_directory_failure(DosError error);

// Deletes every ordinary file that `spec` matches. Fails with kFileNotFound,
// kFileAlreadyOpen, kBadFileName, kDeviceUnavailable, kPathFileAccessError.
void delete_files(System& system, const Channels& channels, std::string_view spec);

}  // namespace jorlu
