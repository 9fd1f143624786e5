// The bus trigger patterns' block of a setup file: "TASK-BUS-PATTERN", CR LF,
// the bit patterns (SPI data, CAN identifier and data, LIN identifier and
// data; one byte per bit, 0, 1 or 2), the I2C data and mask bytes, CR LF.
// The patterns live outside the menu, so the trigger block's item image
// cannot carry them; a file without this block leaves them as they are.
#include "trigger/bus/bus_pattern_setup.h"

#include <cstring>
#include <mutex>

#include "core/state/setup_block.h"
#include "trigger/bus/bus_pattern_editor.h"
#include "trigger/bus/bus_patterns.h"

namespace {
constexpr char kLabel[] = "TASK-BUS-PATTERN";

struct BitField {
  char* bits;
  size_t count;
};
const BitField kBitFields[] = {
    {SPI_bin_data, kSpiBits},         {CANID_bin_data, kCanIdBits}, {CANDATA_bin_data, kFrameDataBits},
    {LINID_bin_data, kLinIdBits},     {LINDATA_bin_data, kFrameDataBits},
};
struct ByteField {
  uint8_t* bytes;
  size_t count;
};
const ByteField kByteFields[] = {{I2cDataHex, kI2cPatternBytes}, {I2cDataMask, kI2cPatternBytes}};

size_t BodyBytes() {
  size_t n = 0;
  for (const BitField& f : kBitFields) n += f.count;
  for (const ByteField& f : kByteFields) n += f.count;
  return n;
}

int WriteBody(uint8_t* out, size_t room) {
  if (room < BodyBytes()) return -1;
  std::lock_guard<std::recursive_mutex> lock(BusPatternLock());
  uint8_t* p = out;
  for (const BitField& f : kBitFields) p = static_cast<uint8_t*>(std::memcpy(p, f.bits, f.count)) + f.count;
  for (const ByteField& f : kByteFields) p = static_cast<uint8_t*>(std::memcpy(p, f.bytes, f.count)) + f.count;
  return int(p - out);
}

// The body when the file holds it whole with every bit 0, 1 or 2; null
// otherwise (*present tells whether the file has the block at all).
const uint8_t* WholeBody(const SetupFileRecord& rec, bool* present) {
  size_t available = 0;
  const uint8_t* body = FindSetupBlock(rec, kLabel, &available);
  *present = body != nullptr;
  if (!body || available < BodyBytes()) return nullptr;
  size_t at = 0;
  for (const BitField& f : kBitFields)
    for (size_t i = 0; i < f.count; ++i, ++at)
      if (body[at] > uint8_t(kBitAny)) return nullptr;
  return body;
}
}  // namespace

bool SaveBusPatternBlock(SetupFileRecord* rec) { return SaveSetupBlock(rec, kLabel, WriteBody); }

bool CheckBusPatternBlock(const SetupFileRecord& rec) {
  bool present = false;
  return WholeBody(rec, &present) || !present;
}

bool LoadBusPatternBlock(const SetupFileRecord& rec) {
  bool present = false;
  const uint8_t* body = WholeBody(rec, &present);
  if (!body) return !present;
  std::lock_guard<std::recursive_mutex> lock(BusPatternLock());
  EndAllPatternEdits();
  for (const BitField& f : kBitFields) {
    std::memcpy(f.bits, body, f.count);
    body += f.count;
  }
  for (const ByteField& f : kByteFields) {
    std::memcpy(f.bytes, body, f.count);
    body += f.count;
  }
  return true;
}
