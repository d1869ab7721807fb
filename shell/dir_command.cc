// dir [SPEC] [/b]: the files a search finds, bare or in columns.
#include <algorithm>

#include "shell/dos_path.h"
#include "shell/interpreter.h"
#include "sys/dos/find.h"
#include "sys/dos/listing.h"
#include "sys/text.h"

namespace jorlu::shell {

namespace {

// 1234567 -> "1,234,567".
std::string grouped(std::uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: 12345 gets one at i = 2, with
    // three left. The test on i keeps 123456 from starting with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// Text longer than the width is kept whole, so a long name shifts the columns after it but loses
// nothing.
std::string padded_right(std::string_view text, std::size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

std::string padded_left(std::string_view text, std::size_t width) {
  std::string out;
  if (text.size() < width) out.append(width - text.size(), ' ');
  out += text;
  return out;
}

// "GAMES1  ZIP        12,345" or "AREA1        <DIR>".
std::string column_line(const FoundFile& file) {
  std::string_view name = file.name;
  std::size_t dot = name.find('.');
  // With no dot, the whole name fills the first column and the extension column is three blanks.
  std::string line = padded_right(name.substr(0, dot), 8) + ' ' +
                     padded_right(dot == std::string_view::npos ? "" : name.substr(dot + 1), 3);
  if (file.attributes & attr::kDirectory)
    line += "    <DIR>";
  else
    line += padded_left(grouped(file.size), 14);
  return line;
}

}  // namespace

// Shared with copy, which ends with the same count.
std::string file_count(std::size_t count) {
  return padded_left(std::to_string(count), 9) + " file(s)";
}

// The directory a listing is of, for its heading: as typed, with the current
// drive and directory before a relative one, no final separator.
std::string Interpreter::shown_directory(std::string_view directory) {
  std::string shown(without_final_separator(directory));
  if (has_drive_prefix(shown)) return shown;
  std::string here = current_place();
  if (shown.empty()) return here;
  // A path from the root lacks only its drive, the first two characters of the current place:
  // "\IN" under "C:\WORK" shows as "C:\IN".
  if (is_separator(shown[0])) return here.substr(0, 2) + shown;
  return join_path(here, shown);
}

void Interpreter::dir_command(const std::vector<std::string>& arguments) {
  bool bare = false;
  std::string spec;
  bool have_spec = false;
  for (const std::string& argument : arguments) {
    if (is_switch(argument)) {
      if (!equal_ignoring_case(argument, "/b")) {
        complain("Invalid switch - " + argument);
        errorlevel_ = 1;
        return;
      }
      bare = true;
    } else if (have_spec) {
      complain("Too many parameters - " + argument);
      errorlevel_ = 1;
      return;
    } else {
      spec = argument;
      have_spec = true;
    }
  }

  // A directory, named by its form or found so, is listed whole.
  FileInfo info;
  // Each form ends up as a search pattern: nothing becomes "*.*", and "D:\IN", if found to be a
  // directory, becomes "D:\IN\*.*". A name with wildcards is not looked up.
  if (spec.empty() || names_directory_by_form(spec))
    spec += "*.*";
  else if (!has_wildcard(split_path(spec).name) && system_.file_info(spec, info) == dos::kOk &&
           info.is_directory)
    spec += "\\*.*";
  // Split only once the pattern is complete: before that, the last part of "D:\IN" would count as
  // a name and the heading would show its parent.
  std::string_view directory = split_path(spec).directory;

  FoundList files = listing_of(system_, spec, !bare);

  // The heading comes before the test for no files, so a search that finds nothing still shows
  // where it looked.
  if (!bare) {
    std::string shown = shown_directory(directory);
    say("");
    say(" Directory of " + shown);
    say("");
  }
  if (files.empty()) {
    notice("File not found");
    errorlevel_ = 1;
    return;
  }
  std::uint64_t bytes = 0;
  std::size_t count = 0;
  for (FoundFile file; files.take(file);) {
    if (bare) {
      streams_.out->line(file.name);
      continue;
    }
    say(column_line(file));
    // Directories are listed but not counted: files of 100 and 50 bytes beside one directory total
    // 2 files and 150 bytes. A listing of directories alone therefore shows 0 files, yet still
    // ends with ERRORLEVEL 0.
    if (!(file.attributes & attr::kDirectory)) {
      bytes += file.size;
      ++count;
    }
  }
  if (!bare) say(file_count(count) + ' ' + padded_left(grouped(bytes), 14) + " bytes");
  errorlevel_ = 0;
}

}  // namespace jorlu::shell
