// The bytes a dry run keeps of a file, held to a plain string that takes the
// same writes, cuts and extensions: every read of every stretch gives the
// same bytes, and what is kept in memory is what was written, not what was
// referenced.
#include "sys/dry/file_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace jorlu {
namespace {

// A disk file's byte at an offset: a letter by the offset, upper case for
// the base and lower case for the other file, so that a byte misplaced shows.
char disk_byte(const DiskFile& disk, std::uint64_t offset) {
  return static_cast<char>((disk.inode == 1 ? 'A' : 'a') + offset % 26);
}

std::string read(const FileData& data, std::uint64_t at, std::uint64_t length) {
  std::string out;
  data.pieces(at, length, [&](const FileData::Piece& piece) {
    switch (piece.kind) {
      case FileData::Piece::Kind::kBytes:
        out.append(piece.bytes, piece.length);
        break;
      case FileData::Piece::Kind::kZeros:
        out.append(piece.length, '\0');
        break;
      case FileData::Piece::Kind::kDisk:
        for (std::uint64_t i = 0; i < piece.length; ++i)
          out += disk_byte(*piece.disk, piece.disk_offset + i);
        break;
    }
  });
  return out;
}

struct Model {
  std::string bytes;
  void write(std::uint64_t at, std::string_view what) {
    if (bytes.size() < at + what.size()) bytes.resize(at + what.size(), '\0');
    bytes.replace(at, what.size(), what);
  }
};

TEST(FileData, ReadsBackWhatATableOfChangesLeaves) {
  auto base = std::make_shared<const DiskFile>(DiskFile{"/disk/base", 1, 1});
  auto other = std::make_shared<const DiskFile>(DiskFile{"/disk/other", 1, 2});
  struct Step {
    char what;  // w: write, r: reference to `other`, t: resize
    std::uint64_t at;
    std::string bytes;    // w
    std::uint64_t count;  // r: length, t: size
  };
  struct Case {
    const char* name;
    bool from_disk;  // the file starts as 20 bytes of `base`
    std::vector<Step> steps;
  } cases[] = {
      {"a new file written in order", false, {{'w', 0, "hello ", 0}, {'w', 6, "world", 0}}},
      {"a new file with a hole", false, {{'w', 4, "x", 0}, {'w', 10, "yz", 0}}},
      {"a write over the middle of a disk file", true, {{'w', 5, "MID", 0}}},
      {"a write across the end of a disk file", true, {{'w', 18, "TAIL", 0}}},
      {"a cut and an extension show zeros", true, {{'t', 0, "", 7}, {'t', 0, "", 12}}},
      {"a cut inside a written stretch", false, {{'w', 0, "abcdefgh", 0}, {'t', 0, "", 3}}},
      {"writes over writes",
       true,
       {{'w', 2, "xxxxxxxx", 0}, {'w', 4, "YY", 0}, {'w', 0, "zzzzzzzzzzzz", 0}}},
      {"references in order grow one stretch",
       false,
       {{'r', 0, "", 5}, {'r', 5, "", 5}, {'w', 3, "Q", 0}}},
      {"a reference over a disk file's own bytes", true, {{'r', 10, "", 15}, {'t', 0, "", 17}}},
      {"emptied and written again", true, {{'t', 0, "", 0}, {'w', 0, "new", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileData data = c.from_disk ? FileData(base, 20) : FileData();
    Model model;
    if (c.from_disk)
      for (std::uint64_t i = 0; i < 20; ++i) model.bytes += disk_byte(*base, i);
    std::uint64_t referenced_from = 0;
    for (const Step& step : c.steps) {
      if (step.what == 'w') {
        data.write(step.at, step.bytes);
        model.write(step.at, step.bytes);
      } else if (step.what == 'r') {
        data.write_reference(step.at, other, referenced_from, step.count);
        std::string copied;
        for (std::uint64_t i = 0; i < step.count; ++i)
          copied += disk_byte(*other, referenced_from + i);
        model.write(step.at, copied);
        referenced_from += step.count;
      } else {
        data.resize(step.count);
        model.bytes.resize(step.count, '\0');
      }
    }
    ASSERT_EQ(data.size(), model.bytes.size());
    for (std::uint64_t at = 0; at <= model.bytes.size(); ++at)
      for (std::uint64_t length = 0; at + length <= model.bytes.size() + 2; ++length)
        ASSERT_EQ(read(data, at, length), model.bytes.substr(at, length))
            << "at " << at << ", " << length << " bytes";
  }
}

// Random writes, references and cuts, against the model; the bytes kept are
// those written and still showing, never those referenced.
TEST(FileData, AgreesWithAPlainStringOverRandomChanges) {
  auto base = std::make_shared<const DiskFile>(DiskFile{"/disk/base", 1, 1});
  auto other = std::make_shared<const DiskFile>(DiskFile{"/disk/other", 1, 2});
  for (unsigned seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto below = [&](std::uint64_t n) {
      return std::uniform_int_distribution<std::uint64_t>(0, n)(random);
    };
    bool from_disk = seed % 2 == 0;
    FileData data = from_disk ? FileData(base, 64) : FileData();
    Model model;
    std::string written(64, '\0');  // which bytes hold written (kept) bytes
    if (from_disk)
      for (std::uint64_t i = 0; i < 64; ++i) model.bytes += disk_byte(*base, i);
    for (int step = 0; step < 30; ++step) {
      std::uint64_t at = below(96), length = below(24) + 1;
      switch (below(3)) {
        case 0: {
          std::string bytes;
          for (std::uint64_t i = 0; i < length; ++i) bytes += static_cast<char>('0' + below(9));
          data.write(at, bytes);
          model.write(at, bytes);
          written.resize(std::max<std::size_t>(written.size(), at + length), '\0');
          std::fill(written.begin() + at, written.begin() + at + length, 'k');
          break;
        }
        case 1: {
          std::uint64_t from = below(1000);
          data.write_reference(at, other, from, length);
          std::string copied;
          for (std::uint64_t i = 0; i < length; ++i) copied += disk_byte(*other, from + i);
          model.write(at, copied);
          written.resize(std::max<std::size_t>(written.size(), at + length), '\0');
          std::fill(written.begin() + at, written.begin() + at + length, '\0');
          break;
        }
        default: {
          std::uint64_t size = below(100);
          data.resize(size);
          model.bytes.resize(size, '\0');
          if (written.size() > size) written.resize(size);
          break;
        }
      }
      ASSERT_EQ(data.size(), model.bytes.size());
      ASSERT_EQ(read(data, 0, data.size()), model.bytes);
      std::uint64_t probe = below(data.size());
      ASSERT_EQ(read(data, probe, 7), model.bytes.substr(probe, 7));
      ASSERT_EQ(data.kept_bytes(),
                static_cast<std::uint64_t>(std::count(written.begin(), written.end(), 'k')));
    }
  }
}

}  // namespace
}  // namespace jorlu
