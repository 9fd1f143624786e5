// Stoppable threads. Every thread body of the instrument looks at
// StopRequested() whenever its waits end (a stop request ends them: SleepOrStop,
// Wakeup, StopNotice, StopFd) so a test can start the instrument and end it
// cleanly. A body that throws ends only its own thread.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace plat {

using ThreadBody = void* (*)(void*);

// Starts a joinable thread; returns 0 or an error number, like pthread_create.
int StartThread(const char* name, ThreadBody body, void* arg);

bool StopRequested();
void RequestStop();          // asks every thread to end and wakes sleepers
void JoinAllThreads();       // waits for every thread StartThread made, also while it joins
void ResetStop();            // for a new run in the same process (tests)

// Sleeps `us` microseconds or until a stop is requested; false when stopping.
bool SleepOrStop(int64_t us);

// The longest a thread waiting for work sleeps at a time: its work and a stop
// request both wake it, so this time-out is only a safety net.
constexpr int kSafetyWaitMs = 1000;

// A thread's own mutex and condition variable made known to the stop request:
// RequestStop sets the stop flag, then locks `mu` and notifies `cv`, so a wait
// on `cv` with a predicate of its own needs no short time-out. The waiter
// looks at StopRequested() under `mu` before each wait. RequestStop locks
// each registered mutex in turn, holding no other lock, and a notice ends
// only once no stop request is going through the list: a notice is never
// ended by a thread holding a registered mutex.
class StopNotice {
 public:
  StopNotice(std::mutex& mu, std::condition_variable& cv);
  ~StopNotice();
  StopNotice(const StopNotice&) = delete;
  StopNotice& operator=(const StopNotice&) = delete;

 private:
  friend void RequestStop();
  std::mutex& mu_;
  std::condition_variable& cv_;
};

// A descriptor that polls readable (POLLIN) from a stop request until
// ResetStop, for poll and select loops to watch beside their own; never read
// it. -1 when the system had none to give (those loops then see a stop at
// their time-out).
int StopFd();

// A thread's wake-up: it sleeps until another thread has something for it
// (Notify), a time-out runs out or a stop is requested, instead of polling.
// A Notify that comes while the thread is busy ends its next wait at once.
class Wakeup {
 public:
  Wakeup() = default;
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;
  void Notify();
  // Waits up to `us` microseconds for a Notify; false when stopping.
  bool WaitOrStop(int64_t us);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool notified_ = false;
  StopNotice stop_{mu_, cv_};
};

// A thread that must not return (the program's "halt" states) parks here.
void ParkUntilStop();

}  // namespace plat
