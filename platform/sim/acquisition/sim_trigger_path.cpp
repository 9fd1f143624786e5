#include "platform/sim/acquisition/sim_trigger_path.h"

#include <algorithm>
#include <cmath>

namespace plat {

namespace {
constexpr int kEdgeSteps = 2048;  // two periods, 1024 steps each
constexpr int kBisections = 60;
constexpr double kAdcPeriodS = 1e-9;          // the comparator's noise changes every ADC sample
constexpr double kNoiseBandHz = 0.5 / kAdcPeriodS;  // the noise's band: up to half the ADC rate
constexpr int kNoisySteps = 1 << 16;          // steps looked at one by one per search, at most
constexpr int kSettleSteps = 256;             // steps before the start looked at for the state there
constexpr int kNoisyEdges = 4;                // edges an edge search looks at
constexpr long double kEdgeKeysPerCycle = 4;  // an edge's draw keyed by its quarter period
constexpr double kEdgeStepCycles = 1e-6;      // past an edge to look for the next
constexpr double kPiOverTwo = 1.5707963267948966;

double Frac(long double x) { return double(x - std::floor(x)); }

}  // namespace

// Seconds from `phase` (cycles) to the first crossing of `level` with the
// slope (0 rising, 1 falling, 2 either) within two periods; false when none.
bool SimFindEdge(const TestSignal& s, double phase, double level, int slope, double* dt) {
  if (!s.HasEdges() || s.shape == SignalShape::kNoise) return false;
  const double f = s.frequencyHz, h = 1.0 / (f * (kEdgeSteps / 2));
  if (s.shape == SignalShape::kSquare || s.shape == SignalShape::kPulse) {
    // Edges however narrow the pulse: rising at each period start, falling
    // at the duty (a square's half period).
    const double lowV = s.offsetV - s.amplitudeV, highV = s.offsetV + s.amplitudeV;
    const double fall = s.shape == SignalShape::kSquare ? 0.5 : (s.duty > 0 && s.duty < 1 ? s.duty : 0.5);
    const double p = phase - std::floor(phase);
    const double toRise = p == 0.0 ? 0.0 : 1.0 - p, toFall = fall >= p ? fall - p : fall + 1.0 - p;
    const bool up = level > lowV && level <= highV, down = level >= lowV && level < highV;
    double best = -1;
    if (slope != 1 && up) best = toRise;
    if (slope != 0 && down && (best < 0 || toFall < best)) best = toFall;
    if (best < 0) return false;
    *dt = best / f;
    return true;
  }
  auto v = [&](double t) { return SignalVolts(s, phase + f * t, 0) - level; };
  auto crossed = [&](double before, double after) {
    bool up = before < 0 && after >= 0, down = before > 0 && after <= 0;
    return slope == 0 ? up : slope == 1 ? down : up || down;
  };
  double prev = v(0);
  for (int k = 1; k <= kEdgeSteps; ++k) {
    double cur = v(k * h);
    if (crossed(prev, cur)) {
      double lo = (k - 1) * h, hi = k * h;
      const double vlo = prev;
      for (int i = 0; i < kBisections; ++i) {
        double mid = 0.5 * (lo + hi);
        if (crossed(vlo, v(mid))) hi = mid;
        else lo = mid;
      }
      *dt = hi;
      return true;
    }
    prev = cur;
  }
  return false;
}


TestSignal TriggerPathSignal(const TestSignal& s, int coupling) {
  const bool lowPass = coupling == kTrigCouplingHfReject, highPass = coupling == kTrigCouplingLfReject;
  const bool periodic = s.shape == SignalShape::kSine || s.shape == SignalShape::kTriangle ||
                        s.shape == SignalShape::kSquare || s.shape == SignalShape::kPulse;
  if ((!lowPass && !highPass) || !periodic || !(s.frequencyHz > 0)) return s;
  const bool edges = s.shape == SignalShape::kSquare || s.shape == SignalShape::kPulse;
  if (highPass && edges) return s;
  constexpr double kTwoPi = 6.283185307179586;
  const double x = s.frequencyHz / kTriggerRejectCornerHz, root = std::sqrt(1 + x * x);
  // Low-pass 1 / (1 + jx): gain 1 / root, phase -atan(x); high-pass jx / (1 + jx):
  // gain x / root, phase pi/2 - atan(x).
  const double gain = lowPass ? 1 / root : x / root;
  const double lag = lowPass ? -std::atan(x) : kTwoPi / 4 - std::atan(x);
  TestSignal f = s;
  f.amplitudeV = s.amplitudeV * gain;
  if (!edges) f.phase = s.phase + lag / kTwoPi;
  return f;
}

}  // namespace plat

namespace plat {

double TriggerPathNoise(const TestSignal& s, int coupling) {
  double n = s.noiseV;
  if (s.shape == SignalShape::kNoise) n += s.amplitudeV;
  if (!(n > 0)) return 0.0;
  // White up to kNoiseBandHz; a first-order filter passes its noise
  // bandwidth, the corner x pi / 2, of it: the rest for the high-pass.
  const double share = kTriggerRejectCornerHz * kPiOverTwo / kNoiseBandHz;
  if (coupling == kTrigCouplingHfReject) return n * std::sqrt(share);
  if (coupling == kTrigCouplingLfReject) return n * std::sqrt(1.0 - share);
  return n;
}

namespace {
// A rising comparator with hysteresis over noise about a flat level `clean`
// (`sign` -1 turns a falling search into a rising one): it arms below
// level - hysteresis and fires at the first step at or above the level.
struct FlatComparator {
  double clean, level, hyst, noise;
  long double at;
  uint64_t salt;
  double step;
  double Noise(int64_t k) const { return noise * UnitNoise(uint64_t(k) * 0x9E3779B97F4A7C15ull ^ salt); }
  int64_t StepAt(double tau) const { return int64_t(std::floor((at + tau) / step)); }
  // The first firing at or after the start within `reach` seconds, the
  // comparator's state there being what the `before` seconds before left.
  bool Fire(double before, double reach, double* dt) const {
    // Never firing, or never arming: the noise cannot reach the level, or
    // below the hysteresis.
    if (clean + noise < level || clean - noise >= level - hyst) return false;
    bool armed = false;
    int looked = 0;
    for (double tau = double((long double)StepAt(-before) * step - at); tau <= reach; tau += step) {
      const double v = clean + Noise(StepAt(tau));
      if (armed && v >= level) {
        if (tau >= 0) {
          *dt = tau;
          return true;
        }
        armed = false;  // fired before the start
      }
      if (v < level - hyst) armed = true;
      if (++looked > kNoisySteps) return false;
    }
    return false;
  }
};
}  // namespace

bool SimFindNoisyEdge(const TestSignal& s, long double at, double noise, double level, int slope,
                      double hysteresisV, int input, double* dt) {
  const uint64_t salt = uint64_t(input + 1) << 58;
  if (!s.HasEdges() || s.shape == SignalShape::kNoise) {
    // Nothing but noise about a level: the comparator follows it step by step.
    const double step = kAdcPeriodS, reach = kNoisySteps * step, before = kSettleSteps * step;
    const double flat = s.shape == SignalShape::kNoise ? s.offsetV : SignalVolts(s, 0.0, 0);
    bool found = false;
    for (int dir = 0; dir < 2; ++dir) {
      if ((dir == 0 && slope == 1) || (dir == 1 && slope == 0)) continue;
      const double sign = dir == 0 ? 1.0 : -1.0;
      const FlatComparator c{sign * flat, sign * level, std::max(0.0, hysteresisV), noise, at,
                             salt ^ uint64_t(dir) << 57, step};
      double t = 0;
      if (c.Fire(before, found ? std::min(reach, *dt) : reach, &t) && (!found || t < *dt)) {
        *dt = t;
        found = true;
      }
    }
    return found;
  }
  // An edge: the noise the comparator sees as the signal passes the level
  // moves the crossing, one draw an edge: it fires where the signal crosses
  // the level less the draw, within a quarter period of the noiseless one.
  const double f = s.frequencyHz, quarter = 0.25 / f, phase = Frac(at * f);
  double from = 0;
  for (int edge = 0; edge < kNoisyEdges; ++edge) {
    double d = 0;
    if (!SimFindEdge(s, Frac(phase + f * from), level, slope, &d)) return false;
    const double clean = from + d;
    const long double when = (at + clean) * f;  // cycles: the edge's own key
    const uint64_t key = uint64_t(int64_t(std::floor(when * kEdgeKeysPerCycle + 0.5L)));
    const double moved = level - noise * UnitNoise(key * 0x9E3779B97F4A7C15ull ^ salt);
    double e = 0;
    if (SimFindEdge(s, Frac(phase + f * (clean - quarter)), moved, slope, &e)) {
      const double t = clean - quarter + e;
      if (t >= 0 && t <= clean + quarter) {
        *dt = t;
        return true;
      }
    }
    from = clean + kEdgeStepCycles / f;  // this edge fired before now: the next
  }
  return false;
}

}  // namespace plat
