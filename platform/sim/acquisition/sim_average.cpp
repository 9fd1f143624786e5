#include "platform/sim/acquisition/sim_average.h"

#include <algorithm>
#include <cmath>

namespace plat {

namespace {
constexpr int kLastCountIndex = 12;
// Phases of one input closer than this (cycles) make one part: a triggered
// signal's frames differ by where the sample clock ticked and by the
// trigger's jitter.
constexpr double kSamePhase = 2e-3;
}  // namespace

int SimAverageCount(uint16_t word) { return 2 << std::min<int>(word, kLastCountIndex); }

namespace {
constexpr double kTwoPi = 6.283185307179586;

// Two parts as one: the sum of their fundamentals as vectors (exact for a
// sine), the weight their sum's length; what cancels goes to the mean.
void Merge(SimAverage::Input* x, int a, int b) {
  SimAverage::Part& p = x->part[a];
  const SimAverage::Part& q = x->part[b];
  const double re = p.weight * std::cos(kTwoPi * p.phase) + q.weight * std::cos(kTwoPi * q.phase);
  const double im = p.weight * std::sin(kTwoPi * p.phase) + q.weight * std::sin(kTwoPi * q.phase);
  const double length = std::hypot(re, im);
  x->mean += p.weight + q.weight - length;
  p.weight = length;
  const double phase = std::atan2(im, re) / kTwoPi;
  p.phase = phase - std::floor(phase);
  x->part[b] = x->part[--x->parts];
}

double Apart(double a, double b) {
  const double d = a - b;
  return std::fabs(d - std::round(d));
}
}  // namespace

void SimAverage::Add(const double* phase, int count) {
  frames = std::min(frames + 1, std::max(count, 1));
  if (frames == 1) {  // the first frame: the average is the frame
    *this = SimAverage();
    frames = 1;
  }
  const double m = double(frames), keep = (m - 1.0) / m, w = 1.0 / m;
  noise = std::sqrt(noise * noise * keep * keep + w * w);
  for (int i = 0; i < kSignalInputs; ++i) {
    Input& x = in[i];
    x.mean *= keep;
    for (int k = 0; k < x.parts; ++k) x.part[k].weight *= keep;
    x.part[x.parts++] = Part{phase[i] - std::floor(phase[i]), w};
    // The new part joins one at its phase; past kParts the two closest merge.
    int a = -1, b = -1;
    double nearest = 1.0;
    for (int j = 0; j + 1 < x.parts; ++j)
      for (int k = j + 1; k < x.parts; ++k) {
        const double d = Apart(x.part[j].phase, x.part[k].phase);
        if (d < nearest) nearest = d, a = j, b = k;
      }
    if (a >= 0 && (nearest < kSamePhase || x.parts > kParts)) Merge(&x, a, b);
  }
}

}  // namespace plat
