// A stop request ends every kind of wait a thread sleeps in (a condition
// variable made known with StopNotice, a poll or select on StopFd, a message
// queue's receive without limit) at once, not at its time-out.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/select.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ipc.h"
#include "platform/thread.h"
#include "tests/bench/wait.h"

namespace {
// Far past the limit a prompt end is waited for: a wait the stop request does
// not end runs this long.
constexpr auto kLongWait = 4 * kWaitLimit;
constexpr int kQueueKey = 0x54480001;

bool StopFdReadable() {
  pollfd p{plat::StopFd(), POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

// A thread running `wait`, and whether it has returned.
class Waiter {
 public:
  explicit Waiter(std::function<void()> wait)
      : thread_([this, wait = std::move(wait)] {
          wait();
          ended_ = true;
        }) {}
  ~Waiter() { thread_.join(); }
  bool EndsSoon() const {
    return WaitUntil([this] { return ended_.load(); });
  }

 private:
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

// A condition variable wait with a predicate of its own and a long time-out.
struct NoticedWait {
  std::mutex mu;
  std::condition_variable cv;
  plat::StopNotice notice{mu, cv};
  bool waiting = false;
  void Wait() {
    std::unique_lock<std::mutex> lock(mu);
    waiting = true;
    cv.wait_for(lock, kLongWait, [] { return plat::StopRequested(); });
  }
  bool Waiting() {
    std::lock_guard<std::mutex> lock(mu);
    return waiting;  // set under `mu`, which the wait lets go: the thread waits
  }
};

void SelectOnStopFd() {
  fd_set read;
  FD_ZERO(&read);
  FD_SET(plat::StopFd(), &read);
  timeval tv = {std::chrono::duration_cast<std::chrono::seconds>(kLongWait).count(), 0};
  select(plat::StopFd() + 1, &read, nullptr, nullptr, &tv);
}

class ThreadStop : public testing::Test {
 protected:
  void SetUp() override { plat::ResetStop(); }
  void TearDown() override { plat::ResetStop(); }
};

TEST_F(ThreadStop, EndsEveryKindOfWaitAtOnce) {
  ASSERT_GE(plat::StopFd(), 0);
  ASSERT_LT(plat::StopFd(), FD_SETSIZE);
  const int queue = plat::MsgGet(kQueueKey);
  ASSERT_GE(queue, 0);
  NoticedWait noticed;
  std::atomic<long> received{0};
  char text[8];
  std::vector<std::unique_ptr<Waiter>> waiters;
  waiters.push_back(std::make_unique<Waiter>([&] { noticed.Wait(); }));
  waiters.push_back(std::make_unique<Waiter>(SelectOnStopFd));
  waiters.push_back(
      std::make_unique<Waiter>([&] { received = plat::MsgRecv(queue, 0, text, sizeof text, -1); }));
  EXPECT_TRUE(WaitUntil([&] { return noticed.Waiting(); }));
  plat::RequestStop();
  for (size_t i = 0; i < waiters.size(); ++i) EXPECT_TRUE(waiters[i]->EndsSoon()) << "waiter " << i;
  EXPECT_EQ(-1, received.load());
  // A receive the stop left waiting ends with a message: the test fails rather than hangs.
  if (received.load() == 0) plat::MsgSend(queue, 1, "x", 1);
}

// A stop requested while the thread is on its way into the wait (before it
// looks, or between its look and its wait) still ends it.
TEST_F(ThreadStop, AStopAsTheWaitBeginsIsNotLost) {
  constexpr int kRounds = 100;
  for (int i = 0; i < kRounds; ++i) {
    NoticedWait noticed;
    {
      Waiter waiter([&] { noticed.Wait(); });
      plat::RequestStop();
      ASSERT_TRUE(waiter.EndsSoon()) << "round " << i;
    }
    plat::ResetStop();
  }
}

// A thread that starts another as it ends (as the SCPI thread starts its
// worker and job threads) leaves none behind: JoinAllThreads returns only
// when the late one has ended too, so nothing runs on past ResetStop.
std::atomic<bool> g_lateEnded{false};

void* LateBody(void*) {
  while (!plat::StopRequested()) plat::SleepOrStop(1000000);
  g_lateEnded = true;
  return nullptr;
}

void* StarterBody(void*) {
  while (!plat::StopRequested()) plat::SleepOrStop(1000000);
  plat::StartThread("late", LateBody, nullptr);  // started after the stop was asked for
  return nullptr;
}

TEST_F(ThreadStop, JoinAllThreadsJoinsThreadsStartedWhileJoining) {
  for (int round = 0; round < 20; ++round) {
    g_lateEnded = false;
    ASSERT_EQ(0, plat::StartThread("starter", StarterBody, nullptr));
    plat::RequestStop();
    plat::JoinAllThreads();
    EXPECT_TRUE(g_lateEnded.load()) << "round " << round;
    plat::ResetStop();
  }
}

// The descriptor reads ready from a stop request to ResetStop, however many
// requests came.
TEST_F(ThreadStop, ResetStopRearmsTheDescriptor) {
  EXPECT_FALSE(StopFdReadable());
  plat::RequestStop();
  EXPECT_TRUE(StopFdReadable());
  EXPECT_TRUE(StopFdReadable()) << "looking does not take it";
  plat::RequestStop();
  plat::ResetStop();
  EXPECT_FALSE(StopFdReadable());
  plat::RequestStop();
  EXPECT_TRUE(StopFdReadable());
  plat::ResetStop();
  EXPECT_FALSE(StopFdReadable());
}
}  // namespace
