// The node recipes shipped in dist/: the systemd units pass systemd-analyze
// verify, the guides show the binkd lines as shipped, and the cron line's
// command handles an inbound as cron would run it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "tests/e2e/arrivals.h"
#include "tests/e2e/bbs_tree.h"

namespace jorlu::test {
namespace {

const char* kAnalyze = "/usr/bin/systemd-analyze";

std::string dist(const std::string& relative) {
  return read_host_file(std::string(JORLU_SOURCE_DIR) + "/dist/" + relative);
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

RunResult verify(const std::vector<std::string>& units) {
  RunOptions options;
  options.args = {"verify", "--man=no"};
  options.args.insert(options.args.end(), units.begin(), units.end());
  return run_program(kAnalyze, options);
}

TEST(Recipes, SystemdUnitsPassVerify) {
  if (::access(kAnalyze, X_OK) != 0) GTEST_SKIP() << kAnalyze << " is not installed";
  TempTree units;
  // A unit that any working systemd-analyze accepts: where even this fails,
  // the tool cannot run here.
  units.write("probe.service", "[Service]\nType=oneshot\nExecStart=/bin/true\n");
  RunResult probe = verify({units.at("probe.service")});
  if (probe.exit_status != 0)
    GTEST_SKIP() << "systemd-analyze verify cannot run here: " << probe.err;

  // The service as shipped, with ExecStart on the built jorlu (verify wants
  // the program to exist); instances are links to the templates, as
  // systemctl enable makes them.
  units.write("jorlu@.service",
              replace_all(dist("systemd/jorlu@.service"), "/usr/bin/jorlu", jorlu_path()));
  units.write("jorlu-pace@.service", dist("systemd/jorlu-pace@.service"));
  units.write("jorlu@.path", dist("systemd/jorlu@.path"));
  const std::vector<std::pair<std::string, std::string>> instances{
      {"jorlu@srv-bbs.service", "jorlu@.service"},
      {"jorlu-pace@srv-bbs.service", "jorlu-pace@.service"},
      {"jorlu@srv-bbs.path", "jorlu@.path"}};
  std::vector<std::string> verified;
  for (const auto& [name, target] : instances) {
    ASSERT_EQ(::symlink(target.c_str(), units.at(name).c_str()), 0);
    verified.push_back(units.at(name));
  }
  RunResult result = verify(verified);
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  // Warnings (an unknown key, a bad value) come on standard error with status
  // 0; where the probe itself drew some, the place is noisy and only the
  // status counts.
  if (probe.err.empty()) {
    EXPECT_EQ(result.err, "");
  }
}

// The command part of the cron line, after the five time fields and the user.
std::string cron_command() {
  std::istringstream in(dist("cron/jorlu"));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string field;
    for (int i = 0; i < 6; ++i) fields >> field;
    std::string rest;
    std::getline(fields, rest);
    return rest.substr(rest.find_first_not_of(' '));
  }
  return "";
}

// The cron line's command on a BBS tree, the log in `logs`.
std::string cron_command_on(const BbsTree& bbs, const TempTree& logs) {
  return replace_all(replace_all(replace_all(cron_command(), "/srv/bbs", bbs.home()),
                                 "/usr/bin/jorlu", jorlu_path()),
                     "/var/log/jorlu/jorlu.log", logs.at("jorlu.log"));
}

// What the sysop reads is what is shipped: the guide and the README show the
// settings lines of the binkd fragment as they stand in it, and the README's
// steps that take Jorlu out are the guide's (which the node test runs).
TEST(Recipes, TheGuideAndTheReadmeShowTheShippedBinkdLinesAndSteps) {
  const std::string guide = dist("doc/README.node");
  const std::string readme = read_host_file(std::string(JORLU_SOURCE_DIR) + "/README.md");
  std::vector<std::string> settings;
  std::istringstream in(dist("binkd/jorlu.inc"));
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') settings.push_back(line);
  ASSERT_EQ(settings.size(), 3u);
  for (const std::string& line : settings) {
    EXPECT_NE(guide.find("\n    " + line + "\n"), std::string::npos) << line;
    EXPECT_NE(readme.find("\n" + line + "\n"), std::string::npos) << line;
  }
  std::string steps;
  for (const std::string& command : removal_commands()) steps += command + "\n";
  EXPECT_GE(removal_commands().size(), 3u);
  EXPECT_NE(readme.find("```sh\n" + steps + "```\n"), std::string::npos) << steps;
}

TEST(Recipes, TheCronLineHandlesTheInboundAndLogsTheScreen) {
  BbsTree bbs;
  bbs.tree().mkdir("FILES/NODEDIFF");
  bbs.configure("N", {{"NODEDIFF", bbs.area("NODEDIFF")}});
  std::vector<Pair> pairs = make_pairs("c", 3, {"NODEDIFF"});
  for (const Pair& pair : pairs) arrive(bbs.inbound(), pair);
  TempTree logs;
  std::string command = cron_command_on(bbs, logs);
  ASSERT_NE(command.find(jorlu_path()), std::string::npos) << command;

  // Two at once, as two cron minutes may overlap with a slow run.
  RunOptions options = bbs.run_options("/");
  options.args = {"-c", command};
  std::vector<Started> runs;
  for (int i = 0; i < 2; ++i)
    runs.push_back(start_in_background("/bin/sh", options, logs.at("sh" + std::to_string(i))));
  for (const Started& run : runs) EXPECT_EQ(wait_for_exit(run.pid, 30), 0);

  for (const Pair& pair : pairs)
    EXPECT_EQ(read_host_file(bbs.area("NODEDIFF") + "/" + pair.file_name), pair.bytes);
  EXPECT_EQ(bbs.tree().list("BBS/IN"), std::vector<std::string>{});
  std::string screen = read_host_file(logs.at("jorlu.log"));
  EXPECT_NE(screen.find("File: C000.ZIP"), std::string::npos) << screen;
  EXPECT_EQ(screen.find(kTrapBytes), std::string::npos) << screen;
  // Completed runs print nothing for cron to mail.
  for (const Started& run : runs) EXPECT_EQ(read_host_file(run.out_path), "");
}

// A run that fails (a jorlu.cfg without an area table ends it in the trap at
// the first ticket) prints one line for cron to mail, naming the status and
// the log.
TEST(Recipes, TheCronLineReportsAFailedRunForCronToMail) {
  BbsTree bbs;
  bbs.configure("N", {});
  write_host_file(bbs.inbound() + "/LF.TIC",
                  "Area NODEDIFF\nOrigin 2:292/854\nFrom 2:292/854\n"
                  "File LF.ZIP\n");
  write_host_file(bbs.inbound() + "/LF.ZIP", "the announced file");
  TempTree logs;
  RunOptions options = bbs.run_options("/");
  options.args = {"-c", cron_command_on(bbs, logs)};
  const RunResult cron = run_program("/bin/sh", options);
  EXPECT_EQ(cron.out, "jorlu failed with exit status 1; see " + logs.at("jorlu.log") + "\n");
  EXPECT_EQ(cron.err, "");
  EXPECT_NE(read_host_file(logs.at("jorlu.log")).find(kTrapBytes), std::string::npos);
}

}  // namespace
}  // namespace jorlu::test
