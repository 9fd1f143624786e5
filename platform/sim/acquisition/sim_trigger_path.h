// The simulated board's trigger path between an input and its comparator:
// the coupling's filter. HF reject is a first-order low-pass, LF reject a
// first-order high-pass, both with their corner at kTriggerRejectCornerHz;
// DC, AC (the level referred to the mean) and noise reject (hysteresis)
// pass the signal as it is.
#pragma once
#include "platform/sim/acquisition/sim_signals.h"

namespace plat {

constexpr double kTriggerRejectCornerHz = 50e3;
constexpr int kTrigCouplingHfReject = 2, kTrigCouplingLfReject = 3;

// The signal the comparator sees under `coupling` (the board's coupling
// codes, sim_acquire.h). A periodic shape is taken at its fundamental: its
// swing about the offset scaled by the filter's gain there, a smooth shape
// (sine, triangle) also delayed or advanced by the filter's phase; edges of
// a square or a pulse pass a high-pass whole. The high-pass passes no DC, so
// the comparator sees the signal about its mean, as the level is set.
TestSignal TriggerPathSignal(const TestSignal& s, int coupling);

}  // namespace plat
