/*
 * Holds the single process-wide analyser, created by the first CreateInstance and destroyed by the
 * last matching DestroyInstance, and runs one track per AnalyzeTrack call. Each call resets the
 * analyser's tempo, cancellation, report and status, then hands the work to a Run, whose writes
 * land in the analyser's report.
 */
#include "analysis/TempoAnalyzer.h"

#include <mutex>

#include "analysis/TempoRun.h"

namespace tavu {

namespace {
std::mutex gMutex;
int gUsers = 0;  // guarded by gMutex
std::atomic<TempoAnalyzer*> gInstance{nullptr};
}  // namespace

TempoAnalyzer* TempoAnalyzer::CreateInstance() {
    std::lock_guard lock(gMutex);
    // Only the first user creates the analyser; later callers get the same pointer back.
    if (gUsers++ == 0) gInstance.store(new TempoAnalyzer, std::memory_order_release);
    return gInstance.load(std::memory_order_acquire);
}

void TempoAnalyzer::DestroyInstance() {
    std::lock_guard lock(gMutex);
    // An unmatched DestroyInstance is ignored, so the count never goes negative.
    if (gUsers == 0) return;
    if (--gUsers == 0) delete gInstance.exchange(nullptr, std::memory_order_acq_rel);
}

TempoAnalyzer* TempoAnalyzer::Instance() { return gInstance.load(std::memory_order_acquire); }

const char* OutcomeName(AnalysisOutcome outcome) {
    switch (outcome) {
        case AnalysisOutcome::Tempo: return "tempo";
        case AnalysisOutcome::NoTempo: return "no-tempo";
        case AnalysisOutcome::TooShort: return "too-short";
        case AnalysisOutcome::LongTrack: return "long-track";
        case AnalysisOutcome::Cancelled: return "cancelled";
        case AnalysisOutcome::CannotOpen: return "cannot-open";
        case AnalysisOutcome::NoTempFile: return "no-temp-file";
        case AnalysisOutcome::Failed: return "failed";
    }
    // Reached only for a value outside the enumerators.
    return "failed";
}

int TempoAnalyzer::AnalyzeTrack(const CancelCheck& cancelCheck, const std::string& path,
                                const std::string& beatPath, const std::string& peakPath, std::int64_t audioStart) {
    bool idle = false;
    // A second call during a run returns kAnalysisBusy without touching the running analysis's
    // state.
    if (!running_.compare_exchange_strong(idle, true)) return kAnalysisBusy;
    // Nothing of the previous run survives into this one: not its tempo, not its cancellation.
    bpm_ = 0.0f;
    cancelled_.store(false, std::memory_order_relaxed);
    report_ = AnalysisReport{};
    currentStatus_.store(0);
    // The Run's destructor also runs while an exception unwinds, so its temporary files are
    // removed on that path too.
    try {
        Run run(*this, cancelCheck);
        run.Analyze(path, beatPath, peakPath, audioStart);
    } catch (...) {
        bpm_ = 0.0f;
        report_.status = kAnalysisException;
        report_.outcome = AnalysisOutcome::Failed;
        report_.bpm = 0.0f;
    }
    running_.store(false);
    return report_.status;
}

}  // namespace tavu
