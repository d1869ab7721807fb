// A file being written whole beside the one it replaces, until it is put in
// place: what the services keep of it between begin and commit.
#pragma once

#include <string>

namespace jorlu {

struct Replacement {
  std::string directory;  // the destination's host directory
  std::string name;       // the destination's host name in it
  // The temporary's name where the file system makes no unnamed files; empty
  // when the file has no name until it is put in place.
  std::string slot;
};

// The names a replacement's file may hold before it takes its own: a few,
// fixed, so that a later replacement finds those left behind by exact name
// without reading the directory. Dot names: no search and no `dir` shows them.
constexpr int kReplacementSlots = 16;
std::string replacement_slot(int index);

}  // namespace jorlu
