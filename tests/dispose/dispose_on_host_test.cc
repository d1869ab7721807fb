// What the disposition refuses on the real host, where directories and
// symlinks are real: an announced name that is anything but an ordinary file
// is a bad name (64) once "Moving to" is shown, before any batch is written,
// whether or not the ticket's line pads it with a trailing blank.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "dispose/dispose_ticket.h"
#include "sys/linux/linux_host.h"
#include "tests/support/failure_of.h"
#include "tests/support/host_wrapper.h"
#include "tests/support/temp_tree.h"
#include "tests/support/terminal_fake.h"
#include "tests/sys/files/drive_d.h"

namespace jorlu {
namespace {

using test::failure_of;
using test::TempTree;
using test::TerminalFake;

// The host with the command lines a program is run with recorded instead of
// run: the interpreter is not what is tried here.
class RecordingHost : public test::HostWrapper {
 public:
  using HostWrapper::HostWrapper;
  HostStatus run(const std::string&, const std::vector<std::string>& arguments,
                 const std::vector<std::string>&, const std::string&) override {
    executed.push_back(arguments.size() > 1 ? arguments[1] : "");
    return {};
  }
  std::vector<std::string> executed;
};

// The services over the recording host, made where the test's drive D: is
// current. The interpreter they name is an executable at D:'s root, so that
// the services find a program to start.
struct RecordingMachine {
  explicit RecordingMachine(const TempTree& tree) {
    tree.write("COMMAND.COM", "");
    EXPECT_EQ(::chmod(tree.at("COMMAND.COM").c_str(), 0755), 0);
    system.set_environment_variable("COMSPEC", "D:\\COMMAND.COM");
  }
  LinuxHost linux_host;
  RecordingHost host{linux_host};
  System system{host, linux_host};
  std::vector<std::string>& executed = host.executed;
};

// The inbound IN (current, as the job makes it) and the area FILES/AREA on D:;
// the console's lines kept on `terminal` (stream output).
int dispose_on(std::string_view name, System& system, TerminalFake& terminal) {
  Console console(terminal);
  Channels channels(system);
  Disposition d{true, "D:\\FILES\\AREA", name, "D:\\IN", false};
  return failure_of([&] { dispose_ticket(system, console, channels, d); });
}

TEST(DisposeOnHost, AnythingButAnOrdinaryFileIsABadNamePaddedOrNot) {
  const struct {
    const char* what;
    std::function<void(const TempTree&)> make;  // makes IN/SECURE
  } kinds[] = {
      {"a directory", [](const TempTree& t) { t.write("IN/SECURE/FILES.BBS", "private"); }},
      {"a symlink to a directory",
       [](const TempTree& t) {
         ASSERT_EQ(::symlink(t.at("PRIVATE").c_str(), t.at("IN/SECURE").c_str()), 0);
       }},
      {"a symlink to a file",
       [](const TempTree& t) {
         ASSERT_EQ(::symlink(t.at("PRIVATE/shadow").c_str(), t.at("IN/SECURE").c_str()), 0);
       }},
      {"a dangling symlink",
       [](const TempTree& t) {
         ASSERT_EQ(::symlink(t.at("PRIVATE/gone").c_str(), t.at("IN/SECURE").c_str()), 0);
       }},
  };
  for (const auto& kind : kinds) {
    for (const char* name : {"SECURE", "secure "}) {
      SCOPED_TRACE(std::string(kind.what) + " named \"" + name + "\"");
      TempTree tree;
      tree.write("PRIVATE/shadow", "secret");
      tree.mkdir("FILES/AREA");
      tree.mkdir("IN");
      kind.make(tree);
      test::DriveD drive(tree, "IN");
      RecordingMachine machine(tree);
      TerminalFake terminal(false);
      EXPECT_EQ(dispose_on(name, machine.system, terminal), 64);
      EXPECT_EQ(terminal.out(), "Moving to D:\\FILES\\AREA\r\n");
      EXPECT_EQ(machine.executed, std::vector<std::string>{});
      EXPECT_EQ(tree.list("IN"), std::vector<std::string>{"SECURE"});  // no batch
    }
  }
}

// The check reads the name as the batch will: an ordinary file, its name
// padded in the ticket, goes to the interpreter.
TEST(DisposeOnHost, PaddedNameOfAnOrdinaryFileGoesToTheBatch) {
  TempTree tree;
  tree.write("IN/Games1.zip", "game");
  tree.mkdir("FILES/AREA");
  test::DriveD drive(tree, "IN");
  RecordingMachine machine(tree);
  TerminalFake terminal(false);
  EXPECT_EQ(dispose_on("games1.zip ", machine.system, terminal), 0);
  EXPECT_EQ(machine.executed, std::vector<std::string>{"/C command /c jotemp.bat"});
  EXPECT_EQ(tree.list("IN"), std::vector<std::string>{"Games1.zip"});
}

}  // namespace
}  // namespace jorlu
