// The FFTW plan of the spectrum's transform and the buffers it runs on.
#pragma once
#include <fftw3.h>

#include <set>
#include <string>

// One point count's buffers and plan, kept while the count stays. A count
// measured before (the wisdom kept in the instrument root) is planned at once
// as measured; another is estimated at once while a child process measures
// it and keeps what it found in the wisdom, and its plan turns to the
// measured one when that is done. Without a root nothing is measured.
class FftPlans {
 public:
  FftPlans() = default;
  FftPlans(const FftPlans&) = delete;
  FftPlans& operator=(const FftPlans&) = delete;
  ~FftPlans();
  // False when the buffer or the plan can not be had. The transform is in
  // place: `out` lies over `in`.
  bool Get(int n, float** in, fftwf_complex** out, fftwf_plan* plan);

 private:
  void Drop();
  void TakeMeasurement();
  bool Replan(unsigned flags);

  int n_ = 0;
  float* buffer_ = nullptr;  // the input, overwritten by the spectrum
  fftwf_plan plan_ = nullptr;
  bool measured_ = false;
  bool wisdomRead_ = false;
  std::string wisdom_;  // the root's wisdom file; empty without a root
  int child_ = -1;      // the measuring child
  std::set<int> asked_;  // counts a child measured or measures
};
