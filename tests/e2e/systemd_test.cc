// The systemd units shipped in dist/systemd, run by a real systemd: this
// machine's own tree booted as a container (systemd-nspawn on an overlay of
// /, in a private mount namespace, with no network), the units and the
// built jorlu installed in it, the BBS tree and the inbound bound in from
// temporary directories. A ticket arriving starts a run that moves its file;
// a ticket that fails every run leaves jorlu@srv-bbs.service failed, the
// path unit watching, and the runs paced; each run's metrics file is where
// the README's drop-in names it. A drop-in shortens the pause from 30 to 3
// seconds; the logic is the shipped units'.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// A process's name, or "" once it is gone.
std::string name_of(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// The groups nspawn made below this process's cgroup ("payload" and
// "supervisor", in each hierarchy where it keeps them), removed once empty.
void remove_container_groups() {
  std::ifstream in("/proc/self/cgroup");
  for (std::string line; std::getline(in, line);) {
    // "0::/path" for the unified hierarchy, "N:name=systemd:/path" for the named one.
    const std::size_t first = line.find(':'), second = line.find(':', first + 1);
    const std::string controllers = line.substr(first + 1, second - first - 1);
    if (!controllers.empty() && controllers != "name=systemd") continue;
    const std::string path = line.substr(second + 1);
    for (const char* base : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified", "/sys/fs/cgroup/systemd"})
      for (const char* group : {"payload", "supervisor"}) {
        const std::filesystem::path top = std::string(base) + path + "/" + group;
        std::error_code error;
        if (!std::filesystem::is_directory(top, error)) continue;
        std::vector<std::string> directories{top.string()};
        for (const auto& entry : std::filesystem::recursive_directory_iterator(top, error))
          if (entry.is_directory()) directories.push_back(entry.path().string());
        // The deepest first: a group goes only once it has none below it.
        std::sort(directories.begin(), directories.end(),
                  [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
        for (const std::string& directory : directories) ::rmdir(directory.c_str());
      }
  }
}

// Files written into the container's tree before it boots: path, content.
using Files = std::vector<std::pair<std::string, std::string>>;

// The container: booted in the constructor, halted by its PID when the test
// ends. The built tree is installed in its /usr (cmake --install: the
// package's layout, the units in /usr/lib/systemd/system, the examples),
// `files` are written into it, and `binds` (host directory, its place
// inside) are bound in.
class Container {
 public:
  Container(const TempTree& place, const Files& files,
            const std::vector<std::pair<std::string, std::string>>& binds)
      : lock_(::open(kNspawn, O_RDONLY | O_CLOEXEC)) {
    // One container at a time on the machine, whichever tree's tests start
    // it: nspawn keeps the caller's cgroup and makes its "payload" and
    // "supervisor" groups below it, which a second one would share.
    if (lock_ < 0 || ::flock(lock_, LOCK_EX) != 0) ADD_FAILURE() << "cannot lock " << kNspawn;
    const std::string root = place.mkdir("root"), layers = place.mkdir("layers");
    std::string script = "set -e\nmount -t tmpfs tmpfs " + quoted(layers) + "\nmkdir " +
                         quoted(layers + "/upper") + " " + quoted(layers + "/work") + "\n" +
                         "mount -t overlay overlay -o lowerdir=/,upperdir=" + layers +
                         "/upper,workdir=" + layers + "/work " + quoted(root) + "\n" +
                         "cmake --install '" JORLU_BUILD_DIR "' --prefix " + quoted(root + "/usr") +
                         " >/dev/null\n";
    for (const auto& [path, content] : files) {
      const std::string source = place.write("files" + path, content);
      script += "install -D -m 0644 " + quoted(source) + " " + quoted(root + path) + "\n";
    }
    script += std::string("exec ") + kNspawn + " --quiet --directory=" + quoted(root) +
              " --register=no --keep-unit --link-journal=no --private-network";
    for (const auto& [from, to] : binds) script += " --bind=" + quoted(from + ":" + to);
    script += " --boot --console=pipe -- systemd.unit=basic.target\n";
    RunOptions options;
    options.args = {"--mount", "--propagation", "private", "/bin/sh", "-c", script};
    started_ = start_in_background("/usr/bin/unshare", options, place.at("nspawn"));
    // The container's init is the one child of systemd-nspawn, once the
    // script has become it.
    const std::string self = "/proc/" + std::to_string(started_.pid);
    wait_until(
        [&] {
          if (!still_running(started_.pid)) return true;
          if (name_of(started_.pid) != "systemd-nspawn") return false;
          std::ifstream in(self + "/task/" + std::to_string(started_.pid) + "/children");
          int child = 0;
          in >> child;
          // Its first child sets the namespaces up and execs the init.
          if (child <= 0 || name_of(child) != "systemd") return false;
          leader_ = child;
          return true;
        },
        30);
  }
  ~Container() {
    // nspawn halts the container on SIGTERM; what is left after 30 seconds is
    // killed, the container's init too (it would outlive a killed nspawn).
    ::kill(started_.pid, SIGTERM);
    wait_for_exit(started_.pid, 30);
    if (leader_ > 0 && name_of(leader_) == "systemd") {
      ::kill(leader_, SIGKILL);
      wait_until([&] { return name_of(leader_) != "systemd"; }, 10);
    }
    remove_container_groups();
    if (lock_ >= 0) ::close(lock_);
  }
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;

  bool booted() const { return leader_ > 0; }
  std::string output() const {
    return read_host_file(started_.out_path) + read_host_file(started_.err_path);
  }
  // A command run inside, as root, with the container's view of everything;
  // `input` is its standard input.
  RunResult inside(const std::string& command, const std::string& input = "") const {
    RunOptions options;
    options.args = {"60", "/usr/bin/nsenter", "-t", std::to_string(leader_),
                    "-a", "/bin/sh",          "-c", command};
    options.stdin_bytes = input;
    return run_program("/usr/bin/timeout", options);
  }
  // Waits until the manager is up.
  void wait_for_boot() const {
    ASSERT_TRUE(booted()) << output();
    // Until the manager answers, systemctl cannot reach it.
    std::string state;
    wait_until(
        [&] {
          state = inside("systemctl is-system-running --wait 2>&1").out;
          return state == "running\n" || state == "degraded\n";
        },
        60);
    ASSERT_TRUE(state == "running\n" || state == "degraded\n")
        << state << inside("systemctl --failed --no-pager").out << output();
  }
  std::string show(const std::string& unit, const std::string& property) const {
    std::string value = inside("systemctl show -P " + property + " " + unit).out;
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }

 private:
  int lock_;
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
  Container container(
      place,
      {{"/etc/systemd/system/jorlu-pace@.service.d/pause.conf",
        "[Service]\nEnvironment=PAUSE=" + std::to_string(static_cast<int>(kPause)) + "\n"},
       // The metrics file, named as the README's "systemctl edit" names it.
       {"/etc/systemd/system/jorlu@srv-bbs.service.d/override.conf",
        "[Service]\nEnvironment=JORLU_METRICS=/var/lib/jorlu/%i.prom\n"}},
      {{node.at("bbs"), "/srv/bbs"}, {node.at("inb"), "/var/spool/ftn/inb"}});
  container.wait_for_boot();
  if (HasFatalFailure()) return;
  ASSERT_EQ(container.inside("install -d -o ftn -g ftn /var/lib/jorlu").exit_status, 0);
  auto metrics_hold = [&](const std::string& line) {
    return container.inside("cat /var/lib/jorlu/srv-bbs.prom").out.find("\n" + line + "\n") !=
           std::string::npos;
  };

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
  // The unit's run wrote its metrics where the drop-in names them.
  EXPECT_TRUE(wait_until(
      [&] {
        return metrics_hold("jorlu_last_run_tickets{home=\"/srv/bbs\",outcome=\"moved\"} 1") &&
               metrics_hold("jorlu_last_run_exit_status{home=\"/srv/bbs\"} 0");
      },
      10))
      << container.inside("cat /var/lib/jorlu/srv-bbs.prom; journalctl -q --no-pager -u 'jorlu*'")
             .out;

  // A ticket with a line longer than a text ends every run in the trap.
  write_host_file(node.at("inb/" + pairs[1].file_name), pairs[1].bytes);
  write_host_file(node.at("inb/" + pairs[1].ticket_name),
                  "Area NODEDIFF\r\nOrigin " + std::string(40000, '2') +
                      "\r\nFrom 2:292/854\r\nFile " + pairs[1].file_name + "\r\n");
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
  EXPECT_TRUE(metrics_hold("jorlu_last_run_exit_status{home=\"/srv/bbs\"} 1"))
      << container.inside("cat /var/lib/jorlu/srv-bbs.prom").out;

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

// The whole of the installed README's setup, run as it stands in the booted
// tree: Debian's binkd.service with its sandbox and the drop-in, the include
// line in Debian's binkd.cfg, the directories; then an uplink's session on
// the container's own 127.0.0.1 brings pairs that reach their area.
TEST(Systemd, DebiansBinkdServiceSetUpByTheReadmeDeliversIntoTheArea) {
  if (::geteuid() != 0) GTEST_SKIP() << "booting a container needs root";
  if (::access(kNspawn, X_OK) != 0 || ::access("/lib/systemd/systemd", X_OK) != 0)
    GTEST_SKIP() << "systemd and systemd-nspawn are not installed (tools/deps.sh installs them)";
  if (::access("/lib/systemd/system/binkd.service", R_OK) != 0 || ::getpwnam("ftn") == nullptr)
    GTEST_SKIP() << "Debian's binkd package is not installed (tools/deps.sh installs it)";

  // The uplink: its own binkd.cfg, outbound and files, bound in.
  TempTree uplink;
  const std::string up = "/srv/uplink";
  uplink.mkdir("outb");
  uplink.mkdir("in");
  uplink.write("binkd.cfg", "domain fidonet " + up + "/outb 2\naddress 2:5020/2@fidonet\n" +
                                "sysname \"uplink\"\nsysop \"sysop\"\nlocation \"here\"\n" +
                                "nodeinfo 115200,TCP,BINKP\nlog " + up + "/binkd.log\n" +
                                "inbound " + up + "/in\n" +
                                "node 2:5047/999@fidonet 127.0.0.1 uplinkpw\n");
  const std::vector<Pair> pairs = make_pairs("u", 4, {"NODEDIFF"});
  std::string flow;
  for (const Pair& pair : pairs) {
    uplink.write("data/" + pair.file_name, pair.bytes);
    uplink.write("data/" + pair.ticket_name, ticket_bytes(pair));
    flow += "^" + up + "/data/" + pair.file_name + "\n^" + up + "/data/" + pair.ticket_name + "\n";
  }
  uplink.write("outb/13b703e7.flo", flow);  // 2:5047/999, Debian's first address

  TempTree place;
  Files files;
#ifdef JORLU_SANITIZED
  // The leak checker stops the world with ptrace, which binkd.service's
  // system call filter refuses: the instrumented jorlu would fail at exit.
  files.push_back({"/etc/systemd/system/binkd.service.d/sanitizer.conf",
                   "[Service]\nEnvironment=ASAN_OPTIONS=detect_leaks=0\n"});
#endif
  Container container(place, files, {{uplink.path(), up}});
  container.wait_for_boot();
  if (HasFatalFailure()) return;

  std::string commands;
  for (const std::string& command : setup_commands()) commands += command + "\n";
  const RunResult setup = container.inside("sh -e", commands);
  ASSERT_EQ(setup.exit_status, 0) << setup.out << setup.err;
  EXPECT_EQ(container.show("binkd.service", "ActiveState"), "active")
      << container.inside("journalctl -q --no-pager -u binkd").out;

  // The sysop's own step: the uplink's node line in Debian's binkd.inc.
  ASSERT_EQ(container
                .inside("echo 'node 2:5020/2@fidonet - uplinkpw' >> /etc/binkd/binkd.inc && "
                        "systemctl restart binkd")
                .exit_status,
            0);
  EXPECT_TRUE(wait_until(
      [&] {
        return container.inside("bash -c 'echo > /dev/tcp/127.0.0.1/24554' 2>/dev/null")
                   .exit_status == 0;
      },
      20));
  const RunResult poll = container.inside("binkd -p " + up + "/binkd.cfg");
  EXPECT_EQ(poll.exit_status, 0) << poll.out << poll.err;

  const std::string area = "/srv/bbs/files/nodediff/";
  EXPECT_TRUE(wait_until(
      [&] {
        return container.inside("grep -q 'rc=' /var/log/binkd/binkd").exit_status == 0 &&
               container.inside("ls " + area).out.find(pairs.back().file_name) != std::string::npos;
      },
      30))
      << container.inside("cat /var/log/binkd/binkd /var/log/jorlu/jorlu.log").out;
  for (const Pair& pair : pairs)
    EXPECT_EQ(container.inside("cat " + area + pair.file_name).out, pair.bytes);
  EXPECT_EQ(container.inside("ls -A /var/spool/ftn/inb /var/spool/ftn/insecure").out,
            "/var/spool/ftn/inb:\n\n/var/spool/ftn/insecure:\n");
  const std::string log = container.inside("cat /var/log/jorlu/jorlu.log").out;
  EXPECT_NE(log.find("Moving to /srv/bbs/files/nodediff"), std::string::npos) << log;
  EXPECT_EQ(log.find(kTrapBytes), std::string::npos) << log;
  EXPECT_EQ(container.inside("grep -c 'rc=0$' /var/log/binkd/binkd").out, "1\n")
      << container.inside("cat /var/log/binkd/binkd").out;
  EXPECT_EQ(container.inside("systemctl --failed --no-legend --plain").out, "");
}

}  // namespace
}  // namespace jorlu::test
