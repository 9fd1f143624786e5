#include "analysis/fft/fft_plans.h"

#include <cstdio>

#include "platform/child.h"
#include "platform/large_pages.h"
#include "platform/root.h"

namespace {
constexpr char kWisdomFile[] = "/etc/fftwf.wisdom";

struct Measure {
  int n;
  std::string wisdom;
};

// The transform runs in place: n real values in, n/2 + 1 complex values out
// over them. One buffer, not two, is half the memory a transform goes through.
float* NewBuffer(int n) { return static_cast<float*>(plat::LargeAlloc(sizeof(float) * (size_t(n / 2) + 1) * 2)); }

fftwf_complex* Spectrum(float* buffer) { return reinterpret_cast<fftwf_complex*>(buffer); }

// In the child: the fastest plan FFTW finds for n points, however long that
// takes, its wisdom written whole before it replaces the file.
void MeasureInChild(void* arg) {
  const Measure* m = static_cast<const Measure*>(arg);
  float* buffer = NewBuffer(m->n);
  if (!buffer) _Exit(1);
  fftwf_set_timelimit(FFTW_NO_TIMELIMIT);
  if (!fftwf_plan_dft_r2c_1d(m->n, buffer, Spectrum(buffer), FFTW_MEASURE)) _Exit(1);
  const std::string part = m->wisdom + ".part";
  if (!fftwf_export_wisdom_to_filename(part.c_str()) || std::rename(part.c_str(), m->wisdom.c_str()) != 0) _Exit(1);
}
}  // namespace

FftPlans::~FftPlans() {
  plat::StopChild(child_);
  Drop();
}

void FftPlans::Drop() {
  if (plan_) fftwf_destroy_plan(plan_);
  plat::LargeFree(buffer_);
  plan_ = nullptr, buffer_ = nullptr, n_ = 0, measured_ = false;
}

bool FftPlans::Replan(unsigned flags) {
  fftwf_plan p = fftwf_plan_dft_r2c_1d(n_, buffer_, Spectrum(buffer_), flags);
  if (!p) return false;
  if (plan_) fftwf_destroy_plan(plan_);
  plan_ = p;
  return true;
}

// A child that ended leaves its wisdom in the file: the plan of the count in
// use is made from it when it covers that count.
void FftPlans::TakeMeasurement() {
  if (child_ < 0) return;
  const int ended = plat::ChildEnded(child_);
  if (ended == 0) return;
  child_ = -1;
  if (ended == 1 && fftwf_import_wisdom_from_filename(wisdom_.c_str()) && plan_ && !measured_)
    measured_ = Replan(FFTW_MEASURE | FFTW_WISDOM_ONLY);
}

bool FftPlans::Get(int n, float** in, fftwf_complex** out, fftwf_plan* plan) {
  if (!wisdomRead_) {
    wisdomRead_ = true;
    if (!plat::RootDir().empty()) wisdom_ = plat::MapPath(kWisdomFile);
    if (!wisdom_.empty()) fftwf_import_wisdom_from_filename(wisdom_.c_str());  // none yet: nothing measured
  }
  TakeMeasurement();
  if (n != n_) {
    Drop();
    buffer_ = NewBuffer(n);
    n_ = n;
    measured_ = buffer_ && Replan(FFTW_MEASURE | FFTW_WISDOM_ONLY);
    if (!measured_ && !(buffer_ && Replan(FFTW_ESTIMATE))) {
      Drop();
      return false;
    }
  }
  if (!measured_ && child_ < 0 && !wisdom_.empty() && asked_.insert(n).second) {
    static Measure m;  // read by the child alone, in its own copy of the process
    m = Measure{n, wisdom_};
    child_ = plat::StartChild(MeasureInChild, &m);
  }
  *in = buffer_, *out = Spectrum(buffer_), *plan = plan_;
  return true;
}
