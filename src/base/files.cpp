// Whole-file access over POSIX descriptors.  Owns no state.
#include "base/files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/paths.h"

int openSourceFile(const std::string& name) {
  int fd = open(hostPath(name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return fd;
  close(fd);
  errno = EACCES;  // what Windows answers for a folder
  return -1;
}

static bool isSameFile(int fd, const struct stat& other) {
  struct stat info;
  return fd >= 0 && fstat(fd, &info) == 0 && info.st_dev == other.st_dev &&
         info.st_ino == other.st_ino;
}

static int failClosing(int fd, int error) {
  close(fd);
  errno = error;
  return -1;
}

int createTargetFile(const std::string& name, int sourceFd) {
  int fd = open(hostPath(name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) != 0) return failClosing(fd, errno);
  if (isSameFile(sourceFd, info)) return failClosing(fd, EBUSY);
  // An empty file is left alone: ext4 flushes a file cut to nothing when it
  // is closed, which made closing a 100 MB download wait 50 ms for the disk.
  if (S_ISREG(info.st_mode) && info.st_size > 0 && ftruncate(fd, 0) != 0) return failClosing(fd, errno);
  return fd;
}

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

long readSome(int fd, char* data, size_t size) {
  for (;;) {
    ssize_t n = read(fd, data, size);
    if (n >= 0 || errno != EINTR) return static_cast<long>(n);
  }
}
