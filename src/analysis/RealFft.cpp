/*
 * Wraps one FFTW in-place real-to-complex plan and the buffer it runs on. Prepare sizes the buffer
 * and makes the plan, Execute runs it, and Magnitude reads bins afterwards. Planner calls share
 * one process-wide mutex.
 */
#include "analysis/RealFft.h"

#include <fftw3.h>

#include <cmath>
#include <mutex>

namespace tavu {

namespace {
std::mutex& PlannerMutex() {
    // The function-local static is built on first use, so the lock exists before any plan is made.
    static std::mutex mutex;
    return mutex;
}
}  // namespace

RealFft::~RealFft() { Destroy(); }

void RealFft::Destroy() {
    if (plan_ == nullptr) return;
    std::lock_guard lock(PlannerMutex());
    fftw_destroy_plan(static_cast<fftw_plan>(plan_));
    plan_ = nullptr;
    size_ = 0;
}

bool RealFft::Prepare(int n) {
    if (n == size_ && plan_ != nullptr) return true;
    Destroy();
    if (n <= 0) return false;
    // Sized to 2 (n/2 + 1) doubles: n = 8 gives 10 doubles (5 bins), and n = 7 gives 8 doubles (4
    // bins).
    buffer_.assign(2 * (std::size_t(n) / 2 + 1), 0.0);
    std::lock_guard lock(PlannerMutex());
    // In place: the output bins share the input's storage, as the real input is padded to
    // 2 (n/2 + 1) doubles.
    plan_ = fftw_plan_dft_r2c_1d(n, buffer_.data(), reinterpret_cast<fftw_complex*>(buffer_.data()),
                                 FFTW_ESTIMATE);
    if (plan_ == nullptr) return false;
    size_ = n;
    return true;
}

void RealFft::Execute() {
    // The buffer passed in is the one the plan was made for, so the plan's in-place layout still
    // holds.
    fftw_execute_dft_r2c(static_cast<fftw_plan>(plan_), buffer_.data(),
                         reinterpret_cast<fftw_complex*>(buffer_.data()));
}

double RealFft::Magnitude(int k) const {
    // Bin k stores its real part at 2k and its imaginary part at 2k + 1.
    return std::hypot(buffer_[2 * std::size_t(k)], buffer_[2 * std::size_t(k) + 1]);
}

}  // namespace tavu
