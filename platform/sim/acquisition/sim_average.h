// Average mode of the simulated FPGA: acquisition memory holds the running
// average of the acquisitions (frame n weighs 1 / min(n, count) against the
// average before it), so the raster, the maximum and minimum registers and
// every read show the average. The frames are not kept: per input, the
// average is a few parts, each the signal at one phase with its weight (the
// frames of a triggered signal share a phase and make one part; past a few
// parts the two closest become one, their fundamentals added as vectors, so
// frames spread by jitter smear the average and those of an untriggered
// signal cancel), plus the weight that cancelled, at the signal's mean;
// the frames' noise is left shrunk to the square root of the sum of their
// squared weights.
#pragma once
#include "platform/sim/acquisition/sim_signals.h"

namespace plat {

struct SimAverage {
  static constexpr int kParts = 8;
  struct Part {
    double phase = 0;  // cycles at the trigger sample
    double weight = 0;
  };
  struct Input {
    Part part[kParts + 1];  // one more while a new part is placed
    int parts = 0;
    double mean = 0;  // the weight gone to the signal's mean
  };
  int frames = 0;      // acquisitions averaged since the average started
  double noise = 1.0;  // the noise left of one frame's
  Input in[kSignalInputs];

  // Whether the average differs from the one acquisition it was made with.
  bool On() const { return frames > 1; }
  // A frame whose inputs were at `phase` at the trigger sample, averaged
  // over `count` frames at most.
  void Add(const double* phase, int count);
};

// The count of the average word (112): an index 0-12 of 2, 4, ... 8192.
int SimAverageCount(uint16_t word);

}  // namespace plat
