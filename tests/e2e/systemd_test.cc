// The systemd units shipped in dist/systemd, run by a real systemd: this
// machine's own tree booted as a container (systemd-nspawn on an overlay of
// /, in a private mount namespace, with no network), the units and the
// built jorlu installed in it, the BBS tree and the inbound bound in from
// temporary directories. A ticket arriving starts a run that moves its file;
// a ticket that fails every run leaves jorlu@srv-bbs.service failed, the
// path unit watching, and the runs paced. A drop-in shortens the pause from
// 30 to 3 seconds; the logic is the shipped units'.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "tests/e2e/arrivals.h"
#include "tests/e2e/bbs_tree.h"

namespace jorlu::test {
namespace {

const char* kNspawn = "/usr/bin/systemd-nspawn";
constexpr double kPause = 3;

std::string quoted(const std::string& text) {
  return "'" + text + "'";
}

// The container: booted in the constructor, halted by its PID when the test
// ends.
class Container {
 public:
  Container(const TempTree& place, const std::string& bbs, const std::string& inbound) {
    const std::string root = place.at("root"), layers = place.mkdir("layers");
    place.mkdir("root");
    std::string units;
    for (const char* unit : {"jorlu@.service", "jorlu-pace@.service", "jorlu@.path"})
      units += " " + quoted(std::string(JORLU_SOURCE_DIR) + "/dist/systemd/" + unit);
    const std::string script =
        "set -e\n"
        "mount -t tmpfs tmpfs " +
        quoted(layers) + "\n" + "mkdir " + quoted(layers + "/upper") + " " +
        quoted(layers + "/work") + "\n" +
        "mount -t overlay overlay -o lowerdir=/,upperdir=" + layers + "/upper,workdir=" + layers +
        "/work " + quoted(root) + "\n" + "install -D -m 0755 " + quoted(jorlu_path()) + " " +
        quoted(root + "/usr/bin/jorlu") + "\n" + "install -D -m 0755 " +
        quoted(command_com_path()) + " " + quoted(root + "/usr/libexec/jorlu/command.com") + "\n" +
        "install -m 0644" + units + " " + quoted(root + "/etc/systemd/system/") + "\n" +
        "mkdir -p " + quoted(root + "/etc/systemd/system/jorlu-pace@.service.d") + "\n" +
        "printf '[Service]\\nEnvironment=PAUSE=" + std::to_string(static_cast<int>(kPause)) +
        "\\n' > " + quoted(root + "/etc/systemd/system/jorlu-pace@.service.d/pause.conf") + "\n" +
        "exec " + kNspawn + " --quiet --directory=" + quoted(root) +
        " --register=no --keep-unit --link-journal=no --private-network" +
        " --bind=" + quoted(bbs + ":/srv/bbs") +
        " --bind=" + quoted(inbound + ":/var/spool/ftn/inb") +
        " --boot --console=pipe -- systemd.unit=basic.target\n";
    RunOptions options;
    options.args = {"--mount", "--propagation", "private", "/bin/sh", "-c", script};
    started_ = start_in_background("/usr/bin/unshare", options, place.at("nspawn"));
    // The container's init is the one child of systemd-nspawn, once the
    // script has become it.
    const std::string self = "/proc/" + std::to_string(started_.pid);
    wait_until(
        [&] {
          if (!still_running(started_.pid)) return true;
          if (read_host_file(self + "/comm") != "systemd-nspawn\n") return false;
          std::istringstream in(
              read_host_file(self + "/task/" + std::to_string(started_.pid) + "/children"));
          int child = 0;
          in >> child;
          // Its first child sets the namespaces up and execs the init.
          if (child <= 0 ||
              read_host_file("/proc/" + std::to_string(child) + "/comm") != "systemd\n")
            return false;
          leader_ = child;
          return true;
        },
        30);
  }
  ~Container() {
    // nspawn halts the container on SIGTERM; what is left after 30 seconds is
    // killed.
    ::kill(started_.pid, SIGTERM);
    wait_for_exit(started_.pid, 30);
  }
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;

  bool booted() const { return leader_ > 0; }
  std::string output() const {
    return read_host_file(started_.out_path) + read_host_file(started_.err_path);
  }
  // A command run inside, as root, with the container's view of everything.
  RunResult inside(const std::string& command) const {
    RunOptions options;
    options.args = {"60", "/usr/bin/nsenter", "-t", std::to_string(leader_),
                    "-a", "/bin/sh",          "-c", command};
    return run_program("/usr/bin/timeout", options);
  }
  std::string show(const std::string& unit, const std::string& property) const {
    std::string value = inside("systemctl show -P " + property + " " + unit).out;
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }

 private:
  Started started_;
  int leader_ = 0;
};

// The times (seconds since the epoch) at which the run's unit reported a
// failed run, from the container's journal.
std::vector<double> failed_runs(const Container& container) {
  std::istringstream in(container
                            .inside("journalctl -q --no-pager -o short-unix -u "
                                    "jorlu@srv-bbs.service | grep 'Failed with result'")
                            .out);
  std::vector<double> times;
  for (std::string line; std::getline(in, line);) times.push_back(std::atof(line.c_str()));
  return times;
}

TEST(Systemd, PathUnitRunsJorluAndPacesAFailingTicketWithoutStopping) {
  if (::geteuid() != 0) GTEST_SKIP() << "booting a container needs root";
  if (::access(kNspawn, X_OK) != 0 || ::access("/lib/systemd/systemd", X_OK) != 0)
    GTEST_SKIP() << "systemd and systemd-nspawn are not installed (tools/deps.sh installs them)";
  const passwd* ftn = ::getpwnam("ftn");
  if (ftn == nullptr) GTEST_SKIP() << "no user ftn (Debian's binkd package makes it)";

  // The BBS and the inbound, as the README's layout has them, owned by ftn.
  TempTree node;
  node.mkdir("bbs/files/nodediff");
  node.mkdir("inb");
  node.write("bbs/jorlu.cfg", crlf_lines({"/srv/bbs", "/var/spool/ftn/inb", "N", "NODEDIFF",
                                          "/srv/bbs/files/nodediff"}));
  for (const char* path : {"bbs", "bbs/files", "bbs/files/nodediff", "inb"})
    ASSERT_EQ(::chown(node.at(path).c_str(), ftn->pw_uid, ftn->pw_gid), 0);

  TempTree place;
  Container container(place, node.at("bbs"), node.at("inb"));
  ASSERT_TRUE(container.booted()) << container.output();
  // Until the manager answers, systemctl cannot reach it.
  std::string state;
  wait_until(
      [&] {
        state = container.inside("systemctl is-system-running --wait 2>&1").out;
        return state == "running\n" || state == "degraded\n";
      },
      60);
  ASSERT_TRUE(state == "running\n" || state == "degraded\n")
      << state << container.inside("systemctl --failed --no-pager").out << container.output();

  // As the README enables it.
  const RunResult enable =
      container.inside("systemctl enable --now jorlu@$(systemd-escape --path /srv/bbs).path");
  ASSERT_EQ(enable.exit_status, 0) << enable.err;
  ASSERT_EQ(container.show("jorlu@srv-bbs.path", "ActiveState"), "active");

  // A ticket arrives: its file moves.
  const std::vector<Pair> pairs = make_pairs("s", 3, {"NODEDIFF"});
  arrive(node.at("inb"), pairs[0]);
  EXPECT_TRUE(
      wait_until([&] { return node.exists("bbs/files/nodediff/" + pairs[0].file_name); }, 30))
      << container.inside("journalctl -q --no-pager -u 'jorlu*'").out;
  EXPECT_TRUE(wait_until([&] { return node.list("inb").empty(); }, 10));
  EXPECT_EQ(container.show("jorlu@srv-bbs.service", "Result"), "success");

  // A ticket whose lines end in LF alone ends every run in the trap.
  write_host_file(node.at("inb/" + pairs[1].file_name), pairs[1].bytes);
  write_host_file(
      node.at("inb/" + pairs[1].ticket_name),
      "Area NODEDIFF\nOrigin 2:292/854\nFrom 2:292/854\nFile " + pairs[1].file_name + "\n");
  EXPECT_TRUE(wait_until([&] { return failed_runs(container).size() >= 3; }, 30))
      << container.inside("journalctl -q --no-pager -u 'jorlu*'").out;
  // Between its runs the run's unit is failed and listed so.
  EXPECT_TRUE(wait_until(
      [&] {
        return container.inside("systemctl --failed --no-legend --plain")
                   .out.find("jorlu@srv-bbs.service") != std::string::npos;
      },
      10));
  const std::vector<double> times = failed_runs(container);
  for (std::size_t i = 1; i < times.size(); ++i)
    EXPECT_GE(times[i] - times[i - 1], kPause - 0.2) << "runs " << i - 1 << " and " << i;
  EXPECT_EQ(container.show("jorlu@srv-bbs.path", "ActiveState"), "active");
  EXPECT_EQ(container.show("jorlu@srv-bbs.path", "Result"), "success");
  EXPECT_EQ(container.show("jorlu@srv-bbs.service", "Result"), "exit-code");

  // Mended (the ticket removed), the next ticket is handled: the path unit
  // never stopped watching.
  ASSERT_EQ(::unlink(node.at("inb/" + pairs[1].ticket_name).c_str()), 0);
  ASSERT_EQ(::unlink(node.at("inb/" + pairs[1].file_name).c_str()), 0);
  arrive(node.at("inb"), pairs[2]);
  EXPECT_TRUE(wait_until([&] { return node.exists("bbs/files/nodediff/" + pairs[2].file_name); },
                         3 * kPause + 10));
  EXPECT_TRUE(wait_until(
      [&] { return container.show("jorlu@srv-bbs.service", "ActiveState") == "inactive"; }, 10));
  EXPECT_EQ(container.show("jorlu@srv-bbs.service", "Result"), "success");
  EXPECT_EQ(container.show("jorlu@srv-bbs.path", "ActiveState"), "active");
}

}  // namespace
}  // namespace jorlu::test
