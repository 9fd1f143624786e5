// RUN/STOP of the system module: stopping pauses the FPGA's acquisitions once
// its drawing is idle; starting re-applies the time base and channels and
// restarts sampling. Single sweeps announce their start and stop; a setup
// recalled stopped runs until its first record, then stops.
#include <atomic>
#include <cstdio>

#include "acquisition/engine/wave.h"
#include "acquisition/models/trig_system.h"
#include "acquisition/models/x_system.h"
#include "acquisition/models/y_system.h"
#include "acquisition/system_module/task_system.h"
#include "acquisition/system_module/task_system_internal.h"
#include "acquisition/tables/timebase_tables.h"
#include "core/board/control.h"
#include "core/board/fpga_words.h"
#include "core/menu/draw_hooks.h"
#include "core/messages/settings_lock.h"
#include "core/state/sys_run_info.h"
#include "platform/clock.h"

using namespace sysmod;

namespace {
constexpr int kDrawIdle = 5, kDrawPolls = 31, kDrawPollMs = 10;
constexpr int kSingleShowMs = 200, kScanStopMs = 500;
constexpr int kAcqBlockStarting = 1;

control& Board() { return *Sys().board; }
_SysRunInfo* Info() { return Run().GetSysRunInfoBaseAddr(); }
bool Single() { return Run().GetTriggerMode() == kTrigModeSingle; }

// In single mode the new status is shown at once.
void ShowSingleStatus() {
  if (!Single()) return;
  Draw().showAcqStatus();
  SettingsWaitMs(kSingleShowMs);
}

// A start in progress: from its first status change until sampling is
// restarted the board still holds the acquisition from before the stop.
std::atomic<int> g_starting{0};
struct StartUnderway {
  StartUnderway() { ++g_starting; }
  ~StartUnderway() { --g_starting; }
  StartUnderway(const StartUnderway&) = delete;
  StartUnderway& operator=(const StartUnderway&) = delete;
};

// The waits of a start or a stop let the settings lock go: a command that
// runs meanwhile (a remote RUN or STOP) may have turned it round, and what
// it did then stands.
bool StillStopping() { return Status0() == kAcqStopped; }

void WaitDrawingIdle() {
  int n = 0;
  for (; n < kDrawPolls; ++n) {
    const int reg = Board().ReadAnyReg(fpga::kDrawStatus);
    if (reg >= 0 && (reg >> 8 & 15) == kDrawIdle) return;
    SettingsWaitMs(kDrawPollMs);
  }
  std::printf(" DXP_STATUS[0x334]  DrawWaitNum = %d \n", n);
}

void Start() {
  const StartUnderway underway;
  SetBothStatus(kAcqRunning);
  ShowSingleStatus();
  if (Status0() == kAcqStopped) return;  // stopped again meanwhile
  Board().LedCtrl(Info());
  const bool ind = Run().IsIndependTimeBase();
  const int savedSource = Sys().trigger->GetTriggerSource();
  for (int b = 0; b < (ind ? 2 : 1); ++b) {
    Run().SetAcquireStatus(b, kAcqBlockStarting);
    Sys().timeBase->AdjTimeBase(b, 0);
    if (ind) {
      Sys().trigger->SetTriggerSource(b);
      Sys().trigger->AdjTriggerPosition(0);
    }
  }
  Sys().trigger->SetTriggerSource(savedSource);
  const int active = Run().GetActivCh();
  const int mask = Run().GetChStatus();
  for (int ch = 0; ch < 2; ++ch) Sys().vertical->SetChOnOff(ch, mask >> ch & 1);
  Run().SetActivCh(active);
  Sys().vertical->AllChannelCtrlRefresh();
  if (Status0() == kAcqStopped) return;  // stopped again while the time base settled
  Board().SysSample();
  if (Single()) {
    // The screen waits empty for the sweep's record, and so do the read-out
    // and the measurements.
    Draw().clearDisplayWave();
    Sys().wave->ClearChannelTraces();
    Message(kMsgSingleStart);
  }
  Sys().wave->ClearRealRunWaveCnt();
  Run().ClearInterruptFlag();
  Board().LedCtrl(Info());
}

// A stopped roll keeps the roll record (with the samples still waiting), and
// the screen draws its traces, which the waveform engine renders again for a
// stopped time base, position or V/div as it does any kept record. A roll
// has no trigger: the kept record's time 0 is the screen centre, where its
// offset of 0 puts it, so the moves from there count from the centre.
void StopRoll() {
  Sys().wave->HoldRoll();
  Draw().clearPicture();
  Run().SetWaveType(kWaveTraces);
  Sys().timeBase->SetPreTrigDepth(0, x_system::kRecordCentre);
  Sys().timeBase->SetRealPreTrigDepth(0, x_system::kRecordCentre);
  Sys().timeBase->XParaSyncRefresh(0);
  Sys().timeBase->AdjTimeBase(0, 0);
}
}  // namespace

bool SweepStarting() { return g_starting.load() > 0; }

namespace {
constexpr int64_t kNone = -1;
// When the stop on the next record was asked, kNone while none is due.
std::atomic<int64_t> g_stopAskedUs{kNone};
// With no record this long after the stop was asked, past two screens' time,
// the trigger is forced: a trigger that cannot fire leaves no record.
constexpr int64_t kForceAfterUs = 1000000;
constexpr int64_t kPsPerUs = 1000000;
}  // namespace

void StopOnNextRecord() { g_stopAskedUs = plat::MonoUs(); }
void DropRecordStop() { g_stopAskedUs = kNone; }
bool TakeRecordStop() { return g_stopAskedUs.exchange(kNone) != kNone && Status0() != kAcqStopped; }

void ForceOverdueRecord() {
  const int64_t asked = g_stopAskedUs.load();
  if (asked == kNone || Status0() == kAcqStopped) return;
  const int64_t screenUs = TimeBasePsPerPoint(x_system::SafeIndex(Run().GetRealTimeBase(0))) *
                           x_system::kScreenPoints / kPsPerUs;
  const int64_t now = plat::MonoUs();
  if (now - asked < kForceAfterUs + 2 * screenUs) return;
  int64_t expected = asked;  // forced again after as long, unless the stop was taken meanwhile
  g_stopAskedUs.compare_exchange_strong(expected, now);
  Sys().trigger->ForceTrigger();
}

int RunStop() {
  DropRecordStop();
  const int st = Status0();
  if (st == kAcqStopped) {
    Start();
    return 0;
  }
  if (st == kAcqSlowScan) {
    Board().SendRealControl(fpga::kPause, 1);
    SetBothStatus(kAcqStopped);
    ShowSingleStatus();
    if (!StillStopping()) return 0;
    Board().LedCtrl(Info());
    SetStatus0(kAcqStopped);
    Board().SendRealControl(fpga::kPause, 1);
    SettingsWaitMs(kScanStopMs);
    if (!StillStopping()) return 0;
  } else {
    SetBothStatus(kAcqStopped);
    ShowSingleStatus();
    if (!StillStopping()) return 0;
    Board().LedCtrl(Info());
    SetStatus0(kAcqStopped);
    WaitDrawingIdle();
    if (!StillStopping()) return 0;
    Board().SendRealControl(fpga::kPause, 1);
  }
  Board().BeeOff();
  if (Single()) {
    Message(kMsgSingleStop);
    // A sweep stopped before its record keeps the one before it, which the
    // screen draws again: the traces (read-out, measurements) are made again
    // from it too, as the sweep's start cleared them, and the board draws it
    // at the offsets and gains of a kept record (a position moved while the
    // sweep waited shifts it, as it does any stopped record).
    if (Sys().wave->GetRealRunWaveCnt() == 0) {
      Sys().wave->SetWaveProcessFlag();
      Sys().vertical->SyncChannelConfig();
    }
  }
  if (Run().GetWaveType() == kWaveRoll) StopRoll();
  return 0;
}

// Forces running: both statuses 0, time base 0 re-applied and sampling restarted.
int RunStopTest() {
  DropRecordStop();
  SetBothStatus(kAcqRunning);
  ShowSingleStatus();
  SetStatus0(kAcqRunning);
  Sys().timeBase->AdjTimeBase(0, 0);
  Board().SysSample();
  Board().LedCtrl(Info());
  return 0;
}
