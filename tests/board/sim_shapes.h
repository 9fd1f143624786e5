// A test signal of each shape with every parameter away from its default
// (amplitude, offset, phase, duty; a pulse train of three pulses), for the
// simulated board's sample tests.
#pragma once
#include "platform/sim/acquisition/sim_acquire.h"

inline plat::TestSignal ShapeSignal(plat::SignalShape shape, double hz) {
  plat::TestSignal s;
  s.shape = shape;
  s.frequencyHz = hz;
  s.amplitudeV = 1.1;
  s.offsetV = 0.15;
  s.phase = 0.21;
  s.duty = 0.3;
  if (shape == plat::SignalShape::kTrain) {
    s.pulses = 3;
    s.widths[0] = 3e-6, s.widths[1] = 5e-6, s.widths[2] = 2e-6;
    s.heights[1] = 0.5;
    s.gapS = 4e-6;
  }
  return s;
}
