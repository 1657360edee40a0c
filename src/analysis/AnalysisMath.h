// Number conversions the tempo analysis relies on. The stages convert reals to integers in two
// ways only, and the last digit of a tempo depends on which: RoundHalfUp where a value is rounded,
// plain truncation toward zero everywhere else. Do not replace these with std::round or lround,
// which treat negative halves differently.
#pragma once

#include <cmath>
#include <cstdint>

namespace tavu::analysis {

// trunc(x + 0.5) for x >= 0, trunc(x - 0.49) below.
inline std::int64_t RoundHalfUp(double x) {
    return x >= 0.0 ? std::int64_t(std::trunc(x + 0.5)) : std::int64_t(std::trunc(x - 0.49));
}

// Clamps to the signed 16-bit sample range used throughout the analysis.
inline std::int16_t Saturate16(std::int64_t value) {
    return value > 32767 ? std::int16_t(32767) : value < -32768 ? std::int16_t(-32768) : std::int16_t(value);
}

// An offset-form value (s + 32767) kept in [0, 65534], the range of a 16-bit sample.
inline std::int64_t SaturateOffset(std::int64_t u) { return u < 0 ? 0 : u > 65534 ? 65534 : u; }

}  // namespace tavu::analysis
