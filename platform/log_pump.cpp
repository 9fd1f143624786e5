#include "platform/log_pump.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace plat {
namespace {
constexpr size_t kQueueBytes = 256 * 1024;  // output held for a reader that lags
constexpr size_t kChunkBytes = 64 * 1024;   // read from the pipe, or written out, at once
constexpr int kPipeBytes = 1024 * 1024;     // the pipe between the program and the pump
constexpr auto kFlushWait = std::chrono::seconds(2);

class LogPump {
 public:
  LogPump(int in, int out) : in_(in), out_(out) {}

  void Start() {
    std::thread([this] { ReadLoop(); }).detach();
    std::thread([this] { WriteLoop(); }).detach();
  }

  // Waits until everything printed so far was written out, or kFlushWait.
  void Flush() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_until(lock, std::chrono::steady_clock::now() + kFlushWait, [this] {
      int unread = 0;
      if (reading_ || ioctl(in_, FIONREAD, &unread) != 0 || unread > 0) return false;
      if (!partial_.empty()) Take(std::move(partial_));
      partial_.clear();
      return lines_.empty() && !writing_;
    });
  }

 private:
  // Queues a line, or drops and counts it when the queue is full; the first
  // line queued after a drop is preceded by the count. Under mu_.
  void Take(std::string line) {
    if (bytes_ + line.size() > kQueueBytes) {
      ++dropped_;
      return;
    }
    if (dropped_) {
      std::string note = "log: " + std::to_string(dropped_) + " lines dropped\n";
      bytes_ += note.size();
      lines_.push_back(std::move(note));
      dropped_ = 0;
    }
    bytes_ += line.size();
    lines_.push_back(std::move(line));
    cv_.notify_all();
  }

  void ReadLoop() {
    std::vector<char> buf(kChunkBytes);
    for (;;) {
      pollfd p = {in_, POLLIN, 0};
      if (poll(&p, 1, -1) < 0 && errno != EINTR) return;
      {
        std::lock_guard<std::mutex> lock(mu_);
        reading_ = true;
      }
      const ssize_t n = read(in_, buf.data(), buf.size());
      const int error = n < 0 ? errno : 0;
      std::lock_guard<std::mutex> lock(mu_);
      reading_ = false;
      if (n == 0 || (n < 0 && error != EAGAIN && error != EINTR))
        return;  // every writer gone, or broken
      size_t begin = 0;
      for (size_t i = 0; n > 0 && i < size_t(n); ++i) {
        if (buf[i] != '\n') continue;
        partial_.append(buf.data() + begin, i + 1 - begin);
        Take(std::move(partial_));
        partial_.clear();
        begin = i + 1;
      }
      if (n > 0) partial_.append(buf.data() + begin, size_t(n) - begin);
      if (partial_.size() >= kChunkBytes) {  // a line without end is cut
        Take(std::move(partial_));
        partial_.clear();
      }
      cv_.notify_all();
    }
  }

  // Writes `text` out whole, however long the reader takes; what cannot be
  // written (the reader gone) is lost.
  void WriteOut(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = write(out_, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      done += size_t(n);
    }
  }

  void WriteLoop() {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      cv_.wait(lock, [this] { return !lines_.empty(); });
      std::string chunk;
      while (!lines_.empty() && chunk.size() < kChunkBytes) {
        chunk += lines_.front();
        bytes_ -= lines_.front().size();
        lines_.pop_front();
      }
      writing_ = true;
      lock.unlock();
      WriteOut(chunk);
      lock.lock();
      writing_ = false;
      cv_.notify_all();
    }
  }

  const int in_, out_;
  std::mutex mu_;
  std::condition_variable cv_;  // lines queued, read or written
  std::deque<std::string> lines_;
  size_t bytes_ = 0;  // of lines_
  size_t dropped_ = 0;
  bool reading_ = false, writing_ = false;
  std::string partial_;  // a line begun, its end not read yet
};

// Lives until the process ends: its threads are never joined.
LogPump* g_pump = nullptr;
}  // namespace

bool StartLogPump() {
  if (g_pump) return true;
  const int out = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (out < 0) return false;
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) {
    close(out);
    return false;
  }
  (void)fcntl(p[1], F_SETPIPE_SZ, kPipeBytes);  // a larger pipe when allowed
  std::fflush(stdout);
  if (dup2(p[1], STDOUT_FILENO) < 0) {
    for (int fd : {out, p[0], p[1]}) close(fd);
    return false;
  }
  close(p[1]);
  (void)fcntl(p[0], F_SETFL, O_NONBLOCK);
  g_pump = new LogPump(p[0], out);
  g_pump->Start();
  return true;
}

void FlushLogPump() {
  std::fflush(stdout);
  if (g_pump) g_pump->Flush();
}

}  // namespace plat
