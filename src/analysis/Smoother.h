// Smoother: the smoothing step of the tempo analysis. Each sample is scaled by the track's level
// factor, put in offset form (s + 32767), and the output is the mean of the last 28 such values,
// back in signed form. The ring starts as silence, so the first outputs fade in from silence.
//
// The level factor comes from every fourth sample only, so other samples may scale past full
// scale: they are held at its edge. Letting them wrap around would turn the loudest moments into
// their opposite.
//
// Threads: the analysis thread. Ownership: a value owned by the run.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "analysis/AnalysisMath.h"

namespace tavu::analysis {

class Smoother {
public:
    static constexpr int kLength = 28;

    explicit Smoother(double factor) : factor_(factor) { std::fill(std::begin(ring_), std::end(ring_), 32767); }

    std::int16_t Next(std::int16_t s) {
        const double y = s * factor_;
        const std::int64_t u = SaturateOffset(s >= 0 ? std::int64_t(std::trunc(y + 32767.5))
                                                     : std::int64_t(std::trunc(y + 32767.0 - 0.5)));
        sum_ += u - ring_[next_];
        ring_[next_] = u;
        next_ = (next_ + 1) % kLength;
        // Rounded half away from zero.
        return Saturate16(std::lround(double(sum_) * (1.0 / kLength)) - 32767);
    }

private:
    double factor_;
    std::int64_t ring_[kLength];
    std::int64_t sum_ = 32767LL * kLength;
    int next_ = 0;
};

}  // namespace tavu::analysis
