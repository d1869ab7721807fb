// Starts processes for the benchmark and measures them: wall time of one run
// with its peak memory, of a program started K times, and of the floor the
// program's design sets (one interpreter run of a move batch per ticket).
// Also makes the benchmark's trees, which a shell loop makes too slowly at
// ten thousand tickets or a hundred thousand files, and a large file with its
// CRC-32, and measures the CRC's throughput each way this CPU has.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sys/checksum/crc32.h"
#include "sys/checksum/stated_file.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Starts `argv` in `cwd` with standard output and error on /dev/null and waits.
long run_once(const std::string& cwd, const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ)) {
    std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(rc));
    std::exit(2);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status;
  struct rusage usage {};
  while (wait4(pid, &status, 0, &usage) < 0) {
  }
  return usage.ru_maxrss;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void write_file(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror(path.c_str());
    std::exit(2);
  }
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void make_directory(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    std::perror(path.c_str());
    std::exit(2);
  }
}

std::string numbered(const char* format, long n) {
  char text[64];
  std::snprintf(text, sizeof text, format, n);
  return text;
}

// DIR/bbs with jorlu.cfg and an inbound of N tickets, each with a 2 KiB file,
// over AREAS areas in DIR/files (ticket i in area i % AREAS + 1); every
// ORPHANS-th ticket (none when 0) names no area. Each ticket states its
// file's Size and Crc, as an uplink's do, unless `plain`. DIR/moves lists
// each moved file, its area, size and CRC, as the floor takes them.
void make_tree(const std::string& dir, long n, long areas, long orphans, bool plain) {
  make_directory(dir);
  make_directory(dir + "/bbs");
  make_directory(dir + "/bbs/in");
  make_directory(dir + "/files");
  std::string config = dir + "/bbs\r\n" + dir + "/bbs/in\r\nN\r\n";
  for (long a = 1; a <= areas; ++a) {
    std::string area = dir + "/files/area" + std::to_string(a);
    make_directory(area);
    config += numbered("AREA%04ld", a) + "\r\n" + area + "\r\n";
  }
  write_file(dir + "/bbs/jorlu.cfg", config);
  const std::string blob(2048, '0');
  const std::string crc = jorlu::crc_text(jorlu::crc32_update(0, blob.data(), blob.size()));
  const std::string stated =
      plain ? "" : "Size " + std::to_string(blob.size()) + "\r\nCrc " + crc + "\r\n";
  std::string moves;
  for (long i = 1; i <= n; ++i) {
    long a = i % areas + 1;
    bool orphan = orphans > 0 && i % orphans == 0;
    std::string file = numbered("F%05ld.ZIP", i);
    write_file(dir + "/bbs/in/" + numbered("T%05ld.TIC", i),
               "Area " + (orphan ? std::string("ORPHANAR") : numbered("AREA%04ld", a)) +
                   "\r\nOrigin 2:292/854\r\nFrom 2:292/854\r\nFile " + file +
                   "\r\nDesc bench file\r\n" + stated);
    write_file(dir + "/bbs/in/" + file, blob);
    if (!orphan)
      moves += file + " " + dir + "/files/area" + std::to_string(a) + " " +
               std::to_string(blob.size()) + " " + crc + "\n";
  }
  write_file(dir + "/moves", moves);
}

// N empty files "A000000.DAT" ... in DIR.
void fill(const std::string& dir, long n) {
  make_directory(dir);
  for (long i = 0; i < n; ++i) {
    std::string path = dir + "/" + numbered("A%06ld.DAT", i);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
      std::perror(path.c_str());
      std::exit(2);
    }
    close(fd);
  }
}

// A file of `mib` MiB of bytes that do not repeat, flushed to the disk;
// prints its CRC-32.
int make_big_file(const std::string& path, long mib) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::perror(path.c_str());
    return 2;
  }
  std::vector<std::uint64_t> block((1 << 20) / 8);
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  std::uint32_t crc = 0;
  for (long m = 0; m < mib; ++m) {
    for (std::uint64_t& word : block) {  // xorshift: fast, and no two blocks alike
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      word = state;
    }
    crc = jorlu::crc32_update(crc, block.data(), 1 << 20);
    if (write(fd, block.data(), 1 << 20) != 1 << 20) {
      std::perror(path.c_str());
      return 2;
    }
  }
  if (fsync(fd) != 0 || close(fd) != 0) {
    std::perror(path.c_str());
    return 2;
  }
  std::printf("%s\n", jorlu::crc_text(crc).c_str());
  return 0;
}

// GB/s of the CRC each way, over `mib` MiB fed in blocks of 64 KiB (what a
// copy feeds it, in the cache) and of 256 MiB (from memory).
int crc_throughput(long mib) {
  const std::pair<jorlu::Crc32Way, const char*> ways[] = {
      {jorlu::Crc32Way::kTables, "tables"},
      {jorlu::Crc32Way::kCarryless, "carryless"},
      {jorlu::Crc32Way::kWideCarryless, "carryless-512"}};
  for (std::size_t block : {std::size_t{64} << 10, std::size_t{256} << 20}) {
    std::vector<unsigned char> data(block);
    for (std::size_t i = 0; i < block; ++i) data[i] = static_cast<unsigned char>(i * 131 + i / 977);
    std::size_t total = std::max<std::size_t>(block, static_cast<std::size_t>(mib) << 20);
    for (auto [way, name] : ways) {
      if (!jorlu::crc32_way_available(way)) continue;
      std::uint32_t crc = 0;
      auto start = Clock::now();
      for (std::size_t done = 0; done < total; done += block)
        crc = jorlu::crc32_update_by(way, crc, data.data(), block);
      double seconds = seconds_since(start);
      std::printf("%s %zu %.2f %08X\n", name, block, static_cast<double>(total) / seconds / 1e9,
                  crc);
    }
  }
  return 0;
}

int usage() {
  std::fprintf(stderr,
               "usage: bench_runner run CWD PROG [ARGS...]        -> seconds max_rss_kib\n"
               "       bench_runner repeat K CWD PROG [ARGS...]   -> seconds\n"
               "       bench_runner floor INBOUND COMSPEC LIST [unchecked]  -> seconds\n"
               "         (LIST: lines 'NAME DESTINATION SIZE CRC', one move batch run per\n"
               "         line, with its size and CRC stated unless 'unchecked')\n"
               "       bench_runner tree DIR N AREAS ORPHANS [plain]  (makes a BBS tree;\n"
               "         'plain': the tickets state no Size and no Crc)\n"
               "       bench_runner fill DIR N                    (N empty files)\n"
               "       bench_runner big FILE MIB                  -> CRC (a file of MIB MiB)\n"
               "       bench_runner crc MIB                       -> WAY BLOCK GB/s CRC lines\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string mode = argv[1];
  if (mode == "run" && argc >= 4) {
    std::vector<std::string> args(argv + 3, argv + argc);
    auto start = Clock::now();
    long rss = run_once(argv[2], args);
    std::printf("%.6f %ld\n", seconds_since(start), rss);
    return 0;
  }
  if (mode == "repeat" && argc >= 5) {
    int count = std::atoi(argv[2]);
    std::vector<std::string> args(argv + 4, argv + argc);
    auto start = Clock::now();
    for (int i = 0; i < count; ++i) run_once(argv[3], args);
    std::printf("%.6f\n", seconds_since(start));
    return 0;
  }
  if (mode == "floor" && (argc == 5 || (argc == 6 && std::string(argv[5]) == "unchecked"))) {
    std::string inbound = argv[2];
    std::string comspec = argv[3];
    bool checked = argc == 5;
    struct Move {
      std::string file, dest, stated;
    };
    std::vector<Move> moves;
    FILE* list = std::fopen(argv[4], "r");
    if (!list) return usage();
    char name[4096], destination[4096], size[32], crc[32];
    while (std::fscanf(list, "%4095s %4095s %31s %31s", name, destination, size, crc) == 4)
      moves.push_back(
          {name, destination, std::string(size) + " " + crc + " " + inbound + "\\" + name});
    std::fclose(list);
    auto start = Clock::now();
    for (const auto& [file, dest, stated] : moves) {
      // What jorlu states for the batch of a ticket that states both.
      if (checked) setenv(std::string(jorlu::kStatedVariable).c_str(), stated.c_str(), 1);
      write_file(inbound + "/jotemp.bat", "@echo off\r\ncopy " + inbound + "\\" + file + " " +
                                              dest + " >nul\r\nif not errorlevel 1 if exist " +
                                              dest + "\\" + file + " del " + inbound + "\\" + file +
                                              "\r\n");
      run_once(inbound, {comspec, "/C command /c jotemp.bat"});
      unlink((inbound + "/jotemp.bat").c_str());
    }
    unsetenv(std::string(jorlu::kStatedVariable).c_str());
    std::printf("%.6f\n", seconds_since(start));
    return 0;
  }
  if (mode == "tree" && (argc == 6 || (argc == 7 && std::string(argv[6]) == "plain"))) {
    make_tree(argv[2], std::atol(argv[3]), std::atol(argv[4]), std::atol(argv[5]), argc == 7);
    return 0;
  }
  if (mode == "big" && argc == 4) return make_big_file(argv[2], std::atol(argv[3]));
  if (mode == "crc" && argc == 3) return crc_throughput(std::atol(argv[2]));
  if (mode == "fill" && argc == 4) {
    fill(argv[2], std::atol(argv[3]));
    return 0;
  }
  return usage();
}
