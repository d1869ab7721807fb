// Copies a file by the calls a careful copy may use, so that the disk model
// can be tried on each of them against the real kernel:
//   copy_probe tmpfile SRC DIR NAME   an unnamed file (O_TMPFILE), pwrite64,
//                                     fdatasync, linked by its descriptor and
//                                     renamed onto a new NAME (renameat2,
//                                     RENAME_NOREPLACE)
//   copy_probe procfd SRC DIR NAME    the same, linked by /proc/self/fd/N
//   copy_probe sparse SRC DIR NAME    a locked O_NOFOLLOW temporary file,
//                                     data found by SEEK_DATA/SEEK_HOLE, cut to
//                                     size, fsync, renameat from a working
//                                     directory set by fchdir, the source
//                                     removed by unlinkat
//   copy_probe writev FILE            bytes by a call the model refuses
//   copy_probe fallocate FILE         space by a call the model refuses
//   copy_probe mmap FILE              bytes through a shared writable mapping
//   copy_probe mprotect FILE          the same, the mapping made writable by
//                                     mprotect after it was made read-only
//   copy_probe utimes FILE            a time set by a call the model refuses
//                                     (the system call itself: the C library
//                                     sets times through utimensat)
// Exits 1 on any failed call.
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    perror(what);
    std::exit(1);
  }
}

std::string read_all(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  check(fd >= 0, "open source");
  std::string bytes;
  char buffer[3000];  // smaller than a page, so that writes cross page boundaries
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
  close(fd);
  return bytes;
}

void flush_directory(int dir) {
  int copy = dup(dir);
  check(copy >= 0 && fsync(copy) == 0, "fsync directory");
  close(copy);
}

int tmpfile_copy(const char* source, const char* directory, const char* name, bool by_proc) {
  std::string bytes = read_all(source);
  int dir = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  check(dir >= 0, "open directory");
  int fd = openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  check(fd >= 0, "O_TMPFILE");
  for (std::size_t done = 0; done < bytes.size(); done += 3000) {
    std::size_t piece = std::min<std::size_t>(3000, bytes.size() - done);
    check(pwrite(fd, bytes.data() + done, piece, static_cast<off_t>(done)) ==
              static_cast<ssize_t>(piece),
          "pwrite");
  }
  check(fdatasync(fd) == 0, "fdatasync");
  // Linking by the descriptor wants a capability; the /proc path does not.
  if (by_proc || linkat(fd, "", dir, ".probe.tmp", AT_EMPTY_PATH) != 0) {
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    check(linkat(AT_FDCWD, self.c_str(), dir, ".probe.tmp", AT_SYMLINK_FOLLOW) == 0, "linkat");
  }
  close(fd);
  check(renameat2(dir, ".probe.tmp", dir, name, RENAME_NOREPLACE) == 0, "renameat2");
  flush_directory(dir);
  close(dir);
  return 0;
}

int sparse_copy(const char* source, const char* directory, const char* name) {
  int in = open(source, O_RDONLY | O_CLOEXEC);
  check(in >= 0, "open source");
  struct stat st;
  check(fstat(in, &st) == 0, "fstat");
  int dir = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  check(dir >= 0 && fchdir(dir) == 0, "fchdir");
  int out = open(".probe.tmp", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  check(out >= 0 && flock(out, LOCK_EX) == 0, "open and lock the temporary file");
  char buffer[3000];
  for (off_t data = lseek(in, 0, SEEK_DATA); data >= 0 && data < st.st_size;
       data = lseek(in, data, SEEK_DATA)) {
    off_t hole = lseek(in, data, SEEK_HOLE);
    check(hole >= 0 && lseek(in, data, SEEK_SET) == data && lseek(out, data, SEEK_SET) == data,
          "seek");
    while (data < hole) {
      ssize_t n = read(in, buffer, std::min<off_t>(sizeof buffer, hole - data));
      check(n > 0 && write(out, buffer, n) == n, "copy");
      data += n;
    }
  }
  close(in);
  check(ftruncate(out, st.st_size) == 0 && fsync(out) == 0, "cut and flush");
  close(out);
  check(renameat(AT_FDCWD, ".probe.tmp", dir, name) == 0, "renameat");
  flush_directory(dir);
  close(dir);
  check(unlinkat(AT_FDCWD, source, 0) == 0, "unlinkat");
  return 0;
}

// Writes a byte into FILE through a shared mapping, writable from the start
// or made so afterwards.
int mapped_write(const char* path, bool later) {
  int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  check(fd >= 0 && ftruncate(fd, 4096) == 0, "open and size");
  int prot = later ? PROT_READ : PROT_READ | PROT_WRITE;
  void* map = mmap(nullptr, 4096, prot, MAP_SHARED, fd, 0);
  check(map != MAP_FAILED, "mmap");
  check(!later || mprotect(map, 4096, PROT_READ | PROT_WRITE) == 0, "mprotect");
  static_cast<char*>(map)[0] = 'x';
  check(munmap(map, 4096) == 0, "munmap");
  close(fd);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if ((mode == "tmpfile" || mode == "procfd") && argc == 5)
    return tmpfile_copy(argv[2], argv[3], argv[4], mode == "procfd");
  if (mode == "sparse" && argc == 5) return sparse_copy(argv[2], argv[3], argv[4]);
  if ((mode == "writev" || mode == "fallocate") && argc == 3) {
    int fd = open(argv[2], O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    check(fd >= 0, "open");
    char bytes[] = "bytes";
    iovec piece{bytes, 5};
    check(mode == "writev" ? writev(fd, &piece, 1) == 5 : fallocate(fd, 0, 0, 8192) == 0, "write");
    return 0;
  }
  if ((mode == "mmap" || mode == "mprotect") && argc == 3)
    return mapped_write(argv[2], mode == "mprotect");
  if (mode == "utimes" && argc == 3) {
    int fd = open(argv[2], O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    check(fd >= 0 && close(fd) == 0, "open");
    check(syscall(SYS_utimes, argv[2], nullptr) == 0, "utimes");
    return 0;
  }
  fprintf(stderr,
          "usage: copy_probe tmpfile|procfd|sparse SRC DIR NAME | "
          "writev|fallocate|mmap|mprotect|utimes FILE\n");
  return 2;
}
