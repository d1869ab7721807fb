// Jorlu on a node: real binkd mailers on 127.0.0.1 send ticket-and-file
// pairs to a receiving binkd whose exec starts jorlu after every session,
// with the exec line shipped in dist/binkd. The sessions end close together
// and their runs overlap; every file still reaches its area. And a node set
// up on Debian's own binkd.cfg by the installed README's commands alone.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>

#include "tests/e2e/arrivals.h"
#include "tests/e2e/bbs_tree.h"

namespace jorlu::test {
namespace {

const char* kBinkd = "/usr/sbin/binkd";
const std::vector<std::string> kTags{"NODEDIFF", "GAMESARE", "TOOLSDOS"};

// A free high port on 127.0.0.1, as the kernel hands one out (never the
// mailer's default 24554).
int free_port() {
  for (;;) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    int port = ntohs(address.sin_port);
    if (port != 24554 && port > 1024) return port;
  }
}

bool accepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The settings lines of the shipped binkd.cfg fragment, with the node's paths.
std::string shipped_lines(const std::map<std::string, std::string>& paths) {
  std::istringstream in(read_host_file(std::string(JORLU_SOURCE_DIR) + "/dist/binkd/jorlu.inc"));
  std::string lines, line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    for (const auto& [from, to] : paths) line = replace_all(line, from, to);
    lines += line + "\n";
  }
  return lines;
}

std::string node_address(int node) {
  return "2:5020/" + std::to_string(node) + "@fidonet";
}

std::string common_lines(const TempTree& place, int node) {
  return "domain fidonet " + place.at("outb") + " 2\n" + "address " + node_address(node) + "\n" +
         "sysname \"node " + std::to_string(node) + "\"\nsysop \"sysop\"\nlocation \"here\"\n" +
         "nodeinfo 115200,TCP,BINKP\n" + "iport " + std::to_string(free_port()) + "\n" + "log " +
         place.at("binkd.log") + "\nloglevel 4\n" + "pid-file " + place.at("binkd.pid") +
         "\ntemp-inbound " + place.mkdir("tmp") + "\n";
}

// A sender's binkd.cfg: its own address, and the receiver at 127.0.0.1.
std::string sender_config(const TempTree& place, int node, const std::string& receiver, int port,
                          const std::string& password) {
  place.mkdir("in");
  return common_lines(place, node) + "inbound " + place.at("in") + "\n" + "node " + receiver +
         " 127.0.0.1:" + std::to_string(port) + " " + password + "\n";
}

RunOptions plain_environment(const std::string& cwd) {
  RunOptions options;
  options.cwd = cwd;
  options.env = {
      {"COMSPEC", std::nullopt}, {"DOSDRIVES", std::nullopt}, {"JORLU_DOSSTATE", std::nullopt}};
  return options;
}

TEST(Node, PairsFromSeveralMailersAtOnceAllReachTheirAreas) {
  if (::access(kBinkd, X_OK) != 0)
    GTEST_SKIP() << kBinkd << " is not installed (tools/deps.sh installs it)";
  constexpr int kSenders = 4;
  constexpr int kPairsEach = 12;

  BbsTree bbs;
  std::vector<std::pair<std::string, std::string>> areas;
  for (const std::string& tag : kTags) {
    bbs.tree().mkdir("FILES/" + tag);
    areas.push_back({tag, bbs.area(tag)});
  }
  bbs.configure("N", areas);

  // The receiver: its exec runs jorlu through a wrapper that stamps each
  // run's start and end into a log, so that the test sees the runs overlap.
  TempTree receiver;
  receiver.mkdir("outb");
  std::string stamps = receiver.at("stamps");
  std::string wrapper =
      receiver.write("jorlu-stamped", "#!/bin/sh\necho start $$ >> " + stamps + "\n" +
                                          jorlu_path() + "\necho end $$ >> " + stamps + "\n");
  ::chmod(wrapper.c_str(), 0755);
  const int port = free_port();
  // The fragment adds to a binkd.cfg that names the protected inbound.
  std::string config = common_lines(receiver, 1) + "inbound " + bbs.inbound() + "\n" +
                       shipped_lines({{"/var/spool/ftn/inb", bbs.inbound()},
                                      {"/var/spool/ftn/insecure", receiver.mkdir("insecure")},
                                      {"/srv/bbs", bbs.home()},
                                      {"/usr/bin/jorlu", wrapper},
                                      {"/var/log/jorlu/jorlu.log", receiver.at("jorlu.log")}});
  config = replace_all(config, "iport ", "iport " + std::to_string(port) + "\n#");
  for (int sender = 0; sender < kSenders; ++sender)
    config += "node " + node_address(2 + sender) + " - secret" + std::to_string(sender) + "\n";
  std::string config_path = receiver.write("binkd.cfg", config);

  // The senders: a flow file each, every file before its ticket, sent files deleted.
  std::vector<std::unique_ptr<TempTree>> senders;
  std::vector<Pair> all;
  for (int sender = 0; sender < kSenders; ++sender) {
    senders.push_back(std::make_unique<TempTree>());
    TempTree& place = *senders.back();
    place.mkdir("outb");
    place.mkdir("in");
    place.write("binkd.cfg", sender_config(place, 2 + sender, node_address(1), port,
                                           "secret" + std::to_string(sender)));
    std::string flow;
    for (const Pair& pair : make_pairs("s" + std::to_string(sender) + "_", kPairsEach, kTags)) {
      flow += "^" + place.write("data/" + pair.file_name, pair.bytes) + "\n";
      flow += "^" + place.write("data/" + pair.ticket_name, ticket_bytes(pair)) + "\n";
      all.push_back(pair);
    }
    place.write("outb/139c0001.flo", flow);  // 2:5020/1
  }

  Started server = start_in_background(
      kBinkd,
      [&] {
        RunOptions options = plain_environment(bbs.home());
        options.args = {"-s", config_path};
        return options;
      }(),
      receiver.at("server"));
  EndsWithScope server_guard(server.pid);
  ASSERT_TRUE(wait_until([&] { return accepts(port); }, 10))
      << read_host_file(receiver.at("binkd.log"));

  {
    // The inbound is held until every session's run has started, so that
    // all of them wait there together, as runs of sessions ending at once do.
    DirectoryHold hold(bbs.inbound());
    std::vector<Started> clients;
    std::vector<std::unique_ptr<EndsWithScope>> client_guards;
    for (int sender = 0; sender < kSenders; ++sender) {
      RunOptions options = plain_environment(senders[sender]->path());
      options.args = {"-p", senders[sender]->at("binkd.cfg")};
      clients.push_back(start_in_background(kBinkd, options, senders[sender]->at("client")));
      client_guards.push_back(std::make_unique<EndsWithScope>(clients.back().pid));
    }
    for (const Started& client : clients) EXPECT_EQ(wait_for_exit(client.pid, 30), 0);
    auto count = [&](const std::string& word) {
      std::istringstream in(file_has_content(stamps) ? read_host_file(stamps) : "");
      int n = 0;
      for (std::string w, pid; in >> w >> pid;) n += w == word;
      return n;
    };
    EXPECT_TRUE(wait_until([&] { return count("start") == kSenders; }, 20))
        << read_host_file(receiver.at("binkd.log"));
    EXPECT_EQ(count("end"), 0);
    hold.release();
    EXPECT_TRUE(wait_until([&] { return count("end") == kSenders; }, 60));
  }
  ::kill(server.pid, SIGTERM);
  wait_for_exit(server.pid, 10);

  for (const Pair& pair : all)
    EXPECT_EQ(read_host_file(bbs.area(pair.area_tag) + "/" + pair.file_name), pair.bytes)
        << pair.file_name;
  EXPECT_EQ(bbs.tree().list("BBS/IN"), std::vector<std::string>{});
  EXPECT_EQ(receiver.list("insecure"), std::vector<std::string>{});
  for (const auto& sender : senders) EXPECT_EQ(sender->list("data"), std::vector<std::string>{});
  std::string screen = read_host_file(receiver.at("jorlu.log"));
  EXPECT_EQ(screen.find(kTrapBytes), std::string::npos) << screen;
}

// Every absolute path of the system below `root` instead: the one change the
// test makes to Debian's files, the installed recipe files and the README's
// commands.
std::string rooted(std::string text, const std::string& root) {
  for (const char* top : {"/etc/", "/var/", "/srv/", "/run/", "/usr/"})
    text = replace_all(text, top, root + top);
  return text;
}

void root_file(const std::string& path, const std::string& root) {
  write_host_file(path, rooted(read_host_file(path), root));
}

RunResult shell(const std::string& command) {
  RunOptions options;
  options.args = {"-c", command};
  return run_program("/bin/sh", options);
}

int count_of(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// How many runs a screen log holds: one banner each.
int runs_in(const std::string& log) {
  return count_of(log, banner_bytes().substr(0, banner_bytes().find("\r\n") + 2));
}

// A node as the installed README sets it up, on Debian's own binkd.cfg and
// binkd.inc, rooted in a temporary directory: the directories come from the
// README's commands, the binkd lines and the log rotation from the installed
// examples, verbatim but for the root. binkd runs as ftn, as Debian's
// binkd.service runs it; the systemctl lines are left to the systemd test.
TEST(Node, DebiansBinkdSetUpByTheReadmeDeliversIntoTheArea) {
  if (::access(kBinkd, X_OK) != 0 || ::access("/etc/binkd/binkd.cfg", R_OK) != 0)
    GTEST_SKIP() << "Debian's binkd package is not installed (tools/deps.sh installs it)";
  const passwd* ftn = ::getpwnam("ftn");
  if (::geteuid() != 0 || ftn == nullptr)
    GTEST_SKIP() << "the README's commands give the node's directories to ftn: needs root";
  const uid_t uid = ftn->pw_uid;
  const gid_t gid = ftn->pw_gid;

  // The system as Debian's binkd package leaves it, below the root.
  TempTree system;
  const std::string root = system.path();
  ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
  for (const char* directory : {"etc/binkd", "etc/systemd/system", "etc/logrotate.d", "srv",
                                "var/log", "var/lib/logrotate", "run"})
    std::filesystem::create_directories(system.at(directory));
  for (const char* directory : {"var/spool/ftn/inb", "var/spool/ftn/outb", "var/log/binkd"}) {
    std::filesystem::create_directories(system.at(directory));
    ASSERT_EQ(::chown(system.at(directory).c_str(), uid, gid), 0);
  }
  ASSERT_EQ(::chown(system.at("var/spool/ftn").c_str(), uid, gid), 0);
  for (const char* name : {"binkd.cfg", "binkd.inc"}) {
    const std::string copy = system.at(std::string("etc/binkd/") + name);
    write_host_file(copy, rooted(read_host_file(std::string("/etc/binkd/") + name), root));
    ASSERT_EQ(::chmod(copy.c_str(), 0644), 0);
  }
  // The package, installed; its recipe files rooted.
  ASSERT_EQ(
      shell("cmake --install '" JORLU_BUILD_DIR "' --prefix '" + system.at("usr") + "' >/dev/null")
          .exit_status,
      0);
  const std::string examples = system.at("usr/share/doc/jorlu/examples");
  for (const char* folder : {"binkd", "logrotate", "cron"})
    for (const auto& entry : std::filesystem::recursive_directory_iterator(examples + "/" + folder))
      if (entry.is_regular_file()) root_file(entry.path(), root);

  const std::vector<std::string> commands = setup_commands();
  ASSERT_GE(commands.size(), 5u);
  for (const std::string& command : commands) {
    if (command.rfind("systemctl ", 0) == 0) continue;
    const RunResult result = shell(rooted(command, root));
    ASSERT_EQ(result.exit_status, 0) << command << "\n" << result.err;
  }

  // The uplink's node line and this test's port, in Debian's own file for
  // the node lines.
  const int port = free_port();
  {
    std::string inc = read_host_file(system.at("etc/binkd/binkd.inc"));
    write_host_file(
        system.at("etc/binkd/binkd.inc"),
        inc + "iport " + std::to_string(port) + "\nnode " + node_address(2) + " - uplinkpw\n");
  }
  // binkd as Debian's binkd.service runs it; started again where the
  // guide's commands restart the service.
  int starts = 0;
  auto start_binkd = [&] {
    RunOptions options = plain_environment("/");
    options.args = {"--reuid=ftn",
                    "--regid=ftn",
                    "--init-groups",
                    kBinkd,
                    "-s",
                    "-q",
                    system.at("etc/binkd/binkd.cfg")};
    return start_in_background("/usr/bin/setpriv", options,
                               system.at("server" + std::to_string(++starts)));
  };
  Started server = start_binkd();
  auto server_guard = std::make_unique<EndsWithScope>(server.pid);
  const std::string binkd_log = system.at("var/log/binkd/binkd");
  auto binkd_says = [&] { return file_has_content(binkd_log) ? read_host_file(binkd_log) : ""; };
  ASSERT_TRUE(wait_until([&] { return accepts(port); }, 10))
      << binkd_says() << read_host_file(server.err_path);

  // One session of the uplink sending `files` in that order; returns once
  // the uplink's binkd has ended and the receiver has logged the session's
  // end.
  TempTree uplink;
  uplink.mkdir("outb");
  uplink.write("binkd.cfg", sender_config(uplink, 2, "2:5047/999@fidonet", port, "uplinkpw"));
  auto send = [&](const std::vector<std::pair<std::string, std::string>>& files) {
    const int sessions = count_of(binkd_says(), " done (from ");
    std::string flow;
    for (const auto& [name, bytes] : files)
      flow += "^" + uplink.write("data/" + name, bytes) + "\n";
    uplink.write("outb/13b703e7.flo", flow);  // 2:5047/999, Debian's first address
    RunOptions options = plain_environment(uplink.path());
    options.args = {"-p", uplink.at("binkd.cfg")};
    Started client = start_in_background(kBinkd, options, uplink.at("client"));
    EndsWithScope client_guard(client.pid);
    EXPECT_EQ(wait_for_exit(client.pid, 30), 0) << binkd_says();
    EXPECT_TRUE(
        wait_until([&] { return count_of(binkd_says(), " done (from ") == sessions + 1; }, 30))
        << binkd_says();
  };
  auto files_of = [](const std::vector<Pair>& pairs) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const Pair& pair : pairs) {
      files.push_back({pair.file_name, pair.bytes});
      files.push_back({pair.ticket_name, ticket_bytes(pair)});
    }
    return files;
  };

  // A session sending `pairs` (tickets in both cases), returning once the
  // run it started is over and every file is in the area.
  const std::string log = system.at("var/log/jorlu/jorlu.log");
  const std::string area = system.at("srv/bbs/files/nodediff");
  auto session = [&](std::vector<Pair> pairs) {
    const int execs = count_of(binkd_says(), "rc=");
    for (std::size_t i = 1; i < pairs.size(); i += 2)
      for (char& c : pairs[i].ticket_name) c = static_cast<char>(std::toupper(c));
    send(files_of(pairs));
    EXPECT_TRUE(wait_until(
        [&] {
          for (const Pair& pair : pairs)
            if (::access((area + "/" + pair.file_name).c_str(), F_OK) != 0) return false;
          return count_of(binkd_says(), "rc=") == execs + 1;
        },
        60))
        << binkd_says();
    for (const Pair& pair : pairs)
      EXPECT_EQ(read_host_file(area + "/" + pair.file_name), pair.bytes) << pair.file_name;
  };

  session(make_pairs("d", 4, {"NODEDIFF"}));
  EXPECT_EQ(system.list("var/spool/ftn/inb"), std::vector<std::string>{});
  EXPECT_EQ(system.list("var/spool/ftn/insecure"), std::vector<std::string>{});
  // One run for the session, though its tickets came in both cases, and one
  // line in binkd's log for each ticket: the mask matches without regard
  // to case.
  EXPECT_EQ(count_of(binkd_says(), ", delayed starting "), 4) << binkd_says();
  ASSERT_TRUE(file_has_content(log)) << binkd_says();
  EXPECT_EQ(runs_in(read_host_file(log)), 1) << read_host_file(log);
  EXPECT_EQ(read_host_file(log).find(kTrapBytes), std::string::npos) << read_host_file(log);

  // The rotation as installed: the old log keeps its run, and the next
  // session's run writes a new log of ftn's.
  if (::access("/usr/sbin/logrotate", X_OK) == 0) {
    const RunResult rotate =
        shell("/usr/sbin/logrotate -f -s '" + system.at("var/lib/logrotate/status") + "' '" +
              system.at("etc/logrotate.d/jorlu") + "'");
    EXPECT_EQ(rotate.exit_status, 0) << rotate.out << rotate.err;
    EXPECT_EQ(runs_in(read_host_file(log + ".1")), 1);
    session(make_pairs("e", 2, {"NODEDIFF"}));
    struct stat status {};
    ASSERT_EQ(::stat(log.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, uid);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(runs_in(read_host_file(log)), 1) << read_host_file(log);
  } else {
    ADD_FAILURE() << "/usr/sbin/logrotate is not installed (tools/deps.sh installs it)";
  }

  // Files sent again under names the inbound still holds (their first
  // session broke before the tickets): binkd's overwrite, with the shipped
  // masks, replaces each older file, so the ticket that comes with the new
  // one moves the new bytes and no NAME.1 is left behind. Nodediffs of
  // both archivers in both cases, and an archive.
  const std::vector<std::string> resent{"NODEDIFF.A23", "NODEDIFF.Z23", "nodediff.z24",
                                        "GAMES1.ZIP"};
  std::vector<std::pair<std::string, std::string>> older;
  std::vector<Pair> newer;
  for (const std::string& name : resent) {
    older.push_back({name, "the older " + name});
    newer.push_back({"NODEDIFF", name, "r" + std::to_string(newer.size()) + ".tic",
                     "the newer, longer " + name});
  }
  send(older);
  std::vector<std::string> waiting_files = resent;
  std::sort(waiting_files.begin(), waiting_files.end());
  EXPECT_EQ(system.list("var/spool/ftn/inb"), waiting_files);
  session(newer);
  EXPECT_EQ(system.list("var/spool/ftn/inb"), std::vector<std::string>{}) << binkd_says();

  // The package removed before binkd's lines: the exec line finds no
  // jorlu, does nothing and succeeds, and the pair waits in the inbound.
  std::filesystem::remove_all(system.at("usr"));
  const std::vector<Pair> unhandled = make_pairs("w", 1, {"NODEDIFF"});
  {
    const int execs = count_of(binkd_says(), "rc=");
    send(files_of(unhandled));
    EXPECT_TRUE(wait_until([&] { return count_of(binkd_says(), "rc=") == execs + 1; }, 30))
        << binkd_says();
  }
  EXPECT_EQ(system.list("var/spool/ftn/inb"),
            (std::vector<std::string>{unhandled[0].ticket_name, unhandled[0].file_name}));

  // The guide's steps that take Jorlu out, in their order: binkd is
  // restarted where they restart it, and the package's files go where they
  // purge it (already gone here).
  const std::vector<std::string> removal = removal_commands();
  ASSERT_GE(removal.size(), 3u);
  for (const std::string& command : removal) {
    if (command == "systemctl restart binkd") {
      server_guard.reset();
      ::kill(server.pid, SIGTERM);
      wait_for_exit(server.pid, 10);
      server = start_binkd();
      server_guard = std::make_unique<EndsWithScope>(server.pid);
      ASSERT_TRUE(wait_until([&] { return accepts(port); }, 10))
          << binkd_says() << read_host_file(server.err_path);
    } else if (command.rfind("apt ", 0) == 0) {
      std::filesystem::remove_all(system.at("usr"));
    } else if (command.rfind("systemctl ", 0) != 0) {
      const RunResult result = shell(rooted(command, root));
      ASSERT_EQ(result.exit_status, 0) << command << "\n" << result.err;
    }
  }
  EXPECT_EQ(read_host_file(system.at("etc/binkd/binkd.cfg")),
            rooted(read_host_file("/etc/binkd/binkd.cfg"), root));
  for (const char* gone :
       {"etc/binkd/jorlu.inc", "etc/systemd/system/binkd.service.d", "etc/logrotate.d/jorlu"})
    EXPECT_FALSE(system.exists(gone)) << gone;

  // Sessions go on as on Debian's own setup: nothing is run after them.
  const int execs_before = count_of(binkd_says(), "executing ");
  const std::vector<Pair> after = make_pairs("x", 1, {"NODEDIFF"});
  send(files_of(after));
  EXPECT_EQ(count_of(binkd_says(), "executing "), execs_before) << binkd_says();
  EXPECT_TRUE(system.exists("var/spool/ftn/inb/" + after[0].ticket_name));

  // Every run binkd started said rc=0, the one without jorlu included.
  std::istringstream lines(binkd_says());
  int statuses = 0;
  for (std::string line; std::getline(lines, line);)
    if (const auto at = line.find(" rc="); at != std::string::npos) {
      ++statuses;
      EXPECT_EQ(line.substr(at), " rc=0") << binkd_says();
    }
  EXPECT_EQ(statuses, 4);
  for (int start = 1; start <= starts; ++start)
    EXPECT_EQ(read_host_file(system.at("server" + std::to_string(start) + ".err")), "");

  ::kill(server.pid, SIGTERM);
  wait_for_exit(server.pid, 10);
}

}  // namespace
}  // namespace jorlu::test
