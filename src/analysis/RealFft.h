// RealFft: a forward real-to-complex FFT of size N computed in place, over one buffer of
// 2 (N/2 + 1) doubles: the N real inputs go in the first N places, and the N/2 + 1 unnormalised
// complex bins (re, im pairs) come out over the whole buffer. Plans are made with FFTW_ESTIMATE,
// which is deterministic and leaves the buffer alone.
//
// FFTW's planner is not thread-safe, so plan creation and destruction take one process-wide lock;
// executing a plan does not.
//
// Threads: one owner; any number of RealFfts on different threads. Ownership: owns its plan and
// buffer.
#pragma once

#include <cstddef>
#include <vector>

namespace tavu {

class RealFft {
public:
    RealFft() = default;
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    // Makes a plan for size n unless one exists already; false when FFTW cannot make it.
    bool Prepare(int n);
    int Size() const { return size_; }
    // The in-place buffer: fill Input()[0 .. N) and call Execute.
    double* Input() { return buffer_.data(); }
    void Execute();
    // Magnitude of bin k (0 <= k <= N/2) after Execute.
    double Magnitude(int k) const;

private:
    void Destroy();

    int size_ = 0;
    void* plan_ = nullptr;  // fftw_plan
    std::vector<double> buffer_;
};

}  // namespace tavu
