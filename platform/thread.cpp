#include "platform/thread.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace plat {
namespace {
std::atomic<bool> g_stop{false};
struct State {
  std::mutex mu;  // orders g_stop and the stop descriptor's count
  std::condition_variable cv;
  std::vector<pthread_t> threads;
  int stopFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);  // counts while stopping
  // The notices a stop request notifies, under a mutex of their own under
  // which no other lock is taken: a stop request locks the notices' mutexes
  // going through a copy of the list, and a notice ends only once no request
  // is going through one.
  std::mutex noticesMu;
  std::condition_variable noticesIdle;
  std::vector<StopNotice*> notices;
  int notifying = 0;  // stop requests going through their copy
};
State& St() {
  static State* s = new State;  // built on first use; never ended, as notices outlive statics
  return *s;
}

struct Start {
  std::string name;
  ThreadBody body;
  void* arg;
};

void* Trampoline(void* p) {
  Start* s = static_cast<Start*>(p);
  // The system's name of the thread (15 characters at most), for ps and top.
  pthread_setname_np(pthread_self(), s->name.substr(0, 15).c_str());
  try {
    s->body(s->arg);
  } catch (const std::exception& e) {
    std::printf("thread %s ended on an error: %s\n", s->name.c_str(), e.what());
  } catch (...) {
    std::printf("thread %s ended on an error\n", s->name.c_str());
  }
  delete s;
  return nullptr;
}
}  // namespace

int StartThread(const char* name, ThreadBody body, void* arg) {
  auto* s = new Start{name ? name : "", body, arg};
  pthread_t t;
  int rc = pthread_create(&t, nullptr, Trampoline, s);
  if (rc != 0) {
    delete s;
    return rc;
  }
  std::lock_guard<std::mutex> lock(St().mu);
  St().threads.push_back(t);
  return 0;
}

bool StopRequested() { return g_stop.load(std::memory_order_relaxed); }

void RequestStop() {
  {
    std::lock_guard<std::mutex> lock(St().mu);
    g_stop = true;
    const uint64_t one = 1;
    if (St().stopFd >= 0) (void)!write(St().stopFd, &one, sizeof one);
  }
  St().cv.notify_all();
  // The flag is set first: a waiter that looked under its mutex and saw no
  // stop is waiting by the time its mutex is taken here, and a notice made
  // after the copy sees the flag.
  std::vector<StopNotice*> notices;
  {
    std::lock_guard<std::mutex> lock(St().noticesMu);
    notices = St().notices;
    ++St().notifying;
  }
  for (StopNotice* n : notices) {
    std::lock_guard<std::mutex> own(n->mu_);
    n->cv_.notify_all();
  }
  {
    std::lock_guard<std::mutex> lock(St().noticesMu);
    --St().notifying;
  }
  St().noticesIdle.notify_all();
}

StopNotice::StopNotice(std::mutex& mu, std::condition_variable& cv) : mu_(mu), cv_(cv) {
  std::lock_guard<std::mutex> lock(St().noticesMu);
  St().notices.push_back(this);
}

StopNotice::~StopNotice() {
  std::unique_lock<std::mutex> lock(St().noticesMu);
  auto& all = St().notices;
  all.erase(std::find(all.begin(), all.end(), this));
  St().noticesIdle.wait(lock, [] { return St().notifying == 0; });  // no copy holds it any more
}

int StopFd() { return St().stopFd; }

void Wakeup::Notify() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    notified_ = true;
  }
  cv_.notify_all();
}

bool Wakeup::WaitOrStop(int64_t us) {
  if (SleepIsVirtual()) {
    SleepUs(us);
    return !StopRequested();
  }
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait_for(lock, std::chrono::microseconds(us), [this] { return notified_ || g_stop.load(); });
  notified_ = false;
  return !g_stop.load();
}

// A thread joined may have started others on its way out (the SCPI thread
// starts its worker and job threads): they are joined too, so none runs on
// past a ResetStop beside the next run's threads.
void JoinAllThreads() {
  for (;;) {
    std::vector<pthread_t> ts;
    {
      std::lock_guard<std::mutex> lock(St().mu);
      ts.swap(St().threads);
    }
    if (ts.empty()) return;
    for (pthread_t t : ts) pthread_join(t, nullptr);
  }
}

void ResetStop() {
  std::lock_guard<std::mutex> lock(St().mu);
  g_stop = false;
  uint64_t count = 0;
  if (St().stopFd >= 0) (void)!read(St().stopFd, &count, sizeof count);  // back to unreadable
}

bool SleepOrStop(int64_t us) {
  if (SleepIsVirtual()) {
    SleepUs(us);
    return !StopRequested();
  }
  std::unique_lock<std::mutex> lock(St().mu);
  St().cv.wait_for(lock, std::chrono::microseconds(us), [] { return g_stop.load(); });
  return !g_stop.load();
}

void ParkUntilStop() {
  while (!StopRequested()) {
    std::unique_lock<std::mutex> lock(St().mu);
    St().cv.wait_for(lock, std::chrono::milliseconds(kSafetyWaitMs), [] { return g_stop.load(); });
  }
}

}  // namespace plat
