// The waveform engine's roll read: the roll FIFOs appended to the channels'
// screen records, which wrap at 7000 samples.
#include <algorithm>
#include <cstring>

#include "acquisition/engine/wave.h"
#include "core/board/control.h"
#include "core/board/fpga_words.h"
#include "core/state/sys_run_info.h"

namespace {
constexpr int kMinRollBytes = 33;
constexpr int kGround = 2;
}  // namespace

// Reads whole blocks of both roll FIFOs, at most one record's worth, so a
// read wraps past the record end at most once. Returns the bytes appended.
int _wave::GetRollWaveData() {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  const int waiting = Reg(fpga::kRollWaiting);
  if (waiting < kMinRollBytes) return 0;
  const int n = std::min(waiting, kRecordPoints) / kBlock * kBlock;
  _SysRunInfo* run = Run();
  for (int ch = 0; ch < 2; ++ch) {
    uint8_t* rec = screen_[ch];
    const int idx = rollIndex_;
    const int tail = kRecordPoints - idx;
    if (n <= tail) {
      Ctrl()->ReadRollWaveData(ch, rec + idx, n);
    } else {
      Ctrl()->ReadRollWaveData(ch, rollTemp_, n);
      std::memcpy(rec + idx, rollTemp_, size_t(tail));
      std::memcpy(rec, rollTemp_ + tail, size_t(n - tail));
      rollLooped_ = 1;
    }
    if (run->vertical[ch].coupling == kGround) {
      const uint8_t code = GroundCode(ch);
      for (int i = 0; i < n; ++i) rec[(idx + i) % kRecordPoints] = code;
    }
  }
  rollIndex_ = (rollIndex_ + n) % kRecordPoints;
  Reg(fpga::kRollWaiting);
  for (int b = 0; b < 2; ++b) run->horizontal[b].shownSamplesPerPoint = float(kRollEntriesPerColumn);
  readSpp_[0] = readSpp_[1] = float(kRollEntriesPerColumn);
  newRead_ = 1;
  ready_ |= 3;
  return n;
}

// The roll stopped: the entries still waiting are read, and the record is
// kept apart, oldest entry first, for the stopped views (the board's reads
// of its paused memory may write the screen records meanwhile).
void _wave::HoldRoll() {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  if (!rollHeld_) GetRollWaveData();
  for (int ch = 0; ch < 2; ++ch)
    for (int j = 0; j < kRecordPoints; ++j) rollKept_[ch][j] = uint8_t(RollEntry(ch, j));
  rollHeld_ = true;
  newRead_ = 1;
}

// Entry j of a channel's roll record, 0 the oldest; 0 when not written yet.
int _wave::RollEntry(int ch, int j) const {
  return rollHeld_ ? rollKept_[ch][j] : screen_[ch][(rollIndex_ + j) % kRecordPoints];
}

void _wave::SetRollDataIndex(int i) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  rollIndex_ = i >= 0 && i < kRecordPoints ? i : 0;
}

int _wave::SetWaveType(int type) {
  if (type != 2 && type != 3) return -1;
  std::lock_guard<std::recursive_mutex> lock(mu_);
  rollHeld_ = false;
  if (type == 3) {
    // A roll starts empty: nothing of the record of the time base before it
    // stays on screen, in the read-out or in the measurements.
    rollIndex_ = 0;
    rollLooped_ = 0;
    for (int ch = 0; ch < 2; ++ch) {
      std::memset(screen_[ch], 0, kSlotBytes);
      std::memset(trace_[ch], 0, kTraceBytes);
      std::memset(overview_[ch], 0, kTraceBytes);
      std::fill(colMean_[ch], colMean_[ch] + kColumns, -1.0f);
      std::fill(recMean_[ch], recMean_[ch] + kColumns, -1.0f);
    }
  }
  return waveType_ = type;
}
