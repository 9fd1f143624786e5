// The SCPI thread and its worker: the thread takes every message of the SCPI
// queue, the worker runs the matched handlers, so a slow handler never holds
// up reception. The worker is a pool of threads: the calls of one link run
// one at a time in the order it sent them, and while one sleeps out a settle
// time (with the settings lock let go) or waits for its link's keys, the
// other links' calls run. At most three calls that may run wait for a
// thread; a fourth waits for room (the queue behind it fills up in turn, and
// so on up to the transports).
#pragma once
#include <cstddef>
#include <functional>

constexpr size_t kScpiFuncQueueLimit = 3;
// Calls waiting behind a call of their own link (or for their link's keys)
// do not count against the limit up to this many in all: a link's message
// of thousands of setters, each settling the board, never holds the SCPI
// thread from the other links.
constexpr size_t kScpiFuncQueueHeldLimit = 4096;

// Queues one call for the worker, waiting while three that may run wait already; false
// only when a stop ended the wait (the call is then dropped with what it owns).
// The call belongs to the link of the message received last; with
// `afterKeys` it runs once the remote keys that link queued before it are
// routed by the main loop (a command that only queues a key more needs not:
// the ring keeps their order), and the other links' calls run meanwhile.
// A call that `changes` settings waits while a SettingsProcedure runs.
bool PushScpiFunc(std::function<void()>&& call, bool afterKeys = true, bool changes = false);

// True while the worker is held, or, for the link that asks (the call's on
// a worker thread, the *OPC? line's on the SCPI thread), calls of that link
// wait or run (on a worker, not the one it runs: the calls its link queued
// before have all run), a job of that link waits or runs, or a remote key of
// that link waits for the main loop or is being routed. A caller of no link
// (link 0) counts every link's.
bool ScpiWorkerBusy();

// Runs `job` on the job thread, after the jobs given before it, while the
// worker goes on with the next commands: the long tail of a command that
// needs no setting and holds only what it reads (writing out a deep record
// taken before). Its link counts as busy (*OPC? answers 0) until it has
// run. Waits while a job already waits; false only when a stop ended that
// wait (the job is then dropped).
bool RunScpiJob(std::function<void()>&& job);

// A worker thread's body: runs queued calls until a stop is requested.
// A call that throws is logged and the worker goes on.
void RunScpiFuncThread();

// While held, the worker runs no call: they wait in the queue (and the
// transports behind it) until released. Start-up holds the worker until its
// own settings are in force, so a command accepted meanwhile is kept.
void HoldScpiWorker(bool hold);

// Starts the job thread and the worker's first thread (more start as calls
// of other links find none free); 0 or an error number. The SCPI thread calls it.
int StartScpiFuncThread();

// ScpiThread (remote/scpi/scpi.h) is the thread body that main starts.
