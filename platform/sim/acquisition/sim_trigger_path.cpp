#include "platform/sim/acquisition/sim_trigger_path.h"

#include <cmath>

namespace plat {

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
