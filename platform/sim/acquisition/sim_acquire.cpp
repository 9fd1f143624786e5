// The simulated FPGA's acquisitions: run control, pacing, the trigger and the
// sample codes of a finished acquisition.
#include "platform/sim/acquisition/sim_acquire.h"
#include "platform/sim/fpga/sim_decode_vertical.h"

#include <algorithm>
#include <cmath>

#include "platform/clock.h"
#include "platform/sim/fpga/sim_decode_timebase.h"
#include "platform/sim/fpga/sim_decode_trigger.h"
#include "platform/sim/acquisition/sim_frontend_errors.h"
#include "platform/sim/acquisition/sim_trigger_path.h"

namespace plat {

namespace {
enum Word : uint16_t {
  kResetWord = 0,
  kSweepWord = 72,
  kArmWord = 122,
  kPauseWord = 128,
  kRasterReadWord = 170,
  kForceWord = 222,
  kPreDividerWord = 42,  // written by every sample-rate change
  kTrigSourceWord = 48,
  kTrigTypeWord = 84,
  kSplitWord = 4,
  kFormatWord = 120,
  kPersistWord = 126,
  kAverageWord = 112,
};
constexpr int kTrigLevelDac = 2, kTrigHysteresisDac = 3;
constexpr int kSweepNormal = 1, kSweepSingle = 2;
// Register 770 fields, as the instrument reads them: 1 auto (acquiring
// without a trigger), 2 triggered, 3 armed (a normal sweep waiting for its
// trigger), 4 a single sweep waiting.
constexpr int kStatusAuto = 1, kStatusTriggered = 2, kStatusArmed = 3, kStatusSingleWait = 4;
constexpr int64_t kMinCycleUs = 1000;
// Free-running acquisitions come no faster than the screen shows them: 60
// frames a second. A reader that restarts sampling gets the next one after
// the record time alone.
constexpr int64_t kFrameUs = 1000000 / 60;
constexpr int64_t kNormalRecheckUs = 10000;
constexpr double kAdcPeriodNs = 1.0;   // the ADC's own rate, 1 GSa/s
constexpr int kPeakDetect = 1, kHighRes = 2, kAverage = 3;
constexpr int kMeanPoints = 16;        // ADC values a high-resolution sample is worked out from

int InputOf(int trigSource) { return trigSource == 1 ? kSignalCh2 : trigSource == 3 ? kSignalExt : kSignalCh1; }

bool AcReferenced(int coupling) { return (coupling & ~2) == 1; }

double Frac(long double x) { return double(x - std::floor(x)); }

// Fraction of a sample period from a trigger crossing to the next sample
// clock tick: spread evenly over [0, 1) from one acquisition to the next.
double SampleClockLag(uint64_t serial) {
  constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ull;
  return double((serial * kGolden) >> 11) / 9007199254740992.0;
}

// The board triggers on and on, each trigger closing the trigger for the
// hold-off. The chain of triggers is followed from 16 hold-offs before now
// (each step a hold-off or more, so at most 17 searches), by when a hold-off
// longer than a burst has settled on the burst's first event. The trigger
// open at now takes the first event from now; closed by the chain's last
// trigger, the first event once it opens.
constexpr int kHoldOffChain = 16;
template <class Search>
bool HeldOff(const Search& search, double hold, double* dt) {
  double first = 0;
  const bool found = search(0.0, &first);
  *dt = first;
  if (!(hold > 0) || !found) return found;
  double at = -kHoldOffChain * hold, after = 0;
  for (int i = 0; i <= kHoldOffChain && search(at, &after); ++i) {
    at += after;                  // a trigger
    if (at >= 0) break;           // none before now: open at now
    at += hold;                   // open again
    if (at <= 0) continue;
    if (at > first && search(at, &after)) *dt = at + after;
    break;
  }
  return true;
}
}  // namespace

// --- one acquisition ---

double SimAcquisition::SamplesPerColumn(int ch) const {
  const bool own = set.independent && ch == 1;
  const double period = own ? set.samplePeriodNs2 : set.samplePeriodNs;
  const double column = own ? set.columnNs2 : set.columnNs;
  return period > 0 && column > 0 ? column / period : 1.0;
}

double SimAcquisition::TriggerAddress(int ch) const {
  return double(set.independent && ch == 1 ? set.triggerAddress2 : set.triggerAddress);
}

int64_t SimAcquisition::ReadBase(int ch) const {
  const bool second = set.independent && ch == 1;
  const int64_t depth = second ? set.depth2 : set.depth;
  const int64_t trigger = int64_t(TriggerAddress(second ? 1 : 0));
  const int64_t recordStart = kRecordCentre - depth / 2;
  // With a trigger delay the record begins after the trigger: offsets count from its start.
  return trigger < recordStart ? recordStart : trigger;
}

namespace {
// High resolution: a sample is the mean of the `period` ADC values taken over
// its time, each with noise of its own, so the noise falls as the square root
// of that count. To bound the work, k = min(count, kMeanPoints) of them are
// worked out, spread evenly over the sample's time; when k is below the count,
// each stands for count / k ADC values and carries the noise of their mean
// (its own noise shrunk by sqrt(k / count)), so the sample's noise still falls
// as the square root of the whole count.
struct AdcMean {
  int k;          // ADC values worked out
  double shrink;  // each one's noise scaled by this
  double step;    // cycles from one to the next
  AdcMean(const TestSignal& s, double period) {
    const double count = std::floor(period / kAdcPeriodNs);
    k = int(std::min(count, double(kMeanPoints)));
    shrink = std::sqrt(double(k) / count);
    step = s.frequencyHz * period * 1e-9 / double(k);
  }
  // The noise key of ADC value i of the sample whose key is `key`.
  static uint64_t Key(uint64_t key, int i) { return key ^ uint64_t(i + 1) * 0xD1B54A32D192ED03ull; }
  void Keys(uint64_t key, uint64_t* keys) const {
    for (int i = 0; i < k; ++i) keys[i] = Key(key, i);
  }
};

// The mean volts of `n` high-resolution samples: sample i at record address
// whole[i], its first ADC value first[i] cycles into the signal; `key` the
// channel's noise key (a sample's is key ^ its address). Each ADC value's
// added noise is shrunk as AdcMean says; the noise shape's values are noise
// themselves, drawn one by one from their keys and shrunk about the offset.
void MeansOfAdc(const TestSignal& s, const AdcMean& m, const double* first, const int64_t* whole,
                uint64_t key, size_t n, double* out) {
  uint64_t keys[kMeanPoints];
  if (!SignalRunMeans(s, first, m.step, m.k, n, out)) {
    const double zero[kMeanPoints] = {};
    double v[kMeanPoints];
    for (size_t i = 0; i < n; ++i) {
      m.Keys(key ^ uint64_t(whole[i]), keys);
      SignalVoltsBlock(s, zero, keys, size_t(m.k), v);
      double sum = 0;
      for (int j = 0; j < m.k; ++j) sum += v[j] - s.offsetV;
      out[i] = s.offsetV + sum * m.shrink / double(m.k);
    }
  }
  if (!(s.noiseV > 0.0)) return;
  for (size_t i = 0; i < n; ++i) {
    m.Keys(key ^ uint64_t(whole[i]), keys);
    out[i] += SignalNoiseSum(s, keys, size_t(m.k)) * m.shrink / double(m.k);
  }
}
}  // namespace

double SimAcquisition::Volts(int input, double address) const {
  const TestSignal& s = sig[input];
  // In multi-scope each channel has its record, time base and trigger.
  const bool own = set.independent && input < 2;
  const double period = own && input == 1 ? set.samplePeriodNs2 : set.samplePeriodNs;
  const double start = own ? ownPhase[input] : phase[input];
  const double trigger = TriggerAddress(input);
  auto cycles = [&](double at) { return start + s.frequencyHz * (at - trigger) * period * 1e-9; };
  const int64_t whole = int64_t(std::floor(address));
  const uint64_t channelKey = serial * 0x9E3779B97F4A7C15ull ^ uint64_t(input) << 58;
  const uint64_t key = channelKey ^ uint64_t(whole);
  const double noise = SignalNoise(s, key);
  if (period > kAdcPeriodNs && set.acqMode == kPeakDetect) {
    const double first = double(whole - (whole & 1));  // the pair's first sample
    double lo, hi;
    SignalExtremes(s, cycles(first), cycles(first + 2 - kAdcPeriodNs / period), &lo, &hi);
    return whole & 1 ? lo - std::fabs(noise) : hi + std::fabs(noise);
  }
  if (period > kAdcPeriodNs && set.acqMode == kHighRes) {
    const double first = cycles(double(whole));
    double mean = 0;
    MeansOfAdc(s, AdcMean(s, period), &first, &whole, channelKey, 1, &mean);
    return mean;
  }
  return SignalVolts(s, cycles(address), key) + noise;
}

namespace {
// The code of `volts` at the BNC of a channel set as `c` (`mean` the
// signal's, taken off under AC coupling).
uint8_t CodeOf(const SimChannelSetting& c, double volts, double mean) {
  double code = c.zeroCode;
  if (c.coupling != 2) {
    if (c.coupling == 1) volts -= mean;
    code += volts * 25.0 / (c.voltsPerDiv > 0 ? c.voltsPerDiv : 1.0);
  }
  return uint8_t(std::isfinite(code) ? std::lround(std::min(std::max(code, 0.0), 255.0)) : 127);
}

// The largest of m values uniform in [-1, 1), from one uniform draw u of
// them (u in [-1, 1)): 2 ((u + 1) / 2)^(1/m) - 1.
double LargestOfUniforms(double u, double m) { return 2.0 * std::pow(0.5 * (u + 1.0), 1.0 / m) - 1.0; }

}  // namespace

uint8_t SimAcquisition::AdcCode(int ch, double address) const {
  const int input = ch & 1;
  const SimChannelSetting& c = set.ch[input];
  if (c.coupling == 2) return CodeOf(c, 0.0, 0.0);
  const TestSignal& s = sig[input];
  const bool own = set.independent;
  const double period = own && input == 1 ? set.samplePeriodNs2 : set.samplePeriodNs;
  const double start = own ? ownPhase[input] : phase[input];
  const double cycles = start + s.frequencyHz * (address - TriggerAddress(input)) * period * 1e-9;
  const uint64_t key = serial * 0x9E3779B97F4A7C15ull ^ uint64_t(input) << 58 ^ uint64_t(int64_t(std::floor(address)));
  return CodeOf(c, SignalVolts(s, cycles, key) + SignalNoise(s, key), c.coupling == 1 ? SignalMean(s) : 0.0);
}

uint8_t SimAcquisition::Code(int ch, double address) const {
  if (avg.On()) {
    uint8_t code = 0;
    AveragedCodes(ch, &address, 1, &code);
    return code;
  }
  const SimChannelSetting& c = set.ch[ch & 1];
  if (c.coupling == 2) return CodeOf(c, 0.0, 0.0);
  return CodeOf(c, Volts(ch & 1, address), c.coupling == 1 ? SignalMean(sig[ch & 1]) : 0.0);
}

bool SimAcquisition::PeakReads() const { return set.acqMode == kPeakDetect; }

void SimAcquisition::PeakCodes(int ch, double from, double samples, uint8_t* hi, uint8_t* lo) const {
  const int input = ch & 1;
  const SimChannelSetting& c = set.ch[input];
  const TestSignal& s = sig[input];
  const double period = SamplePeriodNs(input);
  const double start = set.independent ? ownPhase[input] : phase[input];
  const double trigger = TriggerAddress(input);
  auto cycles = [&](double at) { return start + s.frequencyHz * (at - trigger) * period * 1e-9; };
  // The ADC values the interval holds; the extremes of their noise (and of a
  // noise shape) are those of that many draws.
  const double m = std::max(1.0, std::floor(samples * period / kAdcPeriodNs));
  const uint64_t key = serial * 0x9E3779B97F4A7C15ull ^ uint64_t(input) << 58 ^ uint64_t(int64_t(SimFloor(from)));
  const double up = LargestOfUniforms(UnitNoise(key), m), down = LargestOfUniforms(UnitNoise(~key), m);
  double vlo, vhi;
  if (s.shape == SignalShape::kNoise) {
    vhi = s.offsetV + s.amplitudeV * up;
    vlo = s.offsetV - s.amplitudeV * down;
  } else {
    SignalExtremes(s, cycles(from), cycles(from + samples - kAdcPeriodNs / period), &vlo, &vhi);
  }
  vhi += s.noiseV * up;
  vlo -= s.noiseV * down;
  const double mean = c.coupling == 1 ? SignalMean(s) : 0.0;
  *hi = CodeOf(c, vhi, mean);
  *lo = CodeOf(c, vlo, mean);
}

namespace {
constexpr size_t kBlock = 512;  // samples worked out together
}  // namespace

double SimAcquisition::SamplePeriodNs(int input) const {
  return set.independent && input == 1 ? set.samplePeriodNs2 : set.samplePeriodNs;
}

// A ground-coupled channel's flat line, or peak detect's pairs of extremes.
bool SimAcquisition::CodeByCode(int input) const {
  return set.ch[input].coupling == 2 ||
         (SamplePeriodNs(input) > kAdcPeriodNs && set.acqMode == kPeakDetect);
}

bool SimAcquisition::AdcMeans(int input) const {
  return SamplePeriodNs(input) > kAdcPeriodNs && set.acqMode == kHighRes;
}

double SimAcquisition::CodePeriod(int ch) const {
  const int input = ch & 1;
  if (CodeByCode(input) || AdcMeans(input) || !SignalCodesPeriodic(sig[input])) return 0.0;
  const double cyclesPerAddress = sig[input].frequencyHz * SamplePeriodNs(input) * 1e-9;
  const double period = 1.0 / cyclesPerAddress;
  return std::isfinite(period) && period > 0.0 ? period : 0.0;
}

void SimAcquisition::Codes(int ch, const double* addresses, size_t n, uint8_t* out) const {
  const int input = ch & 1;
  const SimChannelSetting& c = set.ch[input];
  const bool own = set.independent;
  const double period = SamplePeriodNs(input);
  const bool adcMean = AdcMeans(input);
  if (avg.On()) {
    AveragedCodes(ch, addresses, n, out);
    return;
  }
  if (CodeByCode(input)) {
    for (size_t i = 0; i < n; ++i) out[i] = Code(ch, addresses[i]);  // a flat line, or a pair's extremes
    return;
  }
  // Code() and Volts() for a block: the same expressions, what does not
  // change from sample to sample worked out once.
  const TestSignal& s = sig[input];
  const double start = own ? ownPhase[input] : phase[input];
  const double trigger = TriggerAddress(input);
  const double f = s.frequencyHz;
  const bool keyed = s.noiseV > 0.0 || s.shape == SignalShape::kNoise;
  const uint64_t keyBase = serial * 0x9E3779B97F4A7C15ull ^ uint64_t(input) << 58;
  const double mean = c.coupling == 1 ? SignalMean(s) : 0.0;
  const double vpd = c.voltsPerDiv > 0 ? c.voltsPerDiv : 1.0;
  auto put = [&](const double* volts, size_t m, uint8_t* o) {
    for (size_t i = 0; i < m; ++i) {
      double v = volts[i];
      if (c.coupling == 1) v -= mean;
      const double code = c.zeroCode + v * 25.0 / vpd;
      o[i] = std::isfinite(code) ? SimRoundCode(std::min(std::max(code, 0.0), 255.0)) : 127;
    }
  };
  double cycles[kBlock], volts[kBlock];
  uint64_t keys[kBlock];
  if (adcMean) {  // MeansOfAdc a block of samples at a time
    const AdcMean m(s, period);
    int64_t whole[kBlock];
    for (size_t done = 0; done < n; done += kBlock) {
      const size_t samples = std::min(kBlock, n - done);
      for (size_t i = 0; i < samples; ++i) {
        whole[i] = int64_t(SimFloor(addresses[done + i]));
        cycles[i] = start + f * (double(whole[i]) - trigger) * period * 1e-9;
      }
      MeansOfAdc(s, m, cycles, whole, keyBase, samples, volts);
      put(volts, samples, out + done);
    }
    return;
  }
  if (SignalCodesBlock(s, SignalCodeScale{start, f, trigger, period, mean, c.zeroCode, vpd}, addresses, n, out))
    return;  // the common shapes in one loop
  for (size_t done = 0; done < n; done += kBlock) {
    const size_t m = std::min(kBlock, n - done);
    const double* at = addresses + done;
    for (size_t i = 0; i < m; ++i) cycles[i] = start + f * (at[i] - trigger) * period * 1e-9;
    if (keyed)
      for (size_t i = 0; i < m; ++i) keys[i] = keyBase ^ uint64_t(int64_t(SimFloor(at[i])));
    SignalVoltsBlock(s, cycles, keyed ? keys : nullptr, m, volts);
    if (s.noiseV > 0.0)
      for (size_t i = 0; i < m; ++i) volts[i] += SignalNoise(s, keys[i]);
    put(volts, m, out + done);
  }
}

// The average's parts each at their phase and weight, the weight gone to
// the mean at the mean, and the frames' noise as much as is left of it.
void SimAcquisition::AveragedCodes(int ch, const double* addresses, size_t n, uint8_t* out) const {
  const int input = ch & 1;
  const SimChannelSetting& c = set.ch[input];
  const TestSignal& s = sig[input];
  const SimAverage::Input& parts = avg.in[input];
  const double period = SamplePeriodNs(input), trigger = TriggerAddress(input), f = s.frequencyHz;
  const double mean = SignalMean(s), acMean = c.coupling == 1 ? mean : 0.0;
  const bool noiseShape = s.shape == SignalShape::kNoise;
  TestSignal clean = s;
  clean.noiseV = 0.0;
  const uint64_t keyBase = serial * 0x9E3779B97F4A7C15ull ^ uint64_t(input) << 58;
  double cycles[kBlock], volts[kBlock], sum[kBlock];
  uint64_t keys[kBlock];
  for (size_t done = 0; done < n; done += kBlock) {
    const size_t m = std::min(kBlock, n - done);
    const double* at = addresses + done;
    for (size_t i = 0; i < m; ++i) keys[i] = keyBase ^ uint64_t(int64_t(SimFloor(at[i])));
    if (noiseShape) {  // its values are noise: shrunk about the offset
      for (size_t i = 0; i < m; ++i) cycles[i] = 0.0;
      SignalVoltsBlock(s, cycles, keys, m, volts);
      for (size_t i = 0; i < m; ++i) sum[i] = s.offsetV + (volts[i] - s.offsetV) * avg.noise;
    } else {
      for (size_t i = 0; i < m; ++i) sum[i] = parts.mean * mean;
      for (int k = 0; k < parts.parts; ++k) {
        const SimAverage::Part& q = parts.part[k];
        for (size_t i = 0; i < m; ++i) cycles[i] = q.phase + f * (at[i] - trigger) * period * 1e-9;
        SignalVoltsBlock(clean, cycles, nullptr, m, volts);
        for (size_t i = 0; i < m; ++i) sum[i] += q.weight * volts[i];
      }
    }
    if (s.noiseV > 0.0)
      for (size_t i = 0; i < m; ++i) sum[i] += SignalNoise(s, keys[i]) * avg.noise;
    for (size_t i = 0; i < m; ++i) out[done + i] = CodeOf(c, c.coupling == 2 ? 0.0 : sum[i], acMean);
  }
}

void SimAcquisition::ScreenCodes(int ch, const double* addresses, size_t n, uint8_t* out) const {
  Codes(ch, addresses, n, out);
  if (set.ch[ch & 1].invert)
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(255 - out[i]);
}

uint8_t SimAcquisition::ScreenCode(int ch, double address) const {
  const uint8_t q = Code(ch, address);
  return set.ch[ch & 1].invert ? uint8_t(255 - q) : q;
}

// --- run control ---

SimAcquire::SimAcquire() : epochUs_(MonoUs()) {
  for (TestSignal& s : last_.sig) {  // before the first acquisition: an empty, flat record
    s.shape = SignalShape::kDc;
    s.offsetV = 0.0;
  }
}

void SimAcquire::SetPacing(Pacing p, double scale) {
  pacing_ = p;
  scale_ = scale > 0 ? scale : 1.0;
  dueUs_ = MonoUs();
}

void SimAcquire::SetSettings(const SimAcqSettings& s) {
  settings_ = s;
  haveSettings_ = true;
}

void SimAcquire::ClearSettings() { haveSettings_ = false; }

// Without words, the start-up settings: 500 mV/div at 0 V, 500 us/div at
// 1 GSa/s with a 7,000,000-sample record, rising edge at 0 V on CH1.
SimAcqSettings SimAcquire::CurrentSettings(const Words& w) const {
  if (haveSettings_) return settings_;
  SimAcqSettings s;
  if (w.written[kPreDividerWord]) SimApplyTimebase(SimDecodeTimebaseWords(w.value), &s);
  // The channels first: a trigger level is turned into volts through them.
  for (int ch = 0; ch < 2; ++ch)
    SimApplyVertical(ch, SimDecodeChannelWords(ch, w.value, w.written, w.frontEnd, w.dac[ch]), &s);
  if (w.written[kTrigSourceWord] || w.written[kTrigTypeWord] || w.dac[kTrigLevelDac] >= 0)
    SimApplyTrigger(SimDecodeTriggerWords(w.value, w.written, w.dac[kTrigLevelDac], w.dac[kTrigHysteresisDac]), &s);
  // The ADCs' gain scales the samples about the zero code: as a range that
  // many times smaller (after the trigger, whose comparator lies before them).
  if (w.adcGain)
    for (int ch = 0; ch < 2; ++ch) s.ch[ch].voltsPerDiv /= FrontEndAdcGain(ch, w.adcGain[ch]);
  s.averageCount = SimAverageCount(w.value[kAverageWord]);
  s.xy = w.value[kFormatWord] == 1;
  if (w.value2) {
    SimAcqSettings two;
    if (w.written[kPreDividerWord]) SimApplyTimebase(SimDecodeTimebaseWords(w.value2), &two);
    s.independent = true;
    s.split = w.value[kSplitWord] == 1;
    s.samplePeriodNs2 = two.samplePeriodNs;
    s.columnNs2 = two.columnNs;
    s.depth2 = two.depth;
    s.triggerAddress2 = two.triggerAddress;
  }
  return s;
}

bool SimAcquire::Running(const Words& w) const {
  return w.value[kResetWord] == 0 && w.value[kPauseWord] == 0 && !singleDone_;
}

int64_t SimAcquire::CycleUs(const SimAcqSettings& s, const TestSignal* signals) const {
  double us = double(s.depth) * s.samplePeriodNs * 1e-3;
  const TestSignal& t = signals[InputOf(s.trigSource)];
  if (t.HasEdges() && t.shape != SignalShape::kNoise) us += 0.5e6 / t.frequencyHz;
  else us += double(kAutoTimeoutUs);
  us = std::min(std::max(us, double(kMinCycleUs)), 1e12);
  return int64_t(us * scale_);
}

bool SimAcquire::Make(const Words& w, int64_t nowUs, TestSignal* signals, bool force) {
  if (!Running(w)) return false;
  file_.Refresh(signals);
  const SimAcqSettings s = CurrentSettings(w);
  dueUs_ = nowUs + std::max(CycleUs(s, signals), int64_t(double(kFrameUs) * scale_));
  if (s.roll) return false;

  const int sweep = w.value[kSweepWord];
  const long double now = Seconds(nowUs);
  const int src = InputOf(s.trigSource);
  // The trigger searches what the comparator sees: a channel's input as its
  // coupling passes it (AC takes the mean off before the trigger taps it),
  // through the trigger coupling's filter.
  TestSignal path[kSignalInputs];
  for (int i = 0; i < kSignalInputs; ++i) {
    path[i] = TriggerPathSignal(signals[i], s.trigCoupling);
    if (i < 2 && s.ch[i].coupling == 1) path[i].offsetV -= SignalMean(path[i]);
  }
  const TestSignal& t = path[src];
  const double level = s.trigLevelV + (AcReferenced(s.trigCoupling) ? SignalMean(t) : 0.0);
  // An edge trigger's comparator sees the source's noise too.
  const double noise = TriggerPathNoise(signals[src], s.trigCoupling);
  // The first trigger event `from` seconds after now or later, `after` it.
  auto search = [&](double from, double* after) {
    const long double at = now + from;
    if (s.trigCondition.type == 0 && noise > 0 && t.shape != SignalShape::kTrain)
      return SimFindNoisyEdge(t, at, noise, level, s.trigSlope, s.trigHysteresisV, src, after);
    if (s.trigCondition.type == 0 && t.shape != SignalShape::kTrain)
      return SimFindEdge(t, Frac(at * t.frequencyHz), level, s.trigSlope, after);
    double phases[kSignalInputs];  // the type's condition, searched over the signals
    for (int i = 0; i < kSignalInputs; ++i) phases[i] = Frac(at * signals[i].frequencyHz);
    return SimFindTrigger(s.trigCondition, path, phases, src, level, s.trigSlope, after);
  };
  double dt = 0;
  const bool found = !force && HeldOff(search, s.holdOffS, &dt);
  if (!found && !force && (sweep & kSweepNormal)) {
    if (pacing_ == Pacing::kRealTime) dueUs_ = nowUs + int64_t(kNormalRecheckUs * scale_);
    if (!(sweep & kSweepSingle)) status_ = kStatusArmed;
    return false;  // normal sweep waits for its trigger
  }

  SimAcquisition a;
  a.serial = last_.serial + 1;
  // The trigger sample is the first one after the crossing: the crossing lies
  // a fraction of a sample period before it, different every acquisition.
  a.lag = SampleClockLag(a.serial);
  const double tick = a.lag * s.samplePeriodNs * 1e-9;
  a.set = s;
  a.triggered = found;
  for (int i = 0; i < kSignalInputs; ++i) {
    a.sig[i] = signals[i];
    // The same sum the edge search tested, so the trigger sample lies past the edge,
    // by where the sample clock happens to tick after it.
    a.phase[i] = Frac(Frac(now * signals[i].frequencyHz) + signals[i].frequencyHz * (dt + tick));
  }
  if (s.independent) {
    // Each channel's own edge at its own comparator level: its byte of word
    // 88, from the mean when AC-referenced; the input as its coupling passes it.
    for (int ch = 0; ch < 2; ++ch) {
      TestSignal c = signals[ch];
      if (s.ch[ch].coupling == 1) c.offsetV -= SignalMean(c);
      const double start = Frac(now * c.frequencyHz);
      const SimTriggerCondition& k = s.trigCondition;
      const double own = k.levelV[ch][0] + (k.acLevels ? SignalMean(c) : 0.0);
      double t = 0;
      a.ownPhase[ch] = SimFindEdge(c, start, own, s.trigSlope, &t) ? Frac(start + c.frequencyHz * t) : start;
    }
  }
  Average(&a);
  last_ = a;
  TakeViewWords(w, true);
  unread_ = true;
  madeUs_ = nowUs;
  drawUntilUs_ = nowUs + kDrawUs;
  force_ = false;
  if (sweep & kSweepSingle) {
    singleDone_ = true;
    status_ = kStatusTriggered;
  } else {
    status_ = found ? kStatusTriggered : kStatusAuto;
  }
  return true;
}

namespace {
bool SameChannelSetting(const SimChannelSetting& a, const SimChannelSetting& b) {
  return a.voltsPerDiv == b.voltsPerDiv && a.zeroCode == b.zeroCode && a.coupling == b.coupling &&
         a.invert == b.invert;
}

// Whether acquisition b's frames average with a's: the same signals, channel
// settings, time base and count.
bool SameAverageSource(const SimAcquisition& a, const SimAcquisition& b) {
  const SimAcqSettings &x = a.set, &y = b.set;
  for (int i = 0; i < kSignalInputs; ++i)
    if (!SameSignal(a.sig[i], b.sig[i])) return false;
  return SameChannelSetting(x.ch[0], y.ch[0]) && SameChannelSetting(x.ch[1], y.ch[1]) &&
         x.averageCount == y.averageCount && x.samplePeriodNs == y.samplePeriodNs && x.columnNs == y.columnNs &&
         x.depth == y.depth && x.triggerAddress == y.triggerAddress && x.independent == y.independent &&
         x.samplePeriodNs2 == y.samplePeriodNs2 && x.depth2 == y.depth2 && x.triggerAddress2 == y.triggerAddress2;
}
}  // namespace

// Average mode: the new acquisition becomes a frame of the running average,
// which the acquisition then holds.
void SimAcquire::Average(SimAcquisition* a) {
  if (a->set.acqMode != kAverage || a->set.roll) {
    avg_ = SimAverage{};
    return;
  }
  if (avg_.frames > 0 && !SameAverageSource(avgSource_, *a)) avg_ = SimAverage{};
  double phase[kSignalInputs];
  for (int i = 0; i < kSignalInputs; ++i) phase[i] = a->set.independent && i < 2 ? a->ownPhase[i] : a->phase[i];
  avg_.Add(phase, a->set.averageCount);
  avgSource_.sig[0] = a->sig[0];
  avgSource_.sig[1] = a->sig[1];
  avgSource_.sig[2] = a->sig[2];
  avgSource_.set = a->set;
  a->avg = avg_;
}

bool SimAcquire::OnWord(uint16_t word, uint16_t old, const Words& w, int64_t nowUs, TestSignal* signals) {
  const uint16_t v = w.value[word];
  const bool unpaced = pacing_ == Pacing::kUnpaced;
  if (rolling_) UpdateRoll(w, nowUs, signals);  // a changed setting applies from the next roll sample
  switch (word) {
    case kPersistWord: persist_.Clear(); return false;
    case kResetWord:
      if (v == 1) unread_ = false;
      if (old != 1 || v != 0) return false;
      singleDone_ = false;  // sampling restarts
      persist_.Clear();
      status_ = (w.value[kSweepWord] & kSweepSingle) ? kStatusSingleWait
                : (w.value[kSweepWord] & kSweepNormal) ? kStatusArmed
                                                        : kStatusAuto;
      dueUs_ = nowUs + CycleUs(CurrentSettings(w), signals);
      return unpaced && Make(w, nowUs, signals, force_);
    case kPauseWord:
      if (old == 0 && v == 1) force_ = false;  // a pulse not yet taken does not outlast a pause
      if (old == 0 && v == 1 && rolling_) KeepRoll(w, nowUs);
      return old == 1 && v == 0 && unpaced && !unread_ && Make(w, nowUs, signals, force_);
    case kRasterReadWord:
      if (v == 1) unread_ = false;
      if (old != 1 || v != 0) return false;
      if (unpaced) return Make(w, nowUs, signals, force_);
      return pacing_ == Pacing::kRealTime && nowUs >= dueUs_ && Make(w, nowUs, signals, force_);
    case kForceWord:
      // The pulse reaches only a trigger that is armed: paused, held in reset
      // or with its single sweep done, the board loses it.
      if (old != 0 || v != 1 || !Running(w)) return false;
      force_ = true;
      if (pacing_ == Pacing::kRealTime) dueUs_ = nowUs;
      return unpaced && Make(w, nowUs, signals, true);
    case kArmWord:
      if (old == 1 && v == 0) {
        ArmRead(w);
        TakeViewWords(w, false);  // a kept record re-read for the window the words give
      }
      return false;
    case kSweepWord:
      if (!(v & kSweepSingle)) singleDone_ = false;
      return false;
    default:
      return false;
  }
}

bool SimAcquire::WakesClock(uint16_t word, uint16_t old, uint16_t value) {
  if (old == value) return false;
  switch (word) {
    case kResetWord:
    case kPauseWord:
      return value == 0;
    case kForceWord:
      return value == 1;
    case kSweepWord:
      return true;
    default:
      return false;
  }
}

bool SimAcquire::Tick(const Words& w, int64_t nowUs, TestSignal* signals) {
  if (pacing_ != Pacing::kRealTime || unread_ || nowUs < dueUs_) return false;
  return Make(w, nowUs, signals, force_);
}

void SimAcquire::Replay(const SimAcquisition& a, int64_t nowUs) {
  const uint64_t serial = last_.serial + 1;
  last_ = a;
  last_.serial = serial;  // a new acquisition to the readers: its raster is built again
  madeWords_ = viewWords_;  // shown in its own window
  unread_ = true;
  madeUs_ = nowUs;
  drawUntilUs_ = nowUs + kDrawUs;
}

bool SimAcquire::AcquireNow(const Words& w, int64_t nowUs, TestSignal* signals) {
  return Make(w, nowUs, signals, force_);
}

}  // namespace plat
