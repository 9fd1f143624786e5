// The SCPI thread, the worker queue and the worker.
#include "remote/scpi/scpi_thread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "core/input/rs232.h"
#include "core/messages/remote_errors.h"
#include "core/messages/settings_lock.h"
#include "core/state/sys_run_info.h"
#include "platform/devices/panel.h"
#include "platform/shell.h"
#include "platform/thread.h"
#include "remote/scpi/scpi.h"
#include "remote/scpi/scpi_sys_calls.h"
#include "remote/usbtmc/usbtmc.h"

namespace {
constexpr auto kSafetyWait = std::chrono::milliseconds(plat::kSafetyWaitMs);

// Calls run by a pool of threads: the worker's commands, or the long tails
// of commands beside them. The calls of one link run one at a time, in the
// order the link sent them; a call of one link runs beside or before those
// of another (while one sleeps out a settle time, or waits for its own
// link's remote keys to be routed). The settings lock orders their changes.
struct WorkQueue {
  WorkQueue(int maxThreads, bool perLink) : maxThreads(maxThreads), perLink(perLink) {}
  std::mutex mutex;
  std::condition_variable cond;  // a call came, a link's call ended, or a key was routed
  std::condition_variable room;  // a call was taken
  struct Call {
    std::function<void()> fn;
    bool afterKeys;  // waits for the remote keys its link queued before it to be routed
    RemoteLink link;
    bool changes;  // changes settings: waits while a SettingsProcedure runs
  };
  std::deque<Call> calls;
  std::vector<RemoteLink> running;  // the links whose call runs now, one entry a call
  std::atomic<bool> held{false};    // the calls wait (set under `mutex`)
  const int maxThreads;
  const bool perLink;  // Full counts only the calls that may run now
  int threads = 0;  // started, under `mutex`
  int idle = 0;     // waiting for a call, under `mutex`
  // A stop request wakes both waits.
  plat::StopNotice callStop{mutex, cond}, roomStop{mutex, room};

  static bool Waits(const Call& c) {
    return (c.afterKeys && KeyBoard.ScpiKeysPendingFor(c.link)) || (c.changes && SettingsProcedureRuns());
  }
  bool Running(RemoteLink link) const {
    return std::find(running.begin(), running.end(), link) != running.end();
  }

  // The calls that may run now (the first of their link, none of its calls
  // running, no key of its link to wait for) count against `limit`; those
  // behind a call of their own link do not (a link whose command sleeps
  // does not take the room of the others), up to kScpiFuncQueueHeldLimit
  // in all.
  bool Full(size_t limit) const {
    if (calls.size() >= kScpiFuncQueueHeldLimit) return true;
    if (!perLink) return calls.size() >= limit;
    size_t ready = 0;
    std::vector<RemoteLink> passed;
    for (const Call& c : calls) {
      if (std::find(passed.begin(), passed.end(), c.link) != passed.end()) continue;
      passed.push_back(c.link);
      ready += Running(c.link) || Waits(c) ? 0 : 1;
    }
    return ready >= limit;
  }

  // Queues `call` once there is room; false when the process stops first.
  // `*more` (when given) is set when no thread waits for a call and another
  // may be started.
  bool Push(std::function<void()>&& call, size_t limit, bool afterKeys = false,
            RemoteLink link = kNoRemoteLink, bool* more = nullptr, bool changes = false) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      while (Full(limit)) {
        if (plat::StopRequested()) return false;
        room.wait_for(lock, kSafetyWait);
      }
      calls.push_back(Call{std::move(call), afterKeys, link, changes});
      if (more && idle == 0 && threads < maxThreads && !Running(link)) {
        ++threads;
        *more = true;
      }
    }
    cond.notify_all();
    return true;
  }

  // The first call that may run: none of its link's calls is before it or
  // running, nor (when it waits for keys) a key of its link queued;
  // calls.size() when none may.
  size_t NextReady() const {
    std::vector<RemoteLink> passed;
    for (size_t i = 0; i < calls.size(); ++i) {
      const Call& c = calls[i];
      if (std::find(passed.begin(), passed.end(), c.link) != passed.end()) continue;
      if (!Running(c.link) && !Waits(c)) return i;
      passed.push_back(c.link);
    }
    return calls.size();
  }

  // The next call, counted as running for its link until Done(link), or
  // false after a wait (for a call, a routed key or a stop) with none to run.
  bool Take(std::function<void()>* call, RemoteLink* link, bool* changes = nullptr) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      const size_t i = held ? calls.size() : NextReady();
      if (i == calls.size()) {
        ++idle;
        if (!plat::StopRequested()) cond.wait_for(lock, kSafetyWait);
        --idle;
        return false;
      }
      *call = std::move(calls[i].fn);
      *link = calls[i].link;
      if (changes) *changes = calls[i].changes;
      running.push_back(*link);
      calls.erase(calls.begin() + std::ptrdiff_t(i));
    }
    room.notify_all();
    return true;
  }
  // The call of `link` taken last has ended: the link's next may run.
  void Done(RemoteLink link) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      running.erase(std::find(running.begin(), running.end(), link));
    }
    cond.notify_all();
    room.notify_all();
  }
  // Calls of `link` wait or run (`all`: of any link); on a thread running
  // one of them, the one it runs does not count.
  bool BusyFor(RemoteLink link, bool all, bool ownRunning) {
    std::lock_guard<std::mutex> lock(mutex);
    const size_t own = ownRunning ? 1 : 0;
    if (all) return calls.size() + running.size() > own;
    size_t n = size_t(std::count(running.begin(), running.end(), link));
    for (const Call& c : calls) n += c.link == link ? 1 : 0;
    return n > own;
  }
  // The remote keys changed: a call may run now, and calls that wait for
  // keys make room for others.
  void Wake() {
    { std::lock_guard<std::mutex> lock(mutex); }
    cond.notify_all();
    room.notify_all();
  }
  // Stopped: calls left behind are dropped, so a restart begins idle.
  void Drop() {
    std::lock_guard<std::mutex> lock(mutex);
    calls.clear();
    room.notify_all();
  }
  // A thread of the pool ends.
  void Ended() {
    std::lock_guard<std::mutex> lock(mutex);
    --threads;
  }
};
constexpr size_t kJobsWaitingLimit = 1;
// The worker's threads: a link's call that sleeps or waits holds one; a
// call of another link finds another (started as needed, up to this many).
constexpr int kScpiWorkersMax = 16;
// How often a change taken as a SettingsProcedure began looks for its end.
constexpr int kProcedureLookMs = 20;

// Set on a worker thread: the calls its link sent before the one it runs
// are all done.
thread_local bool t_onWorker = false;
// The link whose call runs on this thread, or whose *OPC? the SCPI thread answers.
thread_local RemoteLink t_callLink = kNoRemoteLink;

struct CallLinkScope {
  explicit CallLinkScope(RemoteLink link) : was(t_callLink) { t_callLink = link; }
  ~CallLinkScope() { t_callLink = was; }
  RemoteLink was;
};

// Runs `body`; an exception it throws is logged with `what` and ends there.
template <typename F>
void Guarded(const char* what, F&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    std::printf("%s failed: %s\n", what, e.what());
  } catch (...) {
    std::printf("%s failed: unknown exception\n", what);
  }
}

// Built on first use and never destroyed, so a worker still ending at process
// exit finds it intact.
WorkQueue& Queue() {
  static WorkQueue* q = new WorkQueue(kScpiWorkersMax, true);
  return *q;
}

// One thread: a job holds a record copy, so they run one at a time.
WorkQueue& Jobs() {
  static WorkQueue* q = new WorkQueue(1, false);
  return *q;
}

void* WorkerBody(void*) {
  RunScpiFuncThread();
  Queue().Ended();
  return nullptr;
}

// Starts one more worker thread (counted already by Push).
void StartWorker() {
  if (int rc = plat::StartThread("ScpiFuncThread", WorkerBody, nullptr)) {
    std::printf("ScpiFuncThread create error,retValue=%d\n", rc);
    Queue().Ended();
  }
}

void* JobsBody(void*) {
  WorkQueue& q = Jobs();
  while (!plat::StopRequested()) {
    std::function<void()> job;
    RemoteLink link = kNoRemoteLink;
    if (!q.Take(&job, &link)) continue;
    {
      CallLinkScope of(link);
      RemoteCommandScope
          remote;  // a job is the tail of a remote command: its refusals are the user's errors
      Guarded("SCPI job", job);
    }
    job = nullptr;
    q.Done(link);
    if (SysRunStatus.IsDrawRefresh()) plat::NotifyIdle();
  }
  q.Drop();
  return nullptr;
}

// The board's queue keys are made from these folders.
void MakeQueueDirs() {
  std::error_code ec;
  if (!std::filesystem::is_directory("Data/Web", ec)) plat::ShellSystem("mkdir -p Data/Web");
  if (!std::filesystem::is_directory("Data/Scpi", ec)) plat::ShellSystem("mkdir -p Data/Scpi");
}

bool Is(const char* text, const char* literal) { return std::strcmp(text, literal) == 0; }

// `text` is `line` with an LF or CR LF line end.
bool IsLine(const char* text, const char* line) {
  if (*text == ':') ++text;  // a header from the root
  const size_t n = std::strlen(line);
  return std::strncmp(text, line, n) == 0 && (Is(text + n, "\n") || Is(text + n, "\r\n"));
}

void HandleMessage(const char* text) {
  if (Is(text, "*OPC?\n") || Is(text, "*OPC?\r\n")) {
    // Answered here, so it answers even while the worker is busy, for its own link.
    CallLinkScope of(Scpi.RecvLink());
    ScpiAnswerScope scope(Scpi.RecvTicket(), false);
    scpi_para para{};
    if (const ScpiSysCalls* calls = GetScpiSysCalls()) calls->opcAsk(&para, nullptr);
    return;
  }
  if (IsLine(text, "SYSTem:SETup") || IsLine(text, "CONFIG")) {
    // The next message is the setup block.
    if (Scpi.RecvScpiBinary() == 0) Scpi.DoSystemSetupCmd();
    return;
  }
  Scpi.RunMessage();
}
}  // namespace

bool PushScpiFunc(std::function<void()>&& call, bool afterKeys, bool changes) {
  bool more = false;
  const bool pushed =
      Queue().Push(std::move(call), kScpiFuncQueueLimit, afterKeys, Scpi.RecvLink(), &more, changes);
  if (more) StartWorker();
  return pushed;
}

// Held, start-up's settings are not in force yet: busy, calls queued or not.
// A link's own calls, jobs and keys count; for link 0 (no link named) every
// link's do.
bool ScpiWorkerBusy() {
  const RemoteLink link = t_callLink;
  const bool all = link == kNoRemoteLink;
  return Queue().held.load() || Jobs().BusyFor(link, all, false) || Queue().BusyFor(link, all, t_onWorker) ||
         (all ? KeyBoard.ScpiKeysPending() : KeyBoard.ScpiKeysPendingFor(link));
}

bool RunScpiJob(std::function<void()>&& job) {
  return Jobs().Push(std::move(job), kJobsWaitingLimit, false, t_callLink);
}

void RunScpiFuncThread() {
  WorkQueue& q = Queue();
  t_onWorker = true;
  KeyBoard.SetScpiKeyRoutedWaker([] { Queue().Wake(); });
  SetSettingsProcedureEndWaker([] { Queue().Wake(); });
  while (!plat::StopRequested()) {
    std::function<void()> call;
    RemoteLink link = kNoRemoteLink;
    bool changes = false;
    // A key an earlier command of the same link queued (a reset, an
    // auto-set) is done first: a link's commands take effect in the order
    // sent. Waited for without the settings lock, which the main loop needs
    // to route it; meanwhile the other links' commands run.
    if (!q.Take(&call, &link, &changes)) continue;
    Scpi.HoldAnswers();
    bool redraw = false;
    if (call) {
      CallLinkScope asking(link);
      SettingsLock settings;      // never among a main-loop pass's changes
      // A procedure that began since it was taken: a change waits for its end.
      while (changes && SettingsProcedureRuns()) SettingsWaitMs(kProcedureLookMs);
      RemoteCommandScope remote;  // a refusal it meets is the remote user's error
      RemoteLinkScope of(link);   // a key it queues is its link's
      Guarded("SCPI handler", call);
      redraw = SysRunStatus.IsDrawRefresh();
    }
    call = nullptr;  // what the call owns goes before it counts as done
    q.Done(link);
    // A change to be drawn wakes the idle main loop rather than waiting for its next look round.
    if (redraw) plat::NotifyIdle();
    // Only now may its requester have the answer: what it sends next finds
    // this call done.
    Scpi.DeliverHeldAnswers();
  }
  q.Drop();
}

void HoldScpiWorker(bool hold) {
  WorkQueue& q = Queue();
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    q.held = hold;
  }
  q.cond.notify_all();
}

int StartScpiFuncThread() {
  if (int rc = plat::StartThread("ScpiJobThread", JobsBody, nullptr)) return rc;
  {
    WorkQueue& q = Queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    ++q.threads;
  }
  const int rc = plat::StartThread("ScpiFuncThread", WorkerBody, nullptr);
  if (rc) Queue().Ended();
  return rc;
}

void* ScpiThread(void*) {
  MakeQueueDirs();
  UsbTmcInit();
  if (int rc = StartScpiFuncThread()) std::printf("ScpiFuncThread create error,retValue=%d\n", rc);

  std::vector<char> text(kScpiMsgTextSize);
  while (!plat::StopRequested()) {
    if (Scpi.RecvScpiMsg(text.data()) < 0) {
      if (!plat::StopRequested()) std::printf("RecvScpiMsg Error !\n");
      continue;
    }
    Guarded("SCPI message", [&] { HandleMessage(text.data()); });
  }
  return nullptr;
}
