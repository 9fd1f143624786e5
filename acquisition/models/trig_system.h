// The trigger hardware model `Trigger`: keeps the trigger level of every
// source as a code, a comparator value, a draw position and a voltage,
// computes the trigger-level DAC code from the channel calibration, sends the
// trigger type, source, coupling, sweep mode and the parameter words of all
// seventeen trigger types, and saves the CH1/CH2 level codes in the EEPROM.
//
// Sources: 0 CH1, 1 CH2, 3 the external input (its level lives in slot 4),
// 4 and 5 further slots; 2 has no level. Levels: 0 first, 1 second.
// Level stores are made under the shared semaphore, released before any
// board-control call.
#pragma once
#include <cstdint>

#include "core/messages/semaphore.h"

struct CaliDataForCh;
struct CaliPara;
struct CaliTrigSub;
struct TrigLevel;
struct _SysResource;
struct _SysRunInfo;
class I2C;
class WordList;

class trig_system {
 public:
  static constexpr int kLevelLimit = 200;      // codes either way, channels
  static constexpr int kExtLevelLimit = 1000;  // external input
  static constexpr int kLevelGap = 10;         // least distance of two levels
  static constexpr int16_t kDefaultLevel[2] = {-25, 0};

  trig_system();

  // Start-up: binds the calibration, resource table and run state and reads
  // the level codes of sources 0..5 from the EEPROM (defaults on a blank one).
  void LoadTrigsystem(CaliDataForCh* cal, _SysResource* res, _SysRunInfo* run);
  bool PointerNullCheck() const { return resource_ && run_; }
  static bool IsChannel(int src) { return src == 0 || src == 1; }

  // Levels.
  int GetTriggerPos(int src, int level) const;
  int GetTriggerDrawPos(int src, int level) const;
  double GetTriggerVoltage(int src, int level) const;
  // The level code of channel `src` whose voltage (as GetTriggerVoltage
  // gives it: at the probe tip, from the channel's zero line when the
  // coupling is DC-referenced) is nearest `volts`, within the level limit.
  int LevelCodeForVoltage(int src, double volts) const;
  double SetTriggerVoltage(int src, int level, double v);
  // A voltage kept through a change of range: it stays while the level's
  // code, counted from the channel's zero, and the volts/div stay; a level
  // set anew (SetTriggerPos) or moved reads its own code's voltage.
  // The level's code and the voltage are written for a restart.
  void KeepTriggerVoltage(int src, int level, double v);
  // A level in codes as the i16 a level holds (a voltage far off screen
  // stays at the end of the range instead of overflowing). Whole codes that
  // float volts/div put a hair below stay whole: 0.2 V at 100 mV/div is 50.
  static int LevelCode(double codes);
  int SetTriggerPos(int src, int level, int code);
  // Takes the trigger coupling `coupling` into the run state with the codes
  // of channel `src`'s levels counted from its origin (the screen centre or
  // the channel's zero): the levels stay where they are, their voltages kept
  // or not as before, and the codes are written for a restart.
  void ReferLevels(int src, int coupling);
  // Start-up, once every setting is in force: a voltage kept over the
  // power-off comes back while the level's code, counted from the channel's
  // zero, and the volts/div are those it was kept at; any other level reads
  // its code's voltage.
  void RestoreKeptVoltages();
  // A whole run state taken (a setup's recall): a level's voltage it holds
  // is kept while it belongs to the level's code at the channel's volts/div,
  // as a voltage kept through a change of range does; any other level reads
  // its code's voltage.
  void KeepTakenVoltages();
  // Every level reads its code's voltage, over a restart too (the default
  // setup).
  void DropKeptVoltages();
  // Channel `ch`'s kept voltages as they stand, put back after a procedure
  // that changes the channel's probe or range for a while: each holds again
  // while its level's code and the volts/div are back as they were.
  struct KeptVoltages {
    bool on[2];
    int code[2];
    float unit[2];
    double volts[2];
  };
  KeptVoltages SaveKeptVoltages(int ch) const;
  void PutKeptVoltages(int ch, const KeptVoltages& saved);
  // Writes both level codes of channel `src` in force to the EEPROM, for
  // code that sets them without the knob's write; their voltages are then
  // the codes' own, as a restart reads them.
  int KeepLevels(int src);
  int AdjTriggerPosition(int step);
  int TrigVoltageSyncProbeRatio(float ratio);
  int GetTrigLevel() const;
  // The level that drives the comparator for a trigger type and slope.
  static int ComparatorLevel(int type, int slope);
  int GetSourceSoftTrig(int src);
  int SetSoftTrigValue();

  // Source, type, sweep, force, coupling and the whole configuration.
  // The source the level and the front end serve; the source word written
  // is the one the type in force triggers on (the delay's second source, a
  // hold check's data source), so a source set for a moment never reaches
  // the comparator as another type's.
  int SetTriggerSource(int src);
  int GetTriggerSource() const;
  int SetTriggerType(int type);
  int SetTriggerMode(int mode);
  int ForceTrigger();
  int SetTriggerCoupling();
  int SentTriggerConfigPara();
  int AlternateTrigSet(int n);

  // Calibration of the trigger-level DAC.
  int TriggerCaliDacAdjust(int src, int idx, int slope, int kind, int step);
  int SetTriggerCaliPara(int src, int idx, int slope, int kind, const CaliPara* para);

  // A trigger time count (ns for the pulse type, else 4 ns) as the 32-bit
  // 4-ns count the time-limit words carry, held at the largest count instead
  // of wrapping.
  static uint32_t TimeCountWord(uint64_t count, bool nanoseconds);

  int GetKeptDac(int src) const { return src >= 0 && src < 4 ? dacCode_[src] : -1; }

 private:
  TrigLevel* Level(int src, int level) const;  // null for a bad source or level
  int Coupling() const;
  bool AcReferenced() const;  // couplings 1 and 3
  int DacCode(int src, int c, int code, int* range) const;
  int SendFrontEnd();
  int SourceWord() const;  // what the configuration writes to the source word
  // The voltages and their texts, then the kept voltages' EEPROM records.
  void UpdateVoltages(int src);
  void ComputeVoltages(int src);
  void UpdateSlewRates(int src);
  int StoreLevel(int src, int level, int code);
  int PlaceLevel(int src, int level, int code);  // SetTriggerPos, a kept voltage left as it is
  int ZeroBasedCode(int src, int level) const;   // the level's code counted from the channel's zero
  void WriteLevelWord(int src, int level, int code);  // the level's EEPROM word
  void StoreKept(int src, int level);                 // the EEPROM's record as the kept voltage stands
  void LoadKept(I2C& ee, bool blank);                // the records read at start (none when `blank`)
  CaliTrigSub* CaliSub(int src, int idx, int slope) const;

  // The per-type word lists.
  void AddTimeLimits(WordList& w) const;
  void AddRs232(WordList& w);
  void AddI2c(WordList& w);
  void AddSpi(WordList& w);
  void AddCan(WordList& w);
  void AddLin(WordList& w);
  void AddBusWord(WordList& w, int word, uint32_t value);
  void AddBusPair(WordList& w, int lowWord, uint32_t value);
  void AddDataPairs(WordList& w, const uint8_t* bytes, int firstWord);

  _SysResource* resource_ = nullptr;
  _SysRunInfo* run_ = nullptr;
  semaphore sem_;
  int16_t dacCode_[4] = {};
  // Per channel and level: a voltage kept, with the zero-based code and the
  // volts/div it was kept at.
  struct KeptVoltage {
    bool on;
    int code;
    float unit;
  };
  KeptVoltage kept_[2][2] = {};
  // A kept voltage's EEPROM record (EE_TRIG_KEPT): what was written last,
  // and what start-up read.
  struct KeptRecord {
    uint64_t voltsBits;  // the double's bits, a NaN's when none
    float unit;
    int16_t code;
  };
  KeptRecord stored_[2][2] = {};
  KeptRecord atStart_[2][2] = {};
  CaliDataForCh* cal_ = nullptr;
};

extern trig_system Trigger;
