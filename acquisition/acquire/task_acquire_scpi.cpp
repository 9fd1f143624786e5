// The acquire module's SCPI commands: the ACQUIRE key and its lock, the
// acquisition mode, the averaging count and the memory depth. Setters write
// the item, rerun its handler with no key and then the page handler; queries
// answer from the items.
#include <cstdio>

#include "acquisition/acquire/task_acquire.h"
#include "core/state/ids.h"
#include "core/state/sys_run_info.h"
#include "core/state/system_resource.h"
#include "remote/scpi/scpi.h"
#include "remote/scpi/scpi_kit.h"

namespace {
constexpr int kRollTimeBase = 26;  // from here on auto sweep rolls: no averaging
constexpr int kTrigAuto = 0;
constexpr int kModeNormal = 0;
constexpr int kMsgStopped = 46;  // "Invalid function at STOP!"
constexpr int kMsgAlternate = 78;  // "Function is disabled in alternate trigger !"
constexpr keypara kNoKey{KEY_NO_KEY, 0, 0};

const scpipara kModes[] = {
    {"NORMal", 0}, {"PEAKdetect", 1}, {"HRESolution", 2}, {"AVERage", 3}, {"", -1}};
const scpipara kDepths[] = {{"AUTO", 0}, {"7K", 1},  {"70K", 2}, {"700K", 3},
                            {"7M", 4},   {"35M", 5}, {"56M", 6}, {"", -1}};

Menu& M() { return TaskAcquire.TaskMenu; }
int Item(int n) { return int(uint16_t(M().GetMenuItem(n))); }
_SysRunInfoOp& Run() { return *SystemResource.runStatus; }

// The pattern of the row whose value is `v`, "" when none.
const char* KeywordOf(const scpipara* words, int v) {
  for (int i = 0; words[i].pattern[0]; ++i)
    if (words[i].value == v) return words[i].pattern;
  return "";
}

// Auto sweep rolls on block 0's time base: no averaging.
bool Rolls() { return Run().GetTriggerMode() == kTrigAuto && Run().GetRealTimeBase(0) >= kRollTimeBase; }

// A change of the acquisition mode is refused at STOP, as on the panel; the
// refusal comes before any item is written, so the command changes nothing.
bool ModeRefusedAtStop() {
  if (Run().GetAcquireStatus(0) != kAcqStopped) return false;
  ScpiRefuseWith(kMsgStopped);
  return true;
}

void CommonOp() {
  AcquireMenuOp(kNoKey);
  std::printf("\n ----Scpi_AcquireCommonOp----");
  Run().SetDrawRefresh();
}

// Scpi_Key_Acquire, Scpi_Key_AcquireLock, Scpi_Key_AcquireLockAsk.
using AcquireKey = ScpiKeyTrio<kKeyAcquire, kKeyAcquire>;

void Scpi_Acquire_Mode(scpi_para*, char* p) {
  int mode = ScpiKeyword(kModes, p);
  if (mode < 0) return;
  if (mode == kAcqModeAverage && Rolls()) mode = kModeNormal;
  if (mode == Item(kAcqMode)) return;  // in force already
  if (ModeRefusedAtStop()) return;
  M().SetMenuItem(kAcqMode, uint64_t(mode));
  Acqure_Mode(kNoKey);
  CommonOp();
}

void Scpi_Acquire_GetMode(scpi_para*, char*) { ScpiAnswer(KeywordOf(kModes, Item(kAcqMode))); }

// The entry of the average count `n` in the counts the menu offers, -1 for none.
int AverageSelOf(long n) {
  for (int i = 0; i < kAverageEntries; ++i)
    if (TaskForAcquire::Average[i] == n) return i;
  return -1;
}

void Scpi_Acquire_SetAverageNum(scpi_para*, char* p) {
  long n = 0;
  if (!ScpiNumber(p, &n)) return;
  const int sel = AverageSelOf(n);
  if (ScpiRefuseIf(sel < 0) || ScpiRefuseIf(Rolls())) return;  // the panel greys averaging meanwhile
  // The count also sets the mode to AVERage: a change of mode, refused at STOP.
  const bool modeChange = Item(kAcqMode) != kAcqModeAverage;
  if (modeChange && ModeRefusedAtStop()) return;
  TaskAcquire.SetAverageSel(sel);
  M().SetMenuItem(kAcqAverage, uint64_t(TaskForAcquire::Average[sel]));
  if (modeChange) {
    M().SetMenuItem(kAcqMode, kAcqModeAverage);
    Acqure_Mode(kNoKey);
  }
  Acqure_Average(kNoKey);
  CommonOp();
}

void Scpi_Acquire_GetAverageNum(scpi_para*, char*) {
  ScpiAnswerNumber(Item(kAcqAverage));
}

void Scpi_Acquire_SetMemDepth(scpi_para*, char* p) {
  const int depth = ScpiKeyword(kDepths, p);
  if (depth < 0) return;
  // The independent time bases hold their own depth: another is refused, as
  // the panel's item is off then.
  if (depth != Item(kAcqMemDepth) && Run().IsIndependTimeBase() && ScpiRefuseWith(kMsgAlternate)) return;
  M().SetMenuItem(kAcqMemDepth, uint64_t(depth));
  Acqure_MemDepth(kNoKey);
  CommonOp();
}

void Scpi_Acquire_GetMemDepth(scpi_para*, char*) { ScpiAnswer(KeywordOf(kDepths, Item(kAcqMemDepth))); }
}  // namespace

template <>
const char* AcquireKey::name = "Acquire";

instr TaskAcquireInstrStandard[] = {
    SCPI_KEY_ROWS("KEY:ACQuire", AcquireKey),
    {"ACQuire:TYPE", Scpi_Acquire_Mode},
    {"ACQuire:TYPE?", Scpi_Acquire_GetMode},
    {"ACQuire:AVERages:COUNt", Scpi_Acquire_SetAverageNum},
    {"ACQuire:AVERages:COUNt?", Scpi_Acquire_GetAverageNum},
    {"ACQuire:MEMory:DEPTh", Scpi_Acquire_SetMemDepth},
    {"ACQuire:MEMory:DEPTh?", Scpi_Acquire_GetMemDepth},
    {"", nullptr},
};
