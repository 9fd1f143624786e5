// The simulated board's trigger path between an input and its comparator:
// the coupling's filter. HF reject is a first-order low-pass, LF reject a
// first-order high-pass, both with their corner at kTriggerRejectCornerHz;
// DC, AC (the level referred to the mean) and noise reject pass the signal
// as it is. The comparator sees the signal's noise, through the filter; a
// flat noisy level arms past the level by the hysteresis of word 224 (noise
// reject's wider).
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

// The peak of the noise the comparator sees of `s` (its added noise, and a
// noise shape's own) under `coupling`: white up to half the ADC's rate, of
// which the reject filters pass their share.
double TriggerPathNoise(const TestSignal& s, int coupling);

// Seconds from `phase` (cycles) to the first crossing of `level` by the
// noiseless shape with the slope (0 rising, 1 falling, 2 either) within two
// periods; false when none.
bool SimFindEdge(const TestSignal& s, double phase, double level, int slope, double* dt);

// The comparator over the signal with its noise (of peak `noise`, drawn
// from the absolute time `at` + t in signal seconds and the input, so one
// time always sees the same noise). A signal with edges: one draw an edge
// moves its crossing, the trigger firing where the signal crosses the level
// less the draw (jitter of up to noise / slope on the slope's own edges).
// Noise about a flat level: a new draw every ADC sample; a rising slope arms
// below level - hysteresis and fires at the first sample at or above the
// level (falling: the mirror), within 65,536 samples. Seconds from `at` to
// the trigger; false when none.
bool SimFindNoisyEdge(const TestSignal& s, long double at, double noise, double level, int slope,
                      double hysteresisV, int input, double* dt);

}  // namespace plat
