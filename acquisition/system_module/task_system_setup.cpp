// The system module's block of a setup file: "TASK-SYSTEM", CR LF, the whole
// run-state image, CR LF. A loaded image is outside input: it is taken only
// when it lies whole inside the block and passes the image check; its
// derived values are recomputed from its indices as it is re-applied.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "acquisition/system_module/run_image_check.h"
#include "acquisition/system_module/task_system.h"
#include "acquisition/system_module/task_system_internal.h"
#include "acquisition/tables/timebase_tables.h"
#include "acquisition/models/trig_system.h"
#include "acquisition/tables/voltage_tables.h"
#include "acquisition/models/x_system.h"
#include "acquisition/models/y_system.h"
#include "core/messages/settings_lock.h"
#include "core/state/setup_block.h"
#include "core/state/sys_run_info.h"

using namespace sysmod;

namespace {
constexpr char kLabel[] = "TASK-SYSTEM";
constexpr int kLoadWaitMs = 2000;
constexpr uint64_t kFuncPassFailRunning = 0x800;

template <size_t N>
void Terminate(char (&text)[N]) {
  text[N - 1] = 0;
}

// What of a loaded image is not a setting: the live hardware-presence flags,
// the pass/fail test's state and the language list read at start-up stay as
// they are, an acquisition state the instrument does not hold becomes
// running, and every text ends inside its field.
void KeepLive(_SysRunInfo& r, const _SysRunInfo& live) {
  r.usbDisk = live.usbDisk;
  // The pass/fail test is the utility module's: its block puts it back
  // through its own path, once every block is in.
  r.funcBits = (r.funcBits & ~kFuncPassFailRunning) | (live.funcBits & kFuncPassFailRunning);
  r.passFail = live.passFail;
  r.lanCable = live.lanCable;
  std::memcpy(r.languageName, live.languageName, sizeof r.languageName);
  std::memcpy(r.languageType, live.languageType, sizeof r.languageType);
  for (uint16_t& s : r.acqStatus)
    if (s > kAcqKnobFollowUp) s = kAcqRunning;
  Terminate(r.mathVoltage);
  Terminate(r.mathExpression);
  for (auto& t : r.cymometerText) Terminate(t);
  Terminate(r.fft.label1);
  Terminate(r.fft.label2);
  Terminate(r.fft.startText);
  Terminate(r.fft.centreText);
  Terminate(r.fft.endText);
  for (auto& t : r.fft.scaleText) Terminate(t);
  Terminate(r.fft.unitLabel);
  for (VerticalBlock& v : r.vertical) Terminate(v.label);
}

// The module is visited twice in the setup order, so a setup holds its
// block twice; a load applies the first at both visits (a file with one
// block loads alike).
bool SaveBlock(SetupFileRecord* rec) {
  // The second visit writes the image the first took: both are one moment's.
  SetupFileRecord written = *rec;
  written.length = rec->used;
  size_t available = 0;
  const uint8_t* first = FindSetupBlock(written, kLabel, &available);
  return SaveSetupBlock(rec, kLabel, [&](uint8_t* out, size_t room) {
    if (room < size_t(kRunInfoBytes)) return -1;
    if (first && available >= size_t(kRunInfoBytes)) {
      std::memcpy(out, first, kRunInfoBytes);
      return int(kRunInfoBytes);
    }
    // Word by word: the acquisition's flags change outside the lock.
    const auto copy = std::make_unique<_SysRunInfo>();
    Run().CopyRecord(copy.get());
    std::memcpy(out, copy.get(), kRunInfoBytes);
    return int(kRunInfoBytes);
  });
}

// The whole run-state image of the block, copied; null when absent, cut
// short or refused by the image check.
std::unique_ptr<_SysRunInfo> CheckedImage(const SetupFileRecord& rec) {
  size_t available = 0;
  const uint8_t* body = FindSetupBlock(rec, kLabel, &available);
  if (!body) return nullptr;
  if (available < size_t(kRunInfoBytes)) {
    std::printf("TASK-SYSTEM block cut short: %zu bytes of %d\n", available, int(kRunInfoBytes));
    return nullptr;
  }
  auto image = std::make_unique<_SysRunInfo>();
  std::memcpy(image.get(), body, kRunInfoBytes);
  if (const char* fault = RunImageFault(*image)) {
    std::printf("TASK-SYSTEM block refused: %s\n", fault);
    return nullptr;
  }
  return image;
}

bool CheckBlock(SetupFileRecord* rec) {
  size_t available = 0;
  return !FindSetupBlock(*rec, kLabel, &available) || CheckedImage(*rec);
}

// A setup saved stopped holds no record, only the description of the one it
// kept: the record the board holds was taken at the settings before the
// recall. So the recall runs at the recalled settings and stops on its first
// record (a single sweep stops by itself), and the screen and the read-out
// show the signal as those settings take it. A slow scan's record has no
// first record to stop on: it comes back stopped as it was saved.
bool RunsUntilRecord(const _SysRunInfo& image) {
  const bool slowScan =
      image.horizontal[0].realTimeBase >= kTimeBaseSlowFirst && image.trigMode == kTrigModeAuto;
  return KeptRecordStatus(image.acqStatus[0]) && !slowScan;
}

bool LoadBlock(SetupFileRecord* rec) {
  const std::unique_ptr<_SysRunInfo> image = CheckedImage(*rec);
  if (!image) return false;
  _SysRunInfo* live = Run().GetSysRunInfoBaseAddr();
  KeepLive(*image, *live);
  const bool untilRecord = RunsUntilRecord(*image);
  if (untilRecord)
    for (uint16_t& s : image->acqStatus) s = kAcqRunning;
  std::memcpy(live, image.get(), kRunInfoBytes);
  Sys().trigger->KeepTakenVoltages();
  std::printf("Load ChStatus = %#x\n", unsigned(Run().GetChStatus()));
  SystemAllParaReSet();
  if (untilRecord) StopOnNextRecord();
  return true;
}
}  // namespace

// A load's image is re-applied 2 s after the recall begins: the wait comes
// before any block is taken (kSetupSettle), with the lock let go, so remote
// commands and the main loop run meanwhile and none of them sees half a
// recall.
int TaskForSystem::Stroage(taskresponse* r) {
  if (!r) return -1;
  SetupFileRecord rec;
  std::memcpy(&rec, r->area, sizeof rec);
  if (rec.direction != kSetupSettle) return RunSetupBlock(r, SaveBlock, LoadBlock, CheckBlock);
  if (rec.buffer && CheckedImage(rec)) SettingsWaitMs(kLoadWaitMs);
  return 0;
}

// Every setting sent again in one stretch: the board's settle after each is
// waited once, after the last, with the lock let go (by the outer scope when
// a recall or a default setup gathers its waits).
int SystemAllParaReSet() {
  SettingsWaitsGathered whole;
  Sys().timeBase->AdjTimeBase(0, 0);
  // The image holds the trigger coupling in force, and the level codes'
  // reference with it: the comparator's filters follow it too.
  Sys().trigger->SetTriggerCoupling();
  Sys().trigger->AdjTriggerPosition(0);
  const int mask = Run().GetChStatus();
  for (int ch = 0; ch < 2; ++ch) {
    Sys().vertical->SetChOnOff(ch, mask >> ch & 1);
    Sys().vertical->AdjYsensitivity(ch, 0);
  }
  Run().SetDrawRefresh();
  whole.Settle();
  return 0;
}
