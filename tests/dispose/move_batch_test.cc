// The move batch through the real command.com for every shape of
// destination; the names a ticket may announce.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "dispose/dispose_ticket.h"
#include "sys/dos/drive_state.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_tree.h"

namespace jorlu {
namespace {

namespace fs = std::filesystem;
using test::command_com_path;
using test::crlf_lines;
using test::run_program;
using test::RunOptions;
using test::RunResult;
using test::TempTree;

// The move batch as a run starts it: jotemp.bat in the inbound, which is
// current (on C:, the host root, so host paths name host files), and E:'s
// current directory E:\SUB handed down with the drive state. Each batch runs
// through the real command.com.
struct MoveBatchTree {
  MoveBatchTree() {
    tree_.write("d/in/Games1.zip", kData);
    tree_.mkdir("d/files");
    tree_.write("d/files/old.zip", "old");
    tree_.mkdir("d/50%off");
    tree_.mkdir("e/sub/inner");
  }

  // `text` with "{tree}" standing for the tree's host path.
  std::string placed(std::string text) const {
    for (std::size_t at; (at = text.find("{tree}")) != std::string::npos;)
      text.replace(at, 6, root_);
    return text;
  }

  RunResult run_batch(const std::vector<std::string>& lines) const {
    tree_.write("d/in/jotemp.bat", crlf_lines(lines));
    DriveTable table;
    table.drives['C' - 'A'].root = "/";
    table.drives['C' - 'A'].set_current(split_host_components(root_.substr(1) + "/d/in"));
    table.drives['D' - 'A'].root = root_ + "/d";
    table.drives['E' - 'A'].root = root_ + "/e";
    table.drives['E' - 'A'].set_current({"sub"});
    table.current = 'C';
    RunOptions options;
    options.cwd = root_ + "/d/in";
    options.env["DOSDRIVES"] = "D:=" + root_ + "/d;E:=" + root_ + "/e";
    options.env["JORLU_DOSSTATE"] = encode_drive_state(table);
    options.env["COMSPEC"] = std::nullopt;
    options.args = {"/C jotemp.bat"};
    RunResult r = run_program(command_com_path(), options);
    std::remove(tree_.at("d/in/jotemp.bat").c_str());
    return r;
  }

  static constexpr const char* kData = "the announced file";
  static constexpr const char* kInbound = "d/in/Games1.zip";
  // Every place a copy of the file could be taken for, but the inbound.
  static constexpr const char* kPlaces[] = {"d/Games1.zip", "d/files/Games1.zip", "e/Games1.zip",
                                            "e/sub/Games1.zip", "e/sub/inner/Games1.zip"};
  TempTree tree_;
  std::string root_ = fs::canonical(tree_.path()).string();
};

struct DestinationShape {
  const char* inbound;      // the inbound directory as the configuration gives it
  const char* destination;  // the destination directory likewise
  const char* lands;        // where the copy is written, in the tree; "" for nowhere
  bool delivered;           // whether the inbound file is deleted
};

const DestinationShape kShapes[] = {
    // A drive alone is its current directory.
    {"D:\\IN", "E:", "e/sub/Games1.zip", true},
    {"D:\\IN", "E:INNER", "e/sub/inner/Games1.zip", true},
    {"D:\\IN", "E:\\", "e/Games1.zip", true},
    {"D:\\IN", "D:\\FILES", "d/files/Games1.zip", true},
    {"D:\\IN", "D:\\FILES\\", "d/files/Games1.zip", true},
    {"D:\\IN", "D:\\FILES/", "d/files/Games1.zip", true},
    {"D:\\IN", "d:/files", "d/files/Games1.zip", true},
    // A final backslash on the inbound directory gives two in a row.
    {"D:\\IN\\", "D:\\FILES", "d/files/Games1.zip", true},
    {"{tree}/d/in", "{tree}/d/files", "d/files/Games1.zip", true},
    {"{tree}/d/in", "{tree}/d/files/", "d/files/Games1.zip", true},
    {"{tree}/d/in", "{tree}/e/sub", "e/sub/Games1.zip", true},
    // Every '%' reaches the copy and the guard as written.
    {"D:\\IN", "D:\\50%OFF", "d/50%off/Games1.zip", true},
    // A destination that names a file is overwritten, and the file stays.
    {"D:\\IN", "D:\\FILES\\OLD.ZIP", "d/files/old.zip", false},
    // A missing destination: with no final separator copy makes a file of
    // that name, as DOS does; with one nothing is copied. The file stays.
    {"D:\\IN", "D:\\NOPE", "d/NOPE", false},
    {"D:\\IN", "D:\\NOPE\\", "", false},
    // No destination: the inbound itself, which copy refuses.
    {"D:\\IN", "", "", false},
};

TEST(MoveBatchShapes, TheGuardTestsTheFileTheCopyWrote) {
  for (const DestinationShape& shape : kShapes) {
    SCOPED_TRACE(std::string(shape.inbound) + " -> " + shape.destination);
    MoveBatchTree fresh;
    MoveBatch batch =
        move_batch(fresh.placed(shape.inbound), "Games1.zip", fresh.placed(shape.destination));
    EXPECT_EQ(batch.echo_off, "@echo off");
    RunResult r = fresh.run_batch({batch.echo_off, batch.copy, batch.guarded_delete});
    EXPECT_EQ(r.out, "");
    std::string lands = shape.lands;
    if (!lands.empty()) {
      EXPECT_EQ(fresh.tree_.read(lands), MoveBatchTree::kData);
    }
    for (const char* place : MoveBatchTree::kPlaces) {
      if (place != lands) {
        EXPECT_FALSE(fresh.tree_.exists(place)) << place;
      }
    }
    EXPECT_EQ(!fresh.tree_.exists(MoveBatchTree::kInbound), shape.delivered);
  }
}

// The guard alone, after a copy that reported success: a file of the name
// anywhere but where the copy writes does not let the inbound file go.
TEST(MoveBatchShapes, TheGuardLooksNowhereElse) {
  for (const DestinationShape& shape : kShapes) {
    std::string lands = shape.lands;
    if (lands.empty()) continue;
    SCOPED_TRACE(std::string(shape.inbound) + " -> " + shape.destination);
    MoveBatchTree fresh;
    std::remove(fresh.tree_.at(lands).c_str());
    for (const char* place : MoveBatchTree::kPlaces)
      if (place != lands) fresh.tree_.write(place, "older");
    MoveBatch batch =
        move_batch(fresh.placed(shape.inbound), "Games1.zip", fresh.placed(shape.destination));
    fresh.run_batch({batch.echo_off, batch.guarded_delete});
    EXPECT_TRUE(fresh.tree_.exists(MoveBatchTree::kInbound));
  }
}

TEST(PlainFileName, AcceptsOnlyANameInTheCurrentDirectory) {
  const std::pair<std::string, bool> cases[] = {
      {"GAMES1.ZIP", true}, {"games1.zip", true},   {"X.ZIP  ", true},
      {"50%OFF.ZIP", true}, {"\x80\xff.ZIP", true}, {"LONGFILENAME.ZIP", true},
      {"", false},          {"   ", false},         {".HIDDEN", false},
      {"A B.ZIP", false},   {"A\tB", false},        {"*.ZIP", false},
      {"A?.ZIP", false},    {"C:X", false},         {"..\\X", false},
      {"A/B", false},       {"a>b", false},         {"A<B", false},
      {"A|B", false},       {"A\"B", false},        {"A+B", false},
      {"A,B", false},       {"A;B", false},         {"A=B", false},
      {"A[B", false},       {"A]B", false},         {std::string("A\0B", 3), false},
      {"A\x1b[2J", false},
  };
  for (const auto& [name, plain] : cases) EXPECT_EQ(is_plain_file_name(name), plain) << name;
}

}  // namespace
}  // namespace jorlu
