/*
 * Turns two texts, the report of --check and the standard error of the run after it, into
 * comparable data and holds one to the other through gtest expectations. The report's lines are
 * sorted by how they start or by their field count, and the run's lines are searched for its
 * summary and for what it says of tickets. Both summaries pass through the same masking, so a
 * different time or duration cannot make them differ. The comparison joins both sides by ticket
 * name, then looks each result up in the listing of the tree taken after the run.
 */
#include "tests/e2e/check_agreement.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

namespace jorlu::test {

namespace {

constexpr const char* kNote = "jorlu --check: ";
constexpr const char* kFault = "jorlu.cfg: ";
constexpr const char* kStatus = "exit status ";

bool starts(const std::string& text, const std::string& start) {
  // Searching backwards from position 0 can only match at 0, so the rest of a long line is not
  // scanned.
  return text.rfind(start, 0) == 0;
}

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  // Empty fields are kept, as a ticket's line needs its count of six: "a\t\tb" gives "a", "" and
  // "b", and a line without a tab gives one field.
  for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    fields.push_back(line.substr(start, tab - start));
  fields.push_back(line.substr(start));
  return fields;
}

std::string mask(const std::string& summary) {
  // The first word and the number before " s; " are replaced: "T found 3, x; 0.12 s; completed"
  // becomes "TIME found 3, x; D s; completed". A line of another form comes back unchanged.
  static const std::regex time_and_duration("^\\S+ (found .*); [0-9.]+ s; ");
  return std::regex_replace(summary, time_and_duration, "TIME $1; D s; ");
}

bool is_summary(const std::string& line) {
  static const std::regex shape(
      "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d found ");
  return std::regex_search(line, shape);
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The path below `root`, or "" where it is not below it.
std::string below(const std::string& path, const std::string& root) {
  // The root is tried as given and with its symbolic links resolved, since a path in the output
  // may be spelled either way. The added "/" keeps "/tmp/ab" from counting as below "/tmp/a".
  for (const std::string& base : {root, std::filesystem::weakly_canonical(root).string()})
    if (starts(path, base + "/")) return path.substr(base.size() + 1);
  return {};
}

std::string name_between(const std::string& line, const std::string& before,
                         const std::string& after) {
  std::size_t from = line.find(before);
  if (from == std::string::npos) return {};
  from += before.size();
  std::size_t to = line.find(after, from);
  return to == std::string::npos ? std::string() : line.substr(from, to - from);
}

}  // namespace

CheckPrediction read_prediction(const std::string& report) {
  CheckPrediction p;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    // The order matters: a line that starts with a tab is an explanation even if it would split
    // into six fields, and a line is judged by its field count only after the known forms have
    // been ruled out.
    if (starts(line, "\t")) {
      p.explanations.push_back(line.substr(1));
    } else if (starts(line, kNote)) {
      p.notes.push_back(line.substr(std::string(kNote).size()));
    } else if (starts(line, kFault)) {
      p.config_faults.push_back(line.substr(std::string(kFault).size()));
    } else if (starts(line, kStatus)) {
      p.status = std::stoi(line.substr(std::string(kStatus).size()));
    } else if (is_summary(line)) {
      p.summary = mask(line);
    } else if (std::vector<std::string> f = split_tabs(line); f.size() == 6) {
      p.tickets.push_back({f[0], f[1], f[2], f[3], f[4], f[5]});
    } else {
      p.strays.push_back(line);
    }
  }
  return p;
}

std::string masked_summary(const std::string& err) {
  std::istringstream in(err);
  // Stays empty without a summary line; of several, the last one wins.
  std::string found;
  for (std::string line; std::getline(in, line);)
    if (starts(line, "jorlu: ") && is_summary(line.substr(7))) found = mask(line.substr(7));
  return found;
}

std::map<std::string, Said> outcomes_said(const std::string& run_err) {
  // Keyed by the name cut out of the line, so a later line about the same ticket replaces the
  // earlier one.
  std::map<std::string, Said> said;
  std::istringstream in(run_err);
  for (std::string line; std::getline(in, line);) {
    if (starts(line, "jorlu: not delivered: "))
      said[name_between(line, " of ticket ", ": ")] = {"not delivered", line};
    else if (starts(line, "jorlu: waiting: ticket "))
      said[name_between(line, "waiting: ticket ", ": ")] = {"waiting", line};
    else if (starts(line, "jorlu: orphan deleted: "))
      said[name_between(line, " of ticket ", ", whose")] = {"orphan deleted", line};
    else if (starts(line, "jorlu: orphan kept: "))
      said[name_between(line, " of ticket ", ", whose")] = {"orphan kept", line};
  }
  return said;
}

std::set<std::string> paths_below(const std::string& root) {
  std::set<std::string> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    paths.insert(std::filesystem::relative(entry.path(), root).string());
  return paths;
}

void expect_agreement(const CheckPrediction& predicted, int check_status, const RunDone& run,
                      const std::string& root) {
  // The message is built only when the expectation fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(predicted.strays.empty()) << "lines of no field count: " << predicted.strays.front();
  EXPECT_EQ(check_status, run.status) << "--check's own exit status";
  EXPECT_EQ(predicted.status, run.status) << "the exit status predicted";
  EXPECT_EQ(predicted.summary, masked_summary(run.err)) << run.err;

  const std::map<std::string, Said> said = outcomes_said(run.err);
  std::set<std::string> predicted_names;
  // The inbound as the run's summary names it.
  const std::string inbound = below(name_between(run.err + "\n", "; inbound ", "\n"), root);
  // Tickets that another ticket announced as its file: the run may move them.
  std::set<std::string> announced;
  // Lower-cased here and at the lookup, so a ticket announced in another spelling is still found.
  for (const PredictedTicket& t : predicted.tickets) announced.insert(lower(t.file));
  for (const PredictedTicket& t : predicted.tickets) {
    SCOPED_TRACE("ticket " + t.ticket + ": " + t.outcome + " " + t.destination + " " + t.reason);
    predicted_names.insert(t.ticket);
    auto it = said.find(t.ticket);
    const std::string run_said = it == said.end() ? "" : it->second.outcome;
    if (t.outcome == "not delivered" || t.outcome == "waiting" || t.outcome == "orphan deleted" ||
        t.outcome == "orphan kept") {
      EXPECT_EQ(run_said, t.outcome) << run.err;
    } else {
      EXPECT_EQ(run_said, "") << run.err;
    }
    // The reason, the host's own where a host call gave it, as the run says it.
    if ((t.outcome == "not delivered" || t.outcome == "waiting") && it != said.end()) {
      EXPECT_NE(it->second.line.find(": " + t.reason), std::string::npos)
          << "the run's line: " << it->second.line;
    }
    // Without an inbound below the root there is no path to look up, so the checks on the tree are
    // skipped for the ticket.
    if (inbound.empty()) continue;
    const bool gone = !run.tree_after.count(inbound + "/" + t.ticket);
    if (t.outcome == "moved" || t.outcome == "replaced" || t.outcome == "orphan deleted" ||
        t.outcome == "orphan kept") {
      EXPECT_TRUE(gone) << "the ticket is still in the inbound";
    }
    if ((t.outcome == "waiting" || t.outcome == "not delivered" || t.outcome == "not reached") &&
        !announced.count(lower(t.ticket))) {
      EXPECT_FALSE(gone) << "the ticket left the inbound";
    }
    if (t.outcome == "moved" || t.outcome == "replaced") {
      const std::string destination = below(t.destination, root);
      // A failed ASSERT returns from the whole function: the tickets after this one and the final
      // check on names are then not made.
      ASSERT_FALSE(destination.empty()) << "no destination in the tree";
      // The report keeps the blanks at the end of an announced name, but the file in the
      // destination is looked for without them.
      std::string file = t.file;
      while (!file.empty() && file.back() == ' ') file.pop_back();
      bool arrived = false;
      for (const std::string& path : run.tree_after)
        if (starts(path, destination + "/") &&
            lower(path.substr(destination.size() + 1)) == lower(file))
          arrived = true;
      EXPECT_TRUE(arrived) << "the file is not in " << t.destination;
    }
  }
  for (const auto& [name, line] : said)
    EXPECT_TRUE(predicted_names.count(name))
        << "the run says " << line.outcome << " of " << name << ", which --check does not list";
}

}  // namespace jorlu::test
