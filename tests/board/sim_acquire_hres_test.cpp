// High resolution on the simulated board: a sample is the mean of the ADC
// values over its time, k = min(sample period in ns, 16) of them worked out at
// record addresses whole + j / k, each value's added noise shrunk so the
// sample's noise falls as the square root of the whole count of ADC values.
// The board's codes are checked against that mean worked out here point by
// point (the shapes' formulas in long double), and the noise against its
// expected spread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/sim/acquisition/sim_acquire.h"
#include "tests/board/sim_shapes.h"

namespace {
using plat::SignalShape;
using plat::SimAcquisition;
using plat::TestSignal;

constexpr long double kPi = 3.141592653589793238462643383279502884L;
constexpr int kMaxPoints = 16;
// A reference code this close to a half rounds either way within the board's
// own error (its sine table's, 2e-8 of the amplitude): not compared.
constexpr double kHalfBand = 1e-5;
// An ADC value this close to a square's or pulse's edge falls on either side
// of it within float rounding: its sample is not compared.
constexpr long double kEdgeBand = 1e-9L;
// Values either side of a phase this far apart are an edge's (a slope moves
// far less in the band).
constexpr long double kJumpV = 1e-4L;

SimAcquisition HighRes(const TestSignal& s, double periodNs) {
  SimAcquisition a;
  a.serial = 77;
  a.set.acqMode = 2;
  a.set.samplePeriodNs = periodNs;
  a.set.ch[0].voltsPerDiv = 0.2;  // the peaks clip: clamped codes too
  a.set.ch[0].zeroCode = 119.6;
  a.set.triggerAddress = plat::kRecordCentre + 321;
  a.sig[0] = s;
  a.phase[0] = 0.43;
  return a;
}

// The shape's value at phase p in [0, 1), or false where p lies within the
// edge band of a jump.
bool ShapeAt(const TestSignal& s, long double p, long double* v) {
  const long double a = s.amplitudeV, o = s.offsetV;
  auto near = [p](long double edge) { return std::fabs(p - edge) < kEdgeBand || 1.0L - p < kEdgeBand; };
  switch (s.shape) {
    case SignalShape::kSine: *v = o + a * std::sin(2 * kPi * p); return true;
    case SignalShape::kTriangle: *v = p < 0.5L ? o - a + 4 * a * p : o + 3 * a - 4 * a * p; return true;
    case SignalShape::kSquare: *v = p < 0.5L ? o + a : o - a; return !near(0.5L) && !near(0.0L);
    case SignalShape::kPulse: *v = p < s.duty ? o + a : o - a; return !near(s.duty) && !near(0.0L);
    case SignalShape::kDc: *v = o; return true;
    default: {  // train, video: point by point; an edge where the values either side jump
      auto at = [&s](long double q) { return plat::SignalVolts(s, double(q) - s.phase, 0); };
      *v = at(p);
      return std::fabs(at(p - kEdgeBand) - *v) < kJumpV && std::fabs(at(p + kEdgeBand) - *v) < kJumpV;
    }
  }
}

// The unrounded code of the sample at whole record address w, or false when
// one of its ADC values lies on an edge.
bool ReferenceCode(const SimAcquisition& a, int64_t w, long double* code) {
  const TestSignal& s = a.sig[0];
  const int k = int(std::min(std::floor(a.set.samplePeriodNs), double(kMaxPoints)));
  long double sum = 0;
  for (int j = 0; j < k; ++j) {
    const long double at = (long double)w + (long double)j / k;
    const long double c =
        a.phase[0] + s.phase +
        (long double)s.frequencyHz * (at - a.TriggerAddress(0)) * a.set.samplePeriodNs * 1e-9L;
    long double v;
    if (!ShapeAt(s, c - std::floor(c), &v)) return false;
    sum += v;
  }
  const plat::SimChannelSetting& ch = a.set.ch[0];
  *code = ch.zeroCode + sum / k * 25 / ch.voltsPerDiv;
  return true;
}

struct Tally {
  int compared = 0, wrong = 0;
};

Tally CompareWithReference(const SimAcquisition& a, const std::vector<double>& at) {
  std::vector<uint8_t> got(at.size());
  a.Codes(0, at.data(), at.size(), got.data());
  Tally t;
  for (size_t i = 0; i < at.size(); ++i) {
    long double code;
    if (!ReferenceCode(a, int64_t(at[i]), &code)) continue;
    const long double clamped = std::min(std::max(code, 0.0L), 255.0L);
    const long double whole = std::floor(clamped);
    if (std::fabs(clamped - whole - 0.5L) < kHalfBand) continue;
    ++t.compared;
    t.wrong += got[i] != uint8_t(std::lround(clamped));
  }
  return t;
}

std::vector<double> Addresses() {
  std::vector<double> at;
  for (int i = 0; i < 4000; ++i) at.push_back(double(plat::kRecordCentre - 60000 + i * 31));
  for (int i = 0; i < 1000; ++i) at.push_back(double(plat::kRecordCentre - 500 + i));
  return at;
}

// Every shape at sample periods of 400 ns (16 of the 400 ADC values), 8 ns
// (all 8) and 2.5 ns (2 of 2); frequencies from a slow one to ones where a
// sample spans a whole period (the values' mean is the offset) and where the
// values alias onto one phase (a sample is the signal itself).
TEST(SimHighRes, SampleCodesAreTheMeanOfTheAdcValuesForEveryShape) {
  const std::vector<double> at = Addresses();
  struct Case {
    SignalShape shape;
    double hz;
  };
  const Case cases[] = {
      {SignalShape::kSine, 12345.6},   {SignalShape::kSine, 500e3},    {SignalShape::kSine, 2.5e6},
      {SignalShape::kSine, 40e6},      {SignalShape::kSine, 33.3e6},   {SignalShape::kSine, 1.7e9},
      {SignalShape::kSquare, 12345.6}, {SignalShape::kSquare, 730e3},  {SignalShape::kTriangle, 12345.6},
      {SignalShape::kTriangle, 3.1e6}, {SignalShape::kPulse, 12345.6}, {SignalShape::kPulse, 1.3e6},
      {SignalShape::kDc, 1000.0},      {SignalShape::kTrain, 12345.6}, {SignalShape::kVideo, 25.0},
  };
  for (const Case& c : cases)
    for (double period : {400.0, 8.0, 2.5}) {
      const SimAcquisition a = HighRes(ShapeSignal(c.shape, c.hz), period);
      const Tally t = CompareWithReference(a, at);
      const std::string name = "shape " + std::to_string(int(c.shape)) + " at " + std::to_string(c.hz) +
                               " Hz, period " + std::to_string(period) + " ns";
      EXPECT_GT(t.compared, int(at.size()) * 9 / 10) << name;
      EXPECT_EQ(t.wrong, 0) << name;
    }
}

// A sample's code spread over many samples of a flat level: the mean of n
// ADC values, each with noise uniform in [-N, N] (variance N^2 / 3), has the
// variance N^2 / (3 n); rounding to codes adds 1/12 code^2. Neighbouring
// samples are independent. The noise shape is that noise alone.
struct Spread {
  double mean, variance, neighbours;  // neighbours: lag-one correlation
};

Spread SpreadOf(const SimAcquisition& a, int64_t samples) {
  std::vector<double> at(size_t(samples), 0.0);
  for (int64_t i = 0; i < samples; ++i) at[size_t(i)] = double(plat::kRecordCentre - samples / 2 + i);
  std::vector<uint8_t> got(at.size());
  a.Codes(0, at.data(), at.size(), got.data());
  double sum = 0, squares = 0, lagged = 0;
  for (uint8_t g : got) sum += g;
  const double mean = sum / double(got.size());
  for (size_t i = 0; i < got.size(); ++i) {
    squares += (got[i] - mean) * (got[i] - mean);
    if (i) lagged += (got[i] - mean) * (got[i - 1] - mean);
  }
  const double variance = squares / double(got.size() - 1);
  return {mean, variance, lagged / double(got.size() - 1) / variance};
}

TEST(SimHighRes, NoiseFallsAsTheSquareRootOfTheAdcValuesAveraged) {
  constexpr int64_t kSamples = 40000;
  // 2500 codes a volt, a level at code 120.
  constexpr double kVoltsPerDiv = 0.01, kCodesPerVolt = 25 / kVoltsPerDiv, kLevel = 0.0004;
  for (double period : {400.0, 8.0, 100.0})
    for (bool shapeNoise : {false, true}) {
      const double count = std::floor(period);
      const double peak = 3.0 * std::sqrt(3.0 * count) / kCodesPerVolt;  // 3 codes rms after averaging
      TestSignal s;
      s.shape = shapeNoise ? SignalShape::kNoise : SignalShape::kDc;
      s.offsetV = kLevel;
      (shapeNoise ? s.amplitudeV : s.noiseV) = peak;
      SimAcquisition a = HighRes(s, period);
      a.set.ch[0].voltsPerDiv = kVoltsPerDiv;
      a.set.ch[0].zeroCode = 119.0;
      const Spread got = SpreadOf(a, kSamples);
      const double expected = peak * peak / (3.0 * count) * kCodesPerVolt * kCodesPerVolt + 1.0 / 12;
      const std::string name =
          std::string(shapeNoise ? "noise shape" : "added noise") + ", period " + std::to_string(period);
      // The sample variance of 40,000 values is within 3 % (4 standard errors) of its expectation.
      EXPECT_NEAR(got.variance / expected, 1.0, 0.03) << name;
      EXPECT_NEAR(got.mean, 119.0 + kLevel * kCodesPerVolt, 0.1) << name;
      EXPECT_NEAR(got.neighbours, 0.0, 0.03) << name;
    }
}

}  // namespace
