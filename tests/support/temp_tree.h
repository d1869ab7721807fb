// Real files in a temporary directory, removed again at the end of a test.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace jorlu::test {

class TempTree {
 public:
  TempTree();  // a fresh directory below $TMPDIR (or /tmp)
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string at(std::string_view relative) const;
  // Writes a file (parents created), returns its host path.
  std::string write(std::string_view relative, std::string_view bytes) const;
  std::string mkdir(std::string_view relative) const;
  bool exists(std::string_view relative) const;
  std::string read(std::string_view relative) const;
  // Names in a directory, sorted by bytes, "." and ".." left out.
  std::vector<std::string> list(std::string_view relative = "") const;

 private:
  std::string path_;
};

std::string read_host_file(const std::string& path);

// Lines joined with CR LF after each, as DOS text files hold them.
std::string crlf_lines(const std::vector<std::string>& lines);
void write_host_file(const std::string& path, std::string_view bytes);

}  // namespace jorlu::test
