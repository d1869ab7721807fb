// Entries that are no ordinary file, made for a test on the host.
#pragma once

#include <string>

namespace jorlu::test {

// A bound socket at `path`: its entry stays in the directory after it is
// closed. A test failure where it cannot be made.
void make_socket(const std::string& path);

}  // namespace jorlu::test
