/*
 * Gives a test a directory of its own on the real file system and deletes it with the object. The
 * member functions take paths relative to that directory, resolve them through at() and pass the
 * bytes to the free functions, which work on any host path. Files are handled in binary, so CR LF
 * and zero bytes survive unchanged.
 */
#include "tests/support/temp_tree.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace jorlu::test {

TempTree::TempTree() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/jorlu-test-XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs a writable buffer with a closing zero.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

TempTree::~TempTree() {
  std::error_code ec;
  // Read-only test files and directories must not keep the tree alive.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    // The owner's rights are added before the increment, which is what opens a directory to
    // descend into it. The increment sets ec anew, so one entry that fails here does not end the
    // walk.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  // The error_code form reports failure without throwing, as a destructor must not throw.
  fs::remove_all(path_, ec);
}

std::string TempTree::at(std::string_view relative) const {
  if (relative.empty()) return path_;
  return path_ + "/" + std::string(relative);
}

std::string TempTree::write(std::string_view relative, std::string_view bytes) const {
  std::string p = at(relative);
  fs::create_directories(fs::path(p).parent_path());
  write_host_file(p, bytes);
  return p;
}

std::string TempTree::mkdir(std::string_view relative) const {
  std::string p = at(relative);
  fs::create_directories(p);
  return p;
}

bool TempTree::exists(std::string_view relative) const {
  std::error_code ec;
  // Looks at the entry itself, so a symbolic link counts even when its target is gone.
  return fs::exists(fs::symlink_status(at(relative), ec));
}

std::string TempTree::read(std::string_view relative) const {
  return read_host_file(at(relative));
}

std::vector<std::string> TempTree::list(std::string_view relative) const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(at(relative)))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string read_host_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream out;
  // An empty file inserts nothing and sets the fail bit of out, yet str() still returns the empty
  // string.
  out << in.rdbuf();
  return out.str();
}

void write_host_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string crlf_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

}  // namespace jorlu::test
