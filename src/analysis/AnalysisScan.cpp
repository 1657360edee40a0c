/*
 * Implements the locked state that the provider and its jobs share, and the provider's job
 * factory. Each accessor holds the one mutex for a single read or write. Pause moves the
 * generation on so that jobs made earlier see themselves stopped.
 */
#include "analysis/AnalysisScan.h"

#include <new>

#include "analysis/AnalysisScanJob.h"

namespace tavu {

std::uint64_t ScanState::Generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

void ScanState::Pause() {
    std::lock_guard lock(mutex_);
    ++generation_;
    unfinished_ = false;
}

bool ScanState::HasUnfinishedWork() const {
    std::lock_guard lock(mutex_);
    return unfinished_;
}

void ScanState::RunEnded(std::uint64_t generation, const ScanSummary& summary, bool workLeft) {
    std::lock_guard lock(mutex_);
    // A job made before the latest Pause never sets the flag, whatever it left undone.
    unfinished_ = workLeft && generation == generation_;
    ++runsEnded_;
    last_ = summary;
}

int ScanState::RunsEnded() const {
    std::lock_guard lock(mutex_);
    return runsEnded_;
}

ScanSummary ScanState::LastSummary() const {
    std::lock_guard lock(mutex_);
    return last_;
}

LibraryJob* AnalysisScan::CreateScanJob(const std::string& libraryPath) {
    if (!analyzer_) return nullptr;
    // With std::nothrow, a failed allocation gives nullptr, the same answer as having no analyser.
    return new (std::nothrow) AnalysisScanJob(libraryPath, state_, analyzer_);
}

}  // namespace tavu
