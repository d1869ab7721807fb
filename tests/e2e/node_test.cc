// Jorlu on a node: real binkd mailers on 127.0.0.1 send ticket-and-file
// pairs to a receiving binkd whose exec starts jorlu after every session,
// with the exec line shipped in dist/binkd. The sessions end close together
// and their runs overlap; every file still reaches its area.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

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
  std::istringstream in(
      read_host_file(std::string(JORLU_SOURCE_DIR) + "/dist/binkd/binkd-jorlu.conf"));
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
  std::string config = common_lines(receiver, 1) +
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
    place.write("binkd.cfg", common_lines(place, 2 + sender) + "inbound " + place.at("in") + "\n" +
                                 "node " + node_address(1) + " 127.0.0.1:" + std::to_string(port) +
                                 " secret" + std::to_string(sender) + "\n");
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

}  // namespace
}  // namespace jorlu::test
