// How the package's executables are built: static and position-independent,
// with Debian's hardening, and reproducibly (a second package, built later
// from a second copy elsewhere, is the same file byte for byte).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/dist/package_file.h"
#include "tests/support/temp_tree.h"

namespace jorlu::test {
namespace {

const std::string kAgain = std::string(JORLU_PACKAGE_AGAIN_DIR) + "/jorlu_1.0-1_amd64.deb";

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The loader's view of the installed executables: position-independent (a
// DYN file, so the kernel picks the address), no interpreter and no library
// needed (static), relocations read-only and bound at start.
TEST_F(Package, ExecutablesAreStaticPositionIndependentWithRelroAndNowBinding) {
  TempTree root;
  ASSERT_EQ(shell("dpkg-deb -x '" + kDeb + "' '" + root.path() + "'").exit_status, 0);
  for (const char* executable : {"usr/bin/jorlu", "usr/libexec/jorlu/command.com"}) {
    const std::string file = root.at(executable);
    const std::string program_headers = shell("readelf -lW '" + file + "'").out;
    const std::string dynamic = shell("readelf -dW '" + file + "'").out;
    EXPECT_TRUE(has(program_headers, "Elf file type is DYN")) << executable << program_headers;
    EXPECT_FALSE(has(program_headers, "INTERP")) << executable << program_headers;
    EXPECT_TRUE(has(program_headers, "GNU_RELRO")) << executable << program_headers;
    EXPECT_TRUE(has(dynamic, "(FLAGS)              BIND_NOW")) << executable << dynamic;
    EXPECT_TRUE(has(dynamic, "Flags: NOW PIE")) << executable << dynamic;
    EXPECT_FALSE(has(dynamic, "(NEEDED)")) << executable << dynamic;
  }
}

// The product's own code (its libraries in the package's build tree, before
// they are linked and stripped) calls the stack protector's check and the
// fortified _chk functions: the compile flags reached it.
TEST_F(Package, ProductCodeIsBuiltWithStackProtectorAndFortify) {
  std::string tree;
  for (const auto& entry : std::filesystem::directory_iterator(JORLU_PACKAGE_DIR "/src"))
    if (entry.path().filename().string().starts_with("obj-")) tree = entry.path();
  ASSERT_NE(tree, "") << "no build tree in " JORLU_PACKAGE_DIR "/src";
  const RunResult undefined =
      shell("find '" + tree + "' -name 'libjorlu_*.a' -exec nm -u {} + 2>/dev/null | sort -u");
  EXPECT_TRUE(has(undefined.out, " U __stack_chk_fail\n")) << undefined.out;
  bool fortified = false;
  for (const std::string& line : lines_of(undefined.out))
    fortified = fortified || (line.starts_with("                 U __") && line.ends_with("_chk"));
  EXPECT_TRUE(fortified) << undefined.out;
}

TEST_F(Package, SecondBuildElsewhereIsByteIdentical) {
  if (!std::filesystem::exists(kAgain))
    GTEST_SKIP() << "no second package " << kAgain << ": tools/test.sh makes it";
  const RunResult compare = shell("cmp '" + kDeb + "' '" + kAgain + "'");
  if (compare.exit_status == 0) return;
  // Name the files that differ: the packages' own checksums of their files.
  TempTree scratch;
  const RunResult sums =
      shell("cd '" + scratch.path() + "' && dpkg-deb -I '" + kDeb +
            "' md5sums >first && dpkg-deb -I '" + kAgain + "' md5sums >second; diff first second");
  ADD_FAILURE() << compare.out << "files that differ:\n" << sums.out;
}

}  // namespace
}  // namespace jorlu::test
