/*
 * Keeps 16-bit samples in a temporary file. Sample index i maps to byte offset 2i. count_ grows
 * only through a successful Append, and it bounds every Write and Read.
 */
#include "analysis/SampleFile.h"

namespace tavu {

bool SampleFile::Append(const std::int16_t* samples, std::size_t n) {
    // Writes at the current end, and count_ grows only when the write succeeds.
    if (!file_.WriteAt(count_ * 2, samples, n * 2)) return false;
    count_ += std::int64_t(n);
    return true;
}

bool SampleFile::Write(std::int64_t first, const std::int16_t* samples, std::size_t n) {
    if (first < 0 || first + std::int64_t(n) > count_) return false;
    return file_.WriteAt(first * 2, samples, n * 2);
}

bool SampleFile::Read(std::int64_t first, std::int16_t* samples, std::size_t n) const {
    if (first < 0 || first + std::int64_t(n) > count_) return false;
    return file_.ReadAt(first * 2, samples, n * 2);
}

}  // namespace tavu
