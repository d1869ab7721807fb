/*
 * Lays out a small BBS tree with its configuration, tickets and files, runs jorlu on it, and makes
 * the output comparable between runs. What changes from run to run is taken out of the text:
 * mask_clock replaces the banner's time, and summary_of drops the time, duration and inbound of
 * the last line on standard error. A test fills the tree first, then calls run, then compares the
 * result with banner_bytes, closing_bytes and summary_counts.
 */
#include "tests/e2e/bbs_tree.h"

#include <cctype>

#include <cstdio>

namespace jorlu::test {

// The clock line is given in its masked form, so this equals real output only after that has gone
// through mask_clock.
std::string banner_bytes() {
  return crlf_lines({"Jorlu! v1.0",
                     "TIC Processor for Bulletin Boards - written by the Jorlu developers",
                     "Free software for sysops: no warranty, use at your own risk.", "",
                     "MM-DD-YYYY    HH:MM:SS", ""});
}

std::string closing_bytes() {
  return crlf_lines({"-----------", "Jorlu! v1.0 - Done!"});
}

namespace {

// Where the summary line starts in `err`, or npos.
std::size_t summary_start(const std::string& err) {
  // The summary must be the last line and complete. The search for its start begins before the
  // final newline, which would otherwise be found itself; a text of one line starts at 0.
  if (err.empty() || err.back() != '\n') return std::string::npos;
  std::size_t start = err.rfind('\n', err.size() - 2);
  start = start == std::string::npos ? 0 : start + 1;
  std::size_t prefix = err.find("jorlu: ", start);
  if (prefix == std::string::npos) return std::string::npos;
  // An optional journal priority, then "jorlu: ", then the local time with its
  // offset from UTC and a blank.
  if (prefix != start && !(prefix == start + 3 && err[start] == '<')) return std::string::npos;
  // A 9 stands for any digit and the + for either sign; the other characters must match exactly.
  // The shape is 26 characters long, and summary_of skips that same number.
  const std::string shape = "9999-99-99T99:99:99+99:99 ";
  std::size_t time = prefix + 7;
  if (err.size() < time + shape.size()) return std::string::npos;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    char c = err[time + i];
    if (shape[i] == '+'   ? c != '+' && c != '-'
        : shape[i] == '9' ? !std::isdigit(static_cast<unsigned char>(c))
                          : c != shape[i])
      return std::string::npos;
  }
  return start;
}

}  // namespace

std::string without_summary(const std::string& err) {
  std::size_t start = summary_start(err);
  return start == std::string::npos ? err : err.substr(0, start);
}

std::string summary_of(const std::string& err) {
  std::size_t start = summary_start(err);
  if (start == std::string::npos) return {};
  // Skips the 7 characters of "jorlu: " and the 26 of the time, both already checked by
  // summary_start. The length on the next line leaves out the final newline.
  std::size_t text = err.find("jorlu: ", start) + 7 + 26;
  std::string line = err.substr(text, err.size() - 1 - text);
  // The counts, then the duration, the ending and the inbound: the counts and
  // the ending.
  std::size_t duration = line.find("; ");
  std::size_t ending = line.find("; ", duration + 2);
  // From "found 3, ...; 2 s; completed; inbound /x" the result is "found 3, ...; completed". If a
  // separator is missing, its npos wraps around in the next search, but the test below catches
  // that and gives the whole line back.
  std::size_t inbound = line.find("; inbound ", ending + 2);
  if (duration == std::string::npos || ending == std::string::npos || inbound == std::string::npos)
    return line;
  return line.substr(0, duration) + line.substr(ending, inbound - ending);
}

// The wording and order must match what summary_of leaves of a real line; the ending, such as ";
// completed", is for the caller to add. All nine arguments are ints, so the compiler does not
// notice two that are swapped.
std::string summary_counts(int found, int taken, int moved, int replaced, int orphans_deleted,
                           int orphans_kept, int not_delivered, int waiting, int not_reached) {
  return "found " + std::to_string(found) + ", taken " + std::to_string(taken) + ", moved " +
         std::to_string(moved) + ", replaced " + std::to_string(replaced) + ", orphans deleted " +
         std::to_string(orphans_deleted) + ", orphans kept " + std::to_string(orphans_kept) +
         ", not delivered " + std::to_string(not_delivered) + ", waiting " +
         std::to_string(waiting) + ", not reached " + std::to_string(not_reached);
}

std::string mask_clock(const std::string& output) {
  // The first line of the shape 12-31-1999, four blanks, 23:59:58.
  const std::string shape = "99-99-9999    99:99:99\r\n";
  // Looks only at lines that follow a CRLF, so the very first line is never masked. Only the first
  // fitting line is replaced, and its own CRLF is kept: the shape has 24 characters and the text
  // resumes after 22.
  for (std::size_t at = output.find("\r\n"); at != std::string::npos;
       at = output.find("\r\n", at + 2)) {
    std::size_t start = at + 2;
    if (output.size() - start < shape.size()) break;
    bool fits = true;
    for (std::size_t i = 0; i < shape.size() && fits; ++i) {
      char c = output[start + i];
      fits = shape[i] == '9' ? (c >= '0' && c <= '9') : c == shape[i];
    }
    if (fits)
      return output.substr(0, start) + "MM-DD-YYYY    HH:MM:SS" +
             output.substr(start + shape.size() - 2);
  }
  return output;
}

// Area directories are not made here; a test that wants files delivered makes them under FILES.
BbsTree::BbsTree() {
  tree_.mkdir("BBS/IN");
  tree_.mkdir("FILES");
}

void BbsTree::configure(const std::string& orphan_switch,
                        const std::vector<std::pair<std::string, std::string>>& areas) {
  // The file is read by position, so the order matters: one area gives five lines, namely home,
  // inbound, switch, tag and directory.
  std::vector<std::string> lines{home(), inbound(), orphan_switch};
  for (const auto& [tag, directory] : areas) {
    lines.push_back(tag);
    lines.push_back(directory);
  }
  write_config(lines);
}

void BbsTree::write_config(const std::vector<std::string>& lines) const {
  tree_.write("BBS/jorlu.cfg", crlf_lines(lines));
}

// Both lines are passed whole, keyword included, so a test can vary their spelling and blanks, as
// with "File secure ".
void BbsTree::ticket(const std::string& name, const std::string& area_line,
                     const std::string& file_line) const {
  tree_.write("BBS/IN/" + name,
              crlf_lines({area_line, "Origin 2:292/854", "From 2:292/854", file_line,
                          "Desc A file for the area", "Path 2:292/854 1766456400"}));
}

// Empty bytes select the default contents, so this cannot make an empty file.
std::string BbsTree::announce(const std::string& name, const std::string& bytes) const {
  return tree_.write("BBS/IN/" + name, bytes.empty() ? "contents of " + name : bytes);
}

RunOptions BbsTree::run_options(const std::string& launch_directory,
                                std::map<std::string, std::optional<std::string>> env) const {
  // The interpreter is the one installed beside jorlu unless a test says otherwise.
  env.try_emplace("COMSPEC", std::nullopt);
  // try_emplace adds an entry only where the test gave none, so a value in env wins over these
  // defaults.
  env.try_emplace("DOSDRIVES", std::nullopt);
  env.try_emplace("JORLU_DOSSTATE", std::nullopt);
  env.try_emplace("JORLU_METRICS", std::nullopt);
  RunOptions options;
  options.cwd = launch_directory.empty() ? home() : launch_directory;
  options.env = std::move(env);
  return options;
}

RunResult BbsTree::run(const std::string& launch_directory,
                       std::map<std::string, std::optional<std::string>> env) const {
  return run_program(jorlu_path(), run_options(launch_directory, std::move(env)));
}

// Call this before the run starts, as each ticket is written ahead of its file. There must be at
// least one area, and up to ten keep the tags at 8 characters. A big_size in use must be at least
// 18, so that the two copies of the 9-character name do not overlap.
std::vector<Announced> fill_areas(BbsTree& bbs, int count, int areas, int big_every,
                                  std::size_t big_size) {
  std::vector<std::pair<std::string, std::string>> table;
  for (int a = 0; a < areas; ++a) {
    std::string tag = "AREA000" + std::to_string(a);
    bbs.tree().mkdir("FILES/" + tag);
    table.emplace_back(tag, bbs.area(tag));
  }
  bbs.configure("N", table);
  std::vector<Announced> files;
  for (int i = 0; i < count; ++i) {
    // F0000 to F9999, then G0000 on: the ticket's name is the file's first
    // five characters, unique for up to 200,000 tickets.
    char name[16];
    // Ticket 12345 becomes G2345.ZIP: 12345 / 10000 moves the letter on by one, and the remainder
    // gives the four digits.
    std::snprintf(name, sizeof name, "%c%04d.ZIP", 'F' + i / 10000, i % 10000);
    // Counting starts at 0, so with big_every 3 the files 0, 3 and 6 are big.
    std::size_t size = big_every > 0 && i % big_every == 0 ? big_size : 2048;
    std::string bytes(size, static_cast<char>('a' + i % 26));
    // The name at both ends shows a copy that was cut short or mixed up with another, even where
    // the filler letter repeats after 26 files.
    bytes.replace(0, 9, name);
    bytes.replace(size - 9, 9, name);
    bbs.ticket(std::string(name, 5) + ".TIC", "Area " + table[i % areas].first,
               std::string("File ") + name);
    bbs.announce(name, bytes);
    files.push_back({name, table[i % areas].first, bytes});
  }
  return files;
}

}  // namespace jorlu::test
