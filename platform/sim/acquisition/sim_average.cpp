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
    Part* same = nullptr;
    for (int k = 0; k < x.parts && !same; ++k) {
      const double d = phase[i] - x.part[k].phase;
      if (std::fabs(d - std::round(d)) < kSamePhase) same = &x.part[k];
    }
    if (same) {  // one part at the weighted phase of the two
      double d = phase[i] - same->phase;
      d -= std::round(d);
      same->phase += d * w / (same->weight + w);
      same->phase -= std::floor(same->phase);
      same->weight += w;
      continue;
    }
    if (x.parts == kParts) {  // the lightest part goes to the mean
      Part* light = std::min_element(x.part, x.part + kParts,
                                     [](const Part& a, const Part& b) { return a.weight < b.weight; });
      x.mean += light->weight;
      *light = x.part[--x.parts];
    }
    x.part[x.parts++] = Part{phase[i] - std::floor(phase[i]), w};
  }
}

}  // namespace plat
