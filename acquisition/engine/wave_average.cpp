// Averaging of traces: a running average over the count in force, restarted
// whenever what the frames were taken with changes.
#include <algorithm>
#include <cmath>

#include "acquisition/acquire/task_acquire.h"
#include "acquisition/engine/wave.h"
#include "core/state/ids.h"
#include "core/state/sys_run_info.h"

namespace {
constexpr int kAverageMode = 3;
constexpr int kSlowScan = 5;
constexpr uint64_t kHashBasis = 14695981039346656037ull, kHashPrime = 1099511628211ull;  // FNV-1a
}  // namespace

// Frame 1 takes the inputs as they are (and writes them out); frame n
// weights the new one 1 / min(n, N). Columns without data stay empty.
int _wave::AverageInto(float* acc, const uint8_t* in, uint8_t* out, int n, int N) {
  if (!acc || !in || !out || n <= 0 || N <= 0) return -1;
  const int m = std::min(n, N);
  for (int i = 0; i < kTraceBytes; ++i) {
    const float x = in[i];
    acc[i] = n == 1 ? x : (x + float(m - 1) * acc[i]) / float(m);
    out[i] = in[i] == 0 ? 0 : uint8_t(std::clamp(std::lround(acc[i]), 1L, 254L));
  }
  return 0;
}

int _wave::AverageProcess(const uint8_t* in, uint8_t* out, int n, int N) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  return AverageInto(average_[0], in, out, n, N);
}

// In average mode each new read of a channel is one frame: the running
// average of its column means, which the trace then shows as one line (the
// extremes of the frames would keep the noise's band). The frames start
// over when the count, the channel's vertical settings, the time base or
// the trigger position change, or the acquisitions were counted afresh.
void _wave::AverageTrace(int ch, bool fresh) {
  const _SysRunInfo* run = Run();
  if (run->acqMode != kAverageMode || run->acqStatus[0] == kSlowScan || waveType_ == 3) {
    avgFrames_[ch] = 0;
    return;
  }
  // A sweep that stopped before its record was read (a single sweep) leaves
  // a kept record the frames never took: taken at another range or position
  // than theirs, it starts the average again.
  if (!fresh && KeptRecordStatus(run->acqStatus[0]) && avgFrames_[ch] > 0 && RecordKey(ch) != avgRecordKey_[ch])
    fresh = true;
  float* acc = average_[ch];
  const int index = std::clamp<int>(run->averageIndex, 0, kAverageEntries - 1);
  const VerticalBlock& v = run->vertical[ch];
  const HorizontalBlock& h = run->horizontal[Block(ch)];
  const int64_t settings[] = {index, v.vdivIndex, v.position, v.invert, v.coupling, h.realTimeBase, h.preTrigDepth};
  uint64_t key = kHashBasis;
  for (int64_t s : settings) key = (key ^ uint64_t(s)) * kHashPrime;
  if (!fresh && key != avgKey_[ch]) {
    // A kept record shown at other settings was built from its average: one
    // line, as the frames showed it. Otherwise the trace built stands.
    if (KeptRecordStatus(run->acqStatus[0]) && avgFrames_[ch] > 0 && avgRecordPoints_[ch] > 0)
      for (int x = 0; x < kColumns; ++x)
        trace_[ch][x] = trace_[ch][kColumns + x] =
            colMean_[ch][x] < 0 ? 0 : uint8_t(std::clamp(std::lround(colMean_[ch][x]), 1L, 254L));
    return;
  }
  if (fresh) {
    const int count = TaskForAcquire::Average[index];
    const uint32_t counted = runCount_;
    if (key != avgKey_[ch] || counted < avgRun_[ch]) avgFrames_[ch] = 0;
    avgKey_[ch] = key;
    avgRecordKey_[ch] = RecordKey(ch);
    avgRun_[ch] = counted;
    if (avgFrames_[ch] < count) ++avgFrames_[ch];
    const int m = avgFrames_[ch];
    for (int x = 0; x < kColumns; ++x) {
      const float in = colMean_[ch][x];
      // A column without data in this frame or the ones before starts again.
      acc[x] = m == 1 || in < 0 || acc[x] < 0 ? in : (in + float(m - 1) * acc[x]) / float(m);
    }
    AverageRecord(ch, m);
  }
  if (avgFrames_[ch] == 0) return;
  uint8_t* t = trace_[ch];
  for (int x = 0; x < kColumns; ++x) {
    colMean_[ch][x] = acc[x];
    t[x] = t[kColumns + x] = acc[x] < 0 ? 0 : uint8_t(std::clamp(std::lround(acc[x]), 1L, 254L));
  }
}

// What a record was taken with, as a kept record keeps it: the count, the
// range and position of the acquisition (not those it is shown at) and the
// inversion it was taken with.
uint64_t _wave::RecordKey(int ch) const {
  const _SysRunInfo* run = Run();
  const VerticalBlock& v = run->vertical[ch];
  const int64_t record[] = {run->averageIndex, v.vdivSelected, v.positionSelected, v.invert >> 8};
  uint64_t key = kHashBasis;
  for (int64_t s : record) key = (key ^ uint64_t(s)) * kHashPrime;
  return key;
}

// The screen read as frame m of the record's average, entry by entry; a read
// of another stretch of the record starts it again.
void _wave::AverageRecord(int ch, int m) {
  const int n = std::clamp(readPoints_[ch], 0, kRecordPoints);
  if (!(readStep_[ch] > 0) || n == 0) {
    avgRecordPoints_[ch] = 0;
    return;
  }
  const bool same = avgRecordPoints_[ch] == n && avgRecordAt_[ch] == readAt_[ch] && avgRecordStep_[ch] == readStep_[ch];
  float* acc = avgRecord_[ch];
  for (int i = 0; i < n; ++i) {
    const float in = screen_[ch][i];
    acc[i] = m == 1 || !same ? in : (in + float(m - 1) * acc[i]) / float(m);
  }
  avgRecordPoints_[ch] = n;
  avgRecordAt_[ch] = readAt_[ch];
  avgRecordStep_[ch] = readStep_[ch];
}

// A kept record in average mode is shown from its average, not from the one
// acquisition the board kept: each entry of the screen read takes the
// average at its record address (linear between the averaged entries);
// entries outside the averaged stretch keep the samples read.
void _wave::PutKeptAverage(int ch) {
  const _SysRunInfo* run = Run();
  if (ch < 0 || ch > 1 || run->acqMode != kAverageMode || !KeptRecordStatus(run->acqStatus[0]) || waveType_ == 3 ||
      avgFrames_[ch] == 0 || avgRecordPoints_[ch] < 2 || !(readStep_[ch] > 0) || RecordKey(ch) != avgRecordKey_[ch])
    return;
  const float* acc = avgRecord_[ch];
  const int last = avgRecordPoints_[ch] - 1;
  const int n = std::clamp(readPoints_[ch], 0, kRecordPoints);
  for (int i = 0; i < n; ++i) {
    const double u = (readAt_[ch] + i * readStep_[ch] - avgRecordAt_[ch]) / avgRecordStep_[ch];
    if (!(u >= 0 && u <= last)) continue;
    const int j = std::min(int(u), last - 1);
    const double v = acc[j] + (u - j) * (acc[j + 1] - acc[j]);
    screen_[ch][i] = uint8_t(std::clamp(std::lround(v), 0L, 255L));
  }
}
