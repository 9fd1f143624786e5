// The trigger crossing in an interpolated stretch of samples, which places
// interpolated traces to a fraction of a sample.
#include <algorithm>
#include <cmath>

#include "acquisition/engine/wave.h"
#include "acquisition/models/trig_system.h"
#include "core/state/sys_run_info.h"

namespace {
constexpr int kNotFound = 50;     // where a trace goes without a crossing
constexpr int kAutoStatus = 1;    // acquired in auto without a trigger
constexpr int kRisingSkip = 11;   // points skipped once below the level
constexpr int kRising = 0, kFalling = 1, kEither = 2;
constexpr int kAlternate = 1;     // mode: "either" alternates between calls
constexpr int kCrossingReach = 3; // samples from the trigger sample a crossing is looked for
// Interpolated points a sample, and the input position of the first point
// (SinxKenerl100: point k at 5 + (k + 0.5) / 100).
constexpr double kPoints = 100, kKernelLead = 5;
// The line's samples: those within kFitCodes of the level next to the
// crossing, at least kFitSamples of them; its crossing is taken within
// kFitReach samples of the interpolated one.
constexpr int kFitCodes = 8, kFitSamples = 3;
constexpr double kFitReach = 2.5;

// Rising: past the samples at or above the level, 11 more, then on while
// below; the crossing is the last point below. Bounded by len.
int Rising(const uint8_t* buf, int i, int len, int level) {
  while (i < len && buf[i] >= level) ++i;
  i += kRisingSkip;
  while (i < len && buf[i] < level) ++i;
  return i - 1;
}

int Falling(const uint8_t* buf, int i, int len, int level) {
  while (i < len && buf[i] <= level) ++i;
  while (i < len && buf[i] > level) ++i;
  return i - 1;
}

// The comparator's level: the second for the single-level types (the one
// the level knob and TRIGger:LEVel set).
int ComparatorCode(const _SysRunInfo* run) {
  const int source = std::clamp<int>(run->trigSource, 0, kTrigLevelSources - 1);
  return run->levelBlock[source].level[trig_system::ComparatorLevel(run->trigType, run->slope)].value8;
}
}  // namespace

int _wave::FitTGPoint(const uint8_t* samples, int n, int at) const {
  if (!samples || n <= 0 || at < 0) return at;
  const int level = ComparatorCode(Run());
  const double first = kKernelLead + (at + 0.5) / kPoints;  // the crossing in samples
  int lo = std::clamp(int(std::lround(first)), 0, n - 1), hi = lo;
  auto near = [&](int j) { return std::abs(samples[j] - level) <= kFitCodes; };
  if (!near(lo)) return at;
  while (lo > 0 && near(lo - 1)) --lo;
  while (hi + 1 < n && near(hi + 1)) ++hi;
  const int count = hi - lo + 1;
  if (count < kFitSamples) return at;  // too steep: the interpolated crossing stands
  double mj = 0, ms = 0;
  for (int j = lo; j <= hi; ++j) mj += j, ms += samples[j];
  mj /= count;
  ms /= count;
  double sjs = 0, sjj = 0;
  for (int j = lo; j <= hi; ++j) {
    sjs += (j - mj) * (samples[j] - ms);
    sjj += (j - mj) * (j - mj);
  }
  if (!(sjj > 0) || sjs == 0) return at;
  const double crossing = mj + (level - ms) * sjj / sjs;
  if (!(std::fabs(crossing - first) <= kFitReach)) return at;
  return int(std::lround((crossing - kKernelLead) * kPoints - 0.5));
}

int _wave::GetTGPoint(int mode, int src, const uint8_t* buf, int start, double scale, int len, int* pos) {
  if (!pos) return -1;
  *pos = kNotFound;
  const _SysRunInfo* run = Run();
  if (!buf || len <= 0) return -1;
  if (run->independentTimeBase != 1 && (src == 0 || src == 1) && run->acqStatus[src] == kAutoStatus) return -1;
  int slope = run->slope;
  if (slope == kEither && mode == kAlternate) slope = tgToggle_ ^= 1;
  const int level = ComparatorCode(run);
  const double s = std::floor(double(start) * scale);
  const int from = s > 0 ? int(std::min<double>(s, len)) : 0;
  int at;
  if (slope == kRising) {
    at = Rising(buf, from, len, level);
  } else if (slope == kFalling) {
    at = Falling(buf, from, len, level);
  } else {  // either: whichever comes first
    at = std::min(Rising(buf, from, len, level), Falling(buf, from, len, level));
  }
  if (at >= len - 1) return -1;
  *pos = at;
  return 0;
}

// Where the trigger crossing lies from sample `at` of buf[0..len), in samples
// (negative before it): the level crossed with the trigger's slope between
// two samples, the nearest to `at` within kCrossingReach samples; 0 when
// there is none, or the acquisition had no trigger.
double _wave::CrossingFrom(const uint8_t* buf, int at, int len) const {
  const _SysRunInfo* run = Run();
  const int src = run->trigSource;
  if (!buf || (src != 0 && src != 1) || run->acqStatus[src] == kAutoStatus) return 0;
  const int source = std::clamp<int>(src, 0, kTrigLevelSources - 1);
  const double level = run->levelBlock[source].level[trig_system::ComparatorLevel(run->trigType, run->slope)].value8;
  auto crossed = [&](int j) {  // between samples j - 1 and j
    const double a = buf[j - 1], b = buf[j];
    const bool up = a < level && b >= level, down = a > level && b <= level;
    return run->slope == kRising ? up : run->slope == kFalling ? down : up || down;
  };
  for (int d = 0; d <= kCrossingReach; ++d) {
    for (int j : {at - d, at + d + 1}) {
      if (j < 1 || j >= len || !crossed(j)) continue;
      const double a = buf[j - 1], b = buf[j];
      return double(j - 1 - at) + (level - a) / (b - a);
    }
  }
  return 0;
}
