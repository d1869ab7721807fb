// Starts processes for the benchmark and measures them: wall time of one run
// with its peak memory, of a program started K times, and of the floor the
// program's design sets (one interpreter run of a move batch per ticket).
// Also makes the benchmark's trees, which a shell loop makes too slowly at
// ten thousand tickets or a hundred thousand files.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
// ORPHANS-th ticket (none when 0) names no area. DIR/moves lists each moved
// file and its area, as the floor takes them.
void make_tree(const std::string& dir, long n, long areas, long orphans) {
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
  std::string moves;
  for (long i = 1; i <= n; ++i) {
    long a = i % areas + 1;
    bool orphan = orphans > 0 && i % orphans == 0;
    std::string file = numbered("F%05ld.ZIP", i);
    write_file(dir + "/bbs/in/" + numbered("T%05ld.TIC", i),
               "Area " + (orphan ? std::string("ORPHANAR") : numbered("AREA%04ld", a)) +
                   "\r\nOrigin 2:292/854\r\nFrom 2:292/854\r\nFile " + file +
                   "\r\nDesc bench file\r\nCrc 00000000\r\n");
    write_file(dir + "/bbs/in/" + file, blob);
    if (!orphan) moves += file + " " + dir + "/files/area" + std::to_string(a) + "\n";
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

int usage() {
  std::fprintf(stderr,
               "usage: bench_runner run CWD PROG [ARGS...]        -> seconds max_rss_kib\n"
               "       bench_runner repeat K CWD PROG [ARGS...]   -> seconds\n"
               "       bench_runner floor INBOUND COMSPEC LIST    -> seconds\n"
               "         (LIST: lines 'NAME DESTINATION', one move batch run per line)\n"
               "       bench_runner tree DIR N AREAS ORPHANS      (makes a BBS tree)\n"
               "       bench_runner fill DIR N                    (N empty files)\n");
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
  if (mode == "floor" && argc == 5) {
    std::string inbound = argv[2];
    std::string comspec = argv[3];
    std::vector<std::pair<std::string, std::string>> moves;
    FILE* list = std::fopen(argv[4], "r");
    if (!list) return usage();
    char name[4096], destination[4096];
    while (std::fscanf(list, "%4095s %4095s", name, destination) == 2)
      moves.emplace_back(name, destination);
    std::fclose(list);
    auto start = Clock::now();
    for (const auto& [file, dest] : moves) {
      write_file(inbound + "/jotemp.bat", "@echo off\r\ncopy " + inbound + "\\" + file + " " +
                                              dest + " >nul\r\nif not errorlevel 1 if exist " +
                                              dest + "\\" + file + " del " + inbound + "\\" + file +
                                              "\r\n");
      run_once(inbound, {comspec, "/C command /c jotemp.bat"});
      unlink((inbound + "/jotemp.bat").c_str());
    }
    std::printf("%.6f\n", seconds_since(start));
    return 0;
  }
  if (mode == "tree" && argc == 6) {
    make_tree(argv[2], std::atol(argv[3]), std::atol(argv[4]), std::atol(argv[5]));
    return 0;
  }
  if (mode == "fill" && argc == 4) {
    fill(argv[2], std::atol(argv[3]));
    return 0;
  }
  return usage();
}
