#include "platform/child.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace plat {

int StartChild(void (*work)(void*), void* arg) {
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid > 0 ? int(pid) : -1;
  // The child: gone with the thread that made it, off the sockets and files.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(1);
  if (close_range(3, ~0U, 0) != 0)
    for (int fd = 3, last = int(sysconf(_SC_OPEN_MAX)); fd < last && fd < 65536; ++fd) close(fd);
  setpriority(PRIO_PROCESS, 0, 19);
  work(arg);
  _exit(0);
}

int ChildEnded(int pid) {
  if (pid <= 0) return -1;
  int status = 0;
  const pid_t r = waitpid(pid, &status, WNOHANG);
  if (r == 0) return 0;
  return r == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : -1;
}

void StopChild(int pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace plat
