#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/root.h"

namespace plat {

bool LockRoot(long* holder) {
  *holder = 0;
  const std::string path = RootDir() + "/" + kRootLockFile;
  // Kept open (and so locked) until the process ends; the lock goes with it.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return true;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    if (held) {
      char text[24] = {};
      if (read(fd, text, sizeof text - 1) > 0) *holder = std::strtol(text, nullptr, 10);
    }
    close(fd);
    return !held;
  }
  const std::string pid = std::to_string(getpid()) + "\n";
  // The id is for a second instance's message only: the lock holds without it.
  (void)!ftruncate(fd, 0);
  (void)!pwrite(fd, pid.data(), pid.size(), 0);
  return true;
}

}  // namespace plat
