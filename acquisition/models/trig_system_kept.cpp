// The trigger hardware model: trigger levels' voltages kept through a change
// of range, and their EEPROM records, which keep them over a power-off.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "acquisition/models/trig_system.h"
#include "core/board/eeprom_map.h"
#include "core/board/i2c_storage.h"
#include "core/state/sys_run_info.h"
#include "core/state/system_resource.h"

namespace {
// A kept voltage's EEPROM record: the volts' bits (big-endian, as two u32),
// the volts/div (f32), the code (u16). A NaN's high word marks none.
constexpr int kKeptUnitAt = 8, kKeptCodeAt = 12;
constexpr uint32_t kNoVoltsHigh = 0x7FF80000u;
constexpr uint64_t kNoVolts = uint64_t(kNoVoltsHigh) << 32;
int KeptAddress(int src, int level) { return EE_TRIG_KEPT + (2 * src + level) * kEeTrigKeptStride; }
double VoltsOf(uint64_t bits) {
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}
uint64_t BitsOf(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}
}  // namespace

void trig_system::LoadKept(I2C& ee, bool blank) {
  for (int s : {0, 1})
    for (int k : {0, 1}) {
      const int a = KeptAddress(s, k);
      KeptRecord& r = stored_[s][k];
      r.voltsBits = uint64_t(ee.I2C_ReadU32(a)) << 32 | ee.I2C_ReadU32(a + 4);
      r.unit = ee.I2C_ReadF32(a + kKeptUnitAt);
      r.code = ee.I2C_ReadU16(a + kKeptCodeAt);
      atStart_[s][k] = blank ? KeptRecord{kNoVolts, 0, 0} : r;
      kept_[s][k].on = false;
    }
}

void trig_system::KeepTriggerVoltage(int src, int level, double v) {
  if (!run_ || !IsChannel(src) || (level != 0 && level != 1)) return;
  SetTriggerVoltage(src, level, v);
  kept_[src][level] = {true, ZeroBasedCode(src, level), run_->vertical[src].vdivVolts};
  if (!resource_) return;
  WriteLevelWord(src, level, GetTriggerPos(src, level));
  StoreKept(src, level);
}

int trig_system::LevelCode(double codes) {
  if (!std::isfinite(codes)) return 0;
  codes = std::clamp(codes, -32768.0, 32767.0);
  const double whole = std::round(codes);
  return int(std::fabs(codes - whole) < 1e-4 ? whole : std::trunc(codes));
}

void trig_system::StoreKept(int src, int level) {
  const KeptVoltage& k = kept_[src][level];
  KeptRecord& r = stored_[src][level];
  I2C& ee = *resource_->eeprom;
  const int a = KeptAddress(src, level);
  if (!k.on) {
    if (!std::isnan(VoltsOf(r.voltsBits))) ee.I2C_WriteU32(a, kNoVoltsHigh);
    r.voltsBits = kNoVolts;
    return;
  }
  if (r.code != k.code) ee.I2C_WriteU16(a + kKeptCodeAt, uint16_t(int16_t(k.code)));
  if (BitsOf(r.unit) != BitsOf(k.unit)) ee.I2C_WriteF32(a + kKeptUnitAt, k.unit);
  const uint64_t bits = BitsOf(run_->levelVoltage[src].level[level]);
  // The high word last: until it is written the record reads as none.
  if (r.voltsBits != bits) {
    ee.I2C_WriteU32(a + 4, uint32_t(bits));
    ee.I2C_WriteU32(a, uint32_t(bits >> 32));
  }
  r = {bits, k.unit, int16_t(k.code)};
}

void trig_system::RestoreKeptVoltages() {
  if (!PointerNullCheck()) return;
  for (int ch : {0, 1}) {
    for (int k : {0, 1}) {
      const KeptRecord& r = atStart_[ch][k];
      const double v = VoltsOf(r.voltsBits);
      const float unit = run_->vertical[ch].vdivVolts;
      if (std::isfinite(v) && r.code == ZeroBasedCode(ch, k) && BitsOf(r.unit) == BitsOf(unit)) {
        SetTriggerVoltage(ch, k, v);
        kept_[ch][k] = {true, r.code, unit};
      } else {
        kept_[ch][k].on = false;
      }
      atStart_[ch][k].voltsBits = kNoVolts;
    }
    UpdateVoltages(ch);
  }
}

void trig_system::KeepTakenVoltages() {
  if (!PointerNullCheck()) return;
  for (int ch : {0, 1}) {
    const float vdiv = run_->vertical[ch].vdivVolts;
    const double unit = double(vdiv) / 25;
    for (int k : {0, 1}) {
      const double v = run_->levelVoltage[ch].level[k];
      const int code = ZeroBasedCode(ch, k);
      kept_[ch][k] = {unit > 0 && std::isfinite(v) && LevelCode(v / unit) == code, code, vdiv};
      WriteLevelWord(ch, k, GetTriggerPos(ch, k));
    }
    UpdateVoltages(ch);
  }
}

trig_system::KeptVoltages trig_system::SaveKeptVoltages(int ch) const {
  KeptVoltages saved{};
  if (!run_ || !IsChannel(ch)) return saved;
  for (int k : {0, 1}) {
    saved.on[k] = kept_[ch][k].on;
    saved.code[k] = kept_[ch][k].code;
    saved.unit[k] = kept_[ch][k].unit;
    saved.volts[k] = run_->levelVoltage[ch].level[k];
  }
  return saved;
}

void trig_system::PutKeptVoltages(int ch, const KeptVoltages& saved) {
  if (!PointerNullCheck() || !IsChannel(ch)) return;
  for (int k : {0, 1}) {
    if (!saved.on[k]) continue;
    SetTriggerVoltage(ch, k, saved.volts[k]);
    kept_[ch][k] = {true, saved.code[k], saved.unit[k]};
  }
  UpdateVoltages(ch);
}

void trig_system::DropKeptVoltages() {
  if (!PointerNullCheck()) return;
  for (int ch : {0, 1}) {
    for (int k : {0, 1}) {
      kept_[ch][k].on = false;
      atStart_[ch][k].voltsBits = kNoVolts;
    }
    UpdateVoltages(ch);
  }
}

