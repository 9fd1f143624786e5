// The process's standard output through a pump, so printing never waits for
// whoever reads it (a pipe nobody reads, a slow console, a stuck collector).
// Lines go into a bounded queue that a thread of its own writes out; a line
// that finds the queue full is dropped and counted, and once there is room
// again "log: N lines dropped" takes the dropped lines' place. Standard error
// is left direct (its few lines, and the sanitizers' reports, are not lost).
#pragma once

namespace plat {

// Puts standard output behind the pump; false (output left as it was) when
// it cannot.
bool StartLogPump();

// Writes out what is queued, waiting a bounded time for the reader: called
// once the program has printed its last lines.
void FlushLogPump();

}  // namespace plat
