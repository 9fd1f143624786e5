// The simulated FPGA's bus-decode records (sim_bus_decoder.h gives the
// codes): what the bus decoder reads of the lines as an acquisition sampled them
// (the ADC's stream, not the peak pairs, means or average the memory keeps),
// with the bus settings `bus` in force when the read is armed (a kept record
// read again is decoded with the settings changed since) and the comparator
// levels it was acquired with, one 16-byte record per
// decoded event that overlaps the screen window starting at record address
// `readAddress` (700 columns), appended to `out`:
//   0..2 marker 0xAA 0xA5 0x5A, 3 FPGA code, 4..7 start count, 8..11 data,
//   12..15 end count (big-endian; counts from `readAddress`, negative for an
//   event that began left of it, in the decoder's clock of `countNs` per
//   count: the sample rate the bus words give, samples per bit x baud; I2C,
//   clocked by its own line, counts the record's samples).
// The records are padded to whole 32-byte blocks with a record of zeros.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/sim/acquisition/sim_acquire.h"

namespace plat {

struct SimBusLines;
void SimBusDecodeRecords(const SimAcquisition& a, const SimBusLines& bus, double readAddress, double countNs,
                         std::vector<uint8_t>* out);

// Nanoseconds per decoder count from the bus timing words (0 when they give none).
struct SimTriggerSettings;
double SimBusCountNs(const SimTriggerSettings& t);

}  // namespace plat
