// A root run works on the header its refusal checked: jorlu.cfg swapped for
// another right after the refusal read it (through the host seam, the moment
// that read returns) changes neither the inbound the run works in nor where
// it copies. The swapped file names a directory of another user's that only
// that user may enter; root writes nothing there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "app/account/run_record.h"
#include "app/run/foreign_tree.h"
#include "app/run/job.h"
#include "config/config_file.h"
#include "sys/linux/linux_host.h"
#include "tests/e2e/bbs_tree.h"
#include "tests/support/host_wrapper.h"
#include "tests/support/launch_place.h"
#include "tests/support/other_user.h"

namespace jorlu::test {
namespace {

// Puts `replacement` in place of the file at `path` once the first read
// through the `opening`th open of it (from 1) has returned.
class SwapAfterRead : public HostWrapper {
 public:
  SwapAfterRead(Host& inner, std::string path, std::string replacement, int opening)
      : HostWrapper(inner),
        path_(std::move(path)),
        replacement_(std::move(replacement)),
        opening_(opening) {}

  HostResult<int> open(const std::string& path, OpenOptions options) override {
    HostResult<int> opened = HostWrapper::open(path, options);
    if (opened && path == path_ && ++opened_ == opening_) handle_ = *opened;
    return opened;
  }
  HostStatus close(int handle) override {
    if (handle == handle_) handle_ = -1;
    return HostWrapper::close(handle);
  }
  HostResult<std::size_t> read(int handle, void* buffer, std::size_t count) override {
    HostResult<std::size_t> got = HostWrapper::read(handle, buffer, count);
    if (!swapped_ && handle == handle_) {
      swapped_ = true;
      EXPECT_EQ(std::rename(replacement_.c_str(), path_.c_str()), 0);
    }
    return got;
  }
  bool swapped() const { return swapped_; }

 private:
  std::string path_, replacement_;
  int opening_, opened_ = 0, handle_ = -1;
  bool swapped_ = false;
};

struct Swap {
  const char* name;
  int opening;   // the open of jorlu.cfg whose read the swap follows
  bool refused;  // the refusal meets the swapped file
};

// Swapped after the header's read, the refusal's own look at the area table
// meets the swapped file and refuses; swapped after that look, the run works
// on the header it checked, and its lookup's destination, met in the swapped
// file, is refused before a batch could copy there: the ticket waits. Either
// way nothing is written where only the other user may write.
TEST(RootSwap, JorluCfgSwappedAfterTheRefusalReadItChangesNothingRootDoes) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  const Swap swaps[] = {{"after the header's read", 1, true},
                        {"after the area table's check", 2, false}};
  for (const Swap& swap : swaps) {
    SCOPED_TRACE(swap.name);
    BbsTree bbs;
    ::chmod(bbs.tree().path().c_str(), 0755);
    bbs.tree().mkdir("FILES/AREA");
    bbs.configure("N", {{"ABCDEFGH", bbs.area("AREA")}});
    bbs.ticket("A.TIC", "Area ABCDEFGH", "File ONE.ZIP");
    bbs.announce("ONE.ZIP");
    // Another user's place, closed to everyone else.
    TempTree theirs;
    const std::string victim = theirs.mkdir("private");
    const uid_t other = unused_user();
    ASSERT_EQ(::chown(victim.c_str(), other, other), 0);
    ASSERT_EQ(::chmod(victim.c_str(), 0700), 0);
    const std::string swapped =
        bbs.tree().write("swapped.cfg", crlf_lines({bbs.home(), victim, "N", "ABCDEFGH", victim}));

    LaunchPlace launch(bbs.home());
    LinuxHost host;
    SwapAfterRead swapping(host, bbs.home() + "/jorlu.cfg", swapped, swap.opening);
    System system(swapping, host);
    system.set_environment_variable("COMSPEC", command_com_path());
    Channels channels(system);
    ConfigFile config(channels);
    std::optional<std::string> refusal = root_refusal(system, config);
    EXPECT_TRUE(swapping.swapped());
    if (swap.refused) {
      ASSERT_TRUE(refusal);
      EXPECT_NE(refusal->find("the area destination " + victim + " is not root's alone: " + victim +
                              " belongs to "),
                std::string::npos)
          << *refusal;
      EXPECT_EQ(bbs.tree().list("BBS/IN"), (std::vector<std::string>{"A.TIC", "ONE.ZIP"}));
    } else {
      ASSERT_EQ(refusal, std::nullopt);
      Console console(host);
      RunRecord record;
      OperatorLog log(host, false);
      run_job(system, console, channels, config, record, log);
      channels.close_all();
      system.unlock_directory();
      // The run listed the inbound it checked; the lookup met the swapped
      // table, whose destination it would not copy into: the ticket waits.
      ASSERT_EQ(record.tickets.size(), 1u);
      EXPECT_EQ(record.tickets[0].outcome, TicketOutcome::kWaiting);
      EXPECT_NE(record.tickets[0].reason.find("a run as root copies only where root alone can "
                                              "change what it copies into, and " +
                                              victim + " belongs to "),
                std::string::npos)
          << record.tickets[0].reason;
      EXPECT_EQ(bbs.tree().list("BBS/IN"), (std::vector<std::string>{"A.TIC", "ONE.ZIP"}));
    }
    EXPECT_EQ(theirs.list("private"), std::vector<std::string>{});
    EXPECT_EQ(bbs.tree().list("FILES/AREA"), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace jorlu::test
