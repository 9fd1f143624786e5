// Work done in a child process: a long computation whose result goes to a
// file, so that no thread of the instrument waits for it or shares its state.
#pragma once

namespace plat {

// Runs `work(arg)` in a child of the lowest priority that holds none of the
// process's files and dies with the calling thread; its process id, or -1.
int StartChild(void (*work)(void*), void* arg);
// 1 once the child ended having done its work (exit status 0), 0 while it
// runs, -1 when it failed or is not a child of this process. Reaps it.
int ChildEnded(int pid);
// Ends a child that still runs and reaps it.
void StopChild(int pid);

}  // namespace plat
