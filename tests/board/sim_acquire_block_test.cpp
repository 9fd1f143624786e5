// The simulated FPGA works its samples out a block at a time (FIFO reads, roll
// reads, the display raster). Every block-made sample must be the one the
// one-sample formula (SimAcquisition::Code) gives at its record address, for
// every shape, coupling, invert, added noise and acquisition mode, and the
// FIFO must stream the codes of the addresses its start and step name.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/sim/acquisition/sim_acquire.h"
#include "platform/sim/fpga/sim_fpga.h"
#include "tests/board/sim_shapes.h"

namespace {
using plat::SignalShape;
using plat::SimAcquisition;
using plat::TestSignal;

TestSignal Shape(SignalShape shape) {
  return ShapeSignal(shape, shape == SignalShape::kVideo ? 25.0 : 12345.6);
}

// Whole addresses (what reads take) and addresses between samples (what the
// raster takes while interpolating), spread around the trigger.
std::vector<double> Addresses() {
  std::vector<double> at;
  for (int i = 0; i < 3000; ++i)
    at.push_back(std::floor(double(plat::kRecordCentre) - 40000.0 + i * 27.3));
  for (int i = 0; i < 1200; ++i) at.push_back(double(plat::kRecordCentre) - 300.0 + i * 0.37);
  return at;
}

std::string Case(SignalShape shape, int coupling, double noise, int mode, bool invert) {
  return "shape " + std::to_string(int(shape)) + " coupling " + std::to_string(coupling) + " noise " +
         std::to_string(noise) + " mode " + std::to_string(mode) + " invert " + std::to_string(invert);
}

TEST(SimAcquireBlocks, BlockCodesAreTheOneSampleCodesForEveryShapeAndSetting) {
  const SignalShape shapes[] = {SignalShape::kSine,  SignalShape::kSquare, SignalShape::kTriangle,
                                SignalShape::kPulse, SignalShape::kDc,     SignalShape::kNoise,
                                SignalShape::kTrain, SignalShape::kVideo};
  const std::vector<double> at = Addresses();
  std::vector<uint8_t> got(at.size()), screen(at.size());
  for (SignalShape shape : shapes)
    for (int coupling : {0, 1, 2})
      for (double noise : {0.0, 0.08})
        for (int mode : {0, 1, 2})  // normal, peak detect, high resolution
          for (bool invert : {false, true}) {
            SimAcquisition a;
            a.serial = 41;
            a.set.samplePeriodNs = mode ? 8.0 : 1.0;  // the modes work only below the ADC's rate
            a.set.acqMode = mode;
            a.set.ch[0].coupling = coupling;
            a.set.ch[0].voltsPerDiv = 0.2;  // the signal runs past both ends: clamped codes too
            a.set.ch[0].zeroCode = 119.6;
            a.set.ch[0].invert = invert;
            a.sig[0] = Shape(shape);
            a.sig[0].noiseV = noise;
            a.phase[0] = 0.43;
            a.Codes(0, at.data(), at.size(), got.data());
            a.ScreenCodes(0, at.data(), at.size(), screen.data());
            int wrong = 0;
            for (size_t i = 0; i < at.size(); ++i) {
              wrong += got[i] != a.Code(0, at[i]);
              wrong += screen[i] != a.ScreenCode(0, at[i]);
            }
            EXPECT_EQ(wrong, 0) << Case(shape, coupling, noise, mode, invert);
          }
}

// Samples whose unrounded code lies on a half or within a hair of one: a
// sine at an eighth of a cycle a sample from the trigger, centred on code
// 126.5, so every eighth sample (a zero crossing) is a half exactly and rounds
// up, and the half-cycle ones miss it by the table's last bit. The block codes
// must still be the one-sample codes.
TEST(SimAcquireBlocks, SineCodesOnARoundingEdgeAreTheOneSampleCodes) {
  SimAcquisition a;
  a.serial = 3;
  a.set.samplePeriodNs = 1.0;
  a.set.ch[0].voltsPerDiv = 0.2;
  a.set.ch[0].zeroCode = 126.5;
  a.sig[0] = Shape(SignalShape::kSine);
  a.sig[0].frequencyHz = 1.25e8;  // 1/8 cycle a sample
  a.sig[0].phase = 0.0;
  a.sig[0].offsetV = 0.0;
  a.phase[0] = 0.0;
  std::vector<double> at;
  for (int i = -2048; i < 2048; ++i) at.push_back(double(plat::kRecordCentre + i));
  std::vector<uint8_t> got(at.size());
  a.Codes(0, at.data(), at.size(), got.data());
  int wrong = 0;
  for (size_t i = 0; i < at.size(); ++i) wrong += got[i] != a.Code(0, at[i]);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(got[2048], 127);  // the trigger sample: 126.5, rounded up
  EXPECT_EQ(got[2048 + 8], 127);
}

// Sines of many settings: slow and fast, both signs of amplitude, codes
// clamped at either end, a plateau on a rounding edge; whole, fractional,
// repeated, falling and jumping addresses: every code must be the one-sample
// code.
TEST(SimAcquireBlocks, SinesOfManySettingsKeepTheOneSampleCodes) {
  uint32_t seed = 2026;
  auto uniform = [&seed](double lo, double hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * double(seed >> 8) / double(1u << 24);
  };
  int wrong = 0, cases = 0;
  for (int trial = 0; trial < 60; ++trial) {
    SimAcquisition a;
    a.serial = 7 + trial;
    a.set.samplePeriodNs = trial % 3 == 0 ? 1.0 : uniform(0.5, 40.0);
    a.set.ch[0].voltsPerDiv = uniform(0.05, 2.0);
    a.set.ch[0].zeroCode = trial % 5 == 0 ? 130.5 : uniform(20.0, 235.0);
    a.sig[0] = Shape(SignalShape::kSine);
    a.sig[0].frequencyHz = trial % 7 == 6 ? uniform(1e5, 5e7) : uniform(50.0, 5000.0);
    a.sig[0].amplitudeV = (trial % 2 ? -1.0 : 1.0) * uniform(0.0, trial % 4 == 3 ? 20.0 : 1.5);
    a.sig[0].offsetV = trial % 5 == 0 ? 0.0 : uniform(-1.0, 1.0);
    a.sig[0].phase = uniform(0.0, 1.0);
    a.phase[0] = uniform(0.0, 1.0);
    std::vector<double> at;
    const double step = trial % 4 == 0   ? 1.0
                        : trial % 4 == 1 ? uniform(0.1, 3.0)
                        : trial % 4 == 2 ? 0.0
                                         : -1.0;
    double address = double(plat::kRecordCentre) + uniform(-3e6, 3e6);
    for (int i = 0; i < 20000; ++i, address += step)
      at.push_back(step == 1.0 ? address : std::floor(address));
    if (trial % 6 == 5)  // every seventh sample from another place: addresses that neither rise nor fall
      for (size_t i = 3; i < at.size(); i += 7) at[i] += 250000.0;
    std::vector<uint8_t> got(at.size());
    a.Codes(0, at.data(), at.size(), got.data());
    for (size_t i = 0; i < at.size(); ++i) wrong += got[i] != a.Code(0, at[i]);
    ++cases;
  }
  EXPECT_EQ(wrong, 0) << "over " << cases << " sines";
  // A plateau on a rounding edge: the top of a sine a hair above code 130.5,
  // so the few samples round the peak round up and their neighbours, a hair
  // below, down.
  SimAcquisition a;
  a.set.samplePeriodNs = 1.0;
  a.set.ch[0].voltsPerDiv = 0.2;
  a.set.ch[0].zeroCode = 125.5 + 2e-7;
  a.sig[0] = Shape(SignalShape::kSine);
  a.sig[0].amplitudeV = 0.04;  // 5 codes: the top at 130.5 + 2e-7
  a.sig[0].offsetV = 0.0;
  a.sig[0].frequencyHz = 1000.0;
  a.sig[0].phase = 0.0;
  a.phase[0] = 0.0;
  std::vector<double> at;
  for (int i = -300000; i < 300000; i += 3) at.push_back(double(plat::kRecordCentre + i));
  std::vector<uint8_t> got(at.size());
  a.Codes(0, at.data(), at.size(), got.data());
  int plateau = 0;
  for (size_t i = 0; i < at.size(); ++i) {
    plateau += got[i] == 131;
    ASSERT_EQ(got[i], a.Code(0, at[i])) << i;
  }
  EXPECT_GT(plateau, 0);
}

TEST(SimAcquireBlocks, MultiScopeSecondChannelKeepsItsOwnTimeBase) {
  SimAcquisition a;
  a.serial = 9;
  a.set.independent = true;
  a.set.samplePeriodNs2 = 20.0;
  a.set.triggerAddress2 = plat::kRecordCentre + 1234;
  a.sig[1] = Shape(SignalShape::kTriangle);
  a.ownPhase[1] = 0.61;
  const std::vector<double> at = Addresses();
  std::vector<uint8_t> got(at.size());
  a.Codes(1, at.data(), at.size(), got.data());
  int wrong = 0;
  for (size_t i = 0; i < at.size(); ++i) wrong += got[i] != a.Code(1, at[i]);
  EXPECT_EQ(wrong, 0);
}

// The FIFO streams Code(floor(start + k x step)) from the trigger address,
// across its block boundaries, with a step in tenths of a sample.
TEST(SimAcquireBlocks, FifoStreamsTheCodesOfItsAddressesAcrossBlocks) {
  plat::SimFpga& f = plat::Fpga();
  f.SetPacing(plat::SimAcquire::Pacing::kOnDemand);
  plat::SimAcqSettings s;
  s.ch[0].voltsPerDiv = 0.3;
  f.SetAcqSettings(s);
  TestSignal sine = Shape(SignalShape::kSine);
  sine.noiseV = 0.05;
  f.SetSignal(0, sine);
  ASSERT_TRUE(f.AcquireNow());
  const SimAcquisition a = f.LastAcquisition();
  constexpr int32_t kOffset = -5000;
  constexpr uint32_t kStep = 2 * 16 + 5;  // 2.5 samples
  f.WriteWord(122, 1);
  f.WriteWord(176, 1);
  f.WriteWord(148, uint16_t(uint32_t(kOffset) & 0xFFFF));
  f.WriteWord(150, uint16_t(uint32_t(kOffset) >> 16));
  f.WriteWord(160, kStep);
  f.WriteWord(162, 0);
  f.WriteWord(122, 0);
  std::vector<uint8_t> got(5000);
  f.ReadBlock(64, got.data(), 3001);  // two reads, neither a whole number of blocks
  f.ReadBlock(64, got.data() + 3001, got.size() - 3001);
  double address = a.TriggerAddress(0) + kOffset;
  int wrong = 0;
  for (size_t i = 0; i < got.size(); ++i, address += 2.5)
    wrong += got[i] != a.Code(0, std::floor(address));
  EXPECT_EQ(wrong, 0);
  f.ClearAcqSettings();
}

// A noiseless plain signal repeats: the FIFO takes its codes from one tile of
// whole periods. Over long reads (an FFT's are a million points), from two starts,
// at whole steps, for periods a whole number of samples, a whole number over
// several cycles, none at all, and with added noise (never tiled), every code
// must still be the one-sample formula's at its address.
TEST(SimAcquireBlocks, LongFifoReadsOfARepeatingSignalKeepTheOneSampleCodes) {
  struct Case {
    SignalShape shape;
    double hz, periodNs, noise;
    int coupling;
    uint32_t step;  // whole samples
  };
  const Case cases[] = {
      {SignalShape::kSine, 500e3, 1.0, 0.0, 0, 1},      // 2000 samples a period
      {SignalShape::kSine, 300e3, 1.0, 0.0, 1, 1},      // three periods in 10000 samples, AC
      {SignalShape::kSquare, 1e6, 1.0, 0.0, 0, 3},      // three periods in 1000 steps of 3
      {SignalShape::kTriangle, 250e3, 4.0, 0.0, 0, 2},  // 500 steps of 2 a period at 4 ns
      {SignalShape::kSine, 1e3, 1.0, 0.0, 0, 1},        // a million samples a period: the second read
                                                        // lies past what the first worked out
      {SignalShape::kPulse, 12345.6, 1.0, 0.0, 0, 1},   // no whole tile
      {SignalShape::kSine, 500e3, 1.0, 0.05, 0, 1},     // noise: sample by sample
  };
  plat::SimFpga& f = plat::Fpga();
  f.SetPacing(plat::SimAcquire::Pacing::kOnDemand);
  for (const Case& c : cases) {
    plat::SimAcqSettings s;
    s.ch[0].voltsPerDiv = 0.3;
    s.ch[0].coupling = c.coupling;
    s.samplePeriodNs = c.periodNs;
    f.SetAcqSettings(s);
    TestSignal sig = ShapeSignal(c.shape, c.hz);
    sig.noiseV = c.noise;
    f.SetSignal(0, sig);
    ASSERT_TRUE(f.AcquireNow());
    const SimAcquisition a = f.LastAcquisition();
    for (int32_t offset : {-400000, 1237}) {
      f.WriteWord(122, 1);
      f.WriteWord(176, 1);
      f.WriteWord(148, uint16_t(uint32_t(offset) & 0xFFFF));
      f.WriteWord(150, uint16_t(uint32_t(offset) >> 16));
      f.WriteWord(160, uint16_t(c.step * 16));
      f.WriteWord(162, 0);
      f.WriteWord(122, 0);
      std::vector<uint8_t> got(300000);
      for (size_t done = 0; done < got.size(); done += 8192)
        f.ReadBlock(64, got.data() + done, std::min<size_t>(8192, got.size() - done));
      double address = a.TriggerAddress(0) + offset;
      int wrong = 0;
      for (size_t i = 0; i < got.size(); ++i, address += c.step) wrong += got[i] != a.Code(0, address);
      EXPECT_EQ(wrong, 0) << "shape " << int(c.shape) << " at " << c.hz << " Hz, offset " << offset;
    }
  }
  f.ClearAcqSettings();
}

}  // namespace
