// How host paths are put together and taken apart, on both sides of the
// seam: the root's own '/' is never doubled, and what is joined splits back.
#include <gtest/gtest.h>

#include "sys/seam/host_path.h"

namespace jorlu {
namespace {

TEST(HostPath, JoinsAndSplitsAtTheRootAndBelow) {
  struct Case {
    const char* directory;
    const char* name;
    const char* joined;
  } cases[] = {
      {"/", "srv", "/srv"},
      {"/srv", "bbs", "/srv/bbs"},
      {"/srv/bbs", "IN", "/srv/bbs/IN"},
      {"/srv/bbs", ".~0.tmp", "/srv/bbs/.~0.tmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.directory) + " + " + c.name);
    std::string joined = host_joined(c.directory, c.name);
    EXPECT_EQ(joined, c.joined);
    EXPECT_EQ(host_parent(joined), c.directory);
    EXPECT_EQ(host_last_component(joined), c.name);
  }
  EXPECT_EQ(host_parent("/"), "/");
  EXPECT_EQ(host_parent("relative"), "/");
  EXPECT_EQ(host_last_component("relative"), "relative");
  EXPECT_EQ(split_host_components("a//b/"), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace jorlu
