// The trigger path's coupling filters: HF reject a low-pass, LF reject a
// high-pass, each of the first order with its corner at 50 kHz. Whether the
// board triggers, and where the record's trigger point falls on the applied
// signal, is worked out here from the signal and the filter's transfer
// function alone.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "platform/sim/fpga/sim_fpga.h"

namespace {
constexpr double kPi = 3.141592653589793, kCornerHz = 50e3;
constexpr int kDc = 0, kAc = 1, kHfReject = 2, kLfReject = 3;
constexpr double kCodesPerVolt = 50;  // 0.5 V a division, 25 codes a division

plat::SimFpga& F() { return plat::Fpga(); }

plat::TestSignal Sine(double hz, double amp, double offset) {
  plat::TestSignal s;
  s.frequencyHz = hz;
  s.amplitudeV = amp;
  s.offsetV = offset;
  return s;
}

// One acquisition of CH1 under `coupling` at `level` volts (from the mean
// where the coupling refers the level to it): triggered or not, and the
// record's code at the trigger point.
struct Shot {
  bool triggered;
  int code;
};
Shot Acquire(const plat::TestSignal& s, int coupling, double level, double hysteresis = 0) {
  F().SetPacing(plat::SimAcquire::Pacing::kOnDemand);
  F().SetSignal(0, s);
  plat::SimAcqSettings a;
  a.trigCoupling = coupling;
  a.trigLevelV = level;
  a.trigHysteresisV = hysteresis;
  F().SetAcqSettings(a);
  EXPECT_TRUE(F().AcquireNow());
  const plat::SimAcquisition q = F().LastAcquisition();
  return {q.triggered, q.Code(0, double(plat::kRecordCentre))};
}

// The filter's output for a sine of `hz`: its gain and phase.
std::complex<double> Response(int coupling, double hz) {
  const std::complex<double> jx(0, hz / kCornerHz);
  return coupling == kHfReject ? 1.0 / (1.0 + jx) : jx / (1.0 + jx);
}

// The applied sine's code where the filtered sine rises through `level`
// (from the mean): there the phase of the output is asin(level / gain
// amplitude), the input's that less the filter's phase.
int ExpectedCode(const plat::TestSignal& s, int coupling, double level) {
  const std::complex<double> h = Response(coupling, s.frequencyHz);
  const double outPhase = std::asin(level / (std::abs(h) * s.amplitudeV));
  const double inPhase = outPhase - std::arg(h);
  return int(std::lround(127 + kCodesPerVolt * (s.offsetV + s.amplitudeV * std::sin(inPhase))));
}

TEST(TriggerPath, HfRejectPassesASlowSineAndStopsAFastOne) {
  // 5 MHz, 1 V: a hundredth of it reaches the comparator, well below 0.3 V.
  const plat::TestSignal fast = Sine(5e6, 1, 0);
  EXPECT_TRUE(Acquire(fast, kDc, 0.3).triggered);
  EXPECT_FALSE(Acquire(fast, kHfReject, 0.3).triggered);
  EXPECT_LT(std::abs(Response(kHfReject, 5e6)) * 1.0, 0.3);
  // 20 kHz passes, late by the filter's phase: the record at the trigger
  // shows the input past the level.
  const plat::TestSignal slow = Sine(20e3, 1, 0);
  const Shot s = Acquire(slow, kHfReject, 0.3);
  EXPECT_TRUE(s.triggered);
  EXPECT_NEAR(s.code, ExpectedCode(slow, kHfReject, 0.3), 2);
  EXPECT_GT(s.code, Acquire(slow, kDc, 0.3).code + 5);
}

TEST(TriggerPath, LfRejectTakesAwayTheDcAndAttenuatesASlowSine) {
  // 50 Hz, 1 V about 1 V: a thousandth of the swing passes, no offset.
  const plat::TestSignal mains = Sine(50, 1, 1);
  EXPECT_TRUE(Acquire(mains, kAc, 0.3).triggered);
  EXPECT_FALSE(Acquire(mains, kLfReject, 0.3).triggered);
  EXPECT_FALSE(Acquire(mains, kLfReject, -0.3).triggered);
  // At the mean it still crosses, a quarter period early: the input at its lowest.
  const Shot low = Acquire(mains, kLfReject, 0);
  EXPECT_TRUE(low.triggered);
  EXPECT_NEAR(low.code, ExpectedCode(mains, kLfReject, 0), 2);
  EXPECT_NEAR(low.code, 127, 2);
  // 1 MHz passes nearly whole, nearly in phase.
  const plat::TestSignal fast = Sine(1e6, 1, 1);
  const Shot s = Acquire(fast, kLfReject, 0.3);
  EXPECT_TRUE(s.triggered);
  EXPECT_NEAR(s.code, ExpectedCode(fast, kLfReject, 0.3), 2);
}
// The comparator sees the noise the ADC sees. 0 V with 0.5 V of noise keeps
// crossing 0.2 V, from below 0.2 V less an ordinary hysteresis (0.12 V);
// noise reject's hysteresis past the noise's reach (0.71 V: 0.2 - 0.71 lies
// below -0.5 V) never arms. A sine with 0.3 V of noise crosses the level
// where sine + noise does: the sine at the trigger point lies anywhere
// within the noise's peak of the level, on the rising slope. HF reject passes
// almost none of the noise (a first-order filter at 50 kHz keeps sqrt(50 kHz
// x pi / 2 / 500 MHz) of white noise up to 500 MHz): the trigger point is
// where the filtered sine rises through the level.
TEST(TriggerPath, TheComparatorSeesTheSignalsNoise) {
  plat::TestSignal dc = Sine(1000, 0, 0);
  dc.shape = plat::SignalShape::kDc;
  dc.noiseV = 0.5;
  EXPECT_TRUE(Acquire(dc, kDc, 0.2, 0.12).triggered);
  EXPECT_FALSE(Acquire(dc, kDc, 0.2, 0.71).triggered);
  plat::TestSignal noisy = Sine(1000, 1, 0);
  noisy.noiseV = 0.3;
  const double level = 0.2, n = noisy.noiseV, slack = 0.01;
  const std::complex<double> h = Response(kHfReject, noisy.frequencyHz);
  const double filtered = std::sin(std::asin(level / std::abs(h)) - std::arg(h));
  for (int coupling : {kDc, kHfReject}) {
    double lo = 9, hi = -9;
    int falling = 0;
    for (int i = 0; i < 32; ++i) {
      F().SetSignalTime(0.0123 * i);
      ASSERT_TRUE(Acquire(noisy, coupling, level, 0.12).triggered);
      const double phase = 2 * kPi * F().LastAcquisition().phase[0];
      lo = std::min(lo, std::sin(phase));
      hi = std::max(hi, std::sin(phase));
      falling += std::cos(phase) < 0;
    }
    EXPECT_EQ(falling, 0);
    if (coupling == kDc) {
      EXPECT_GE(lo, level - n - slack);
      EXPECT_LE(hi, level + n + slack);
      EXPECT_GT(hi - lo, n);  // jitter
    } else {
      EXPECT_NEAR(lo, filtered, 0.012);
      EXPECT_NEAR(hi, filtered, 0.012);
    }
  }
}
}  // namespace
