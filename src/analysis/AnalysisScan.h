// AnalysisScan: the analysis scan as the Library sees it (its ScanProvider). It makes the scan jobs
// and keeps what outlives one run: whether the last run left work, whether a pause came since, and
// the last run's summary.
//
// Counts and totals live in each job and only its thread changes them. A pause (PauseScan,
// RefreshDiscs) is a generation number that moves on: a job made before it stops at its next check,
// even one still queued, and its leftover work no longer counts for the automatic restart.
//
// Threads: CreateScanJob and HasUnfinishedWork on the LibraryWorker thread, Pause on the Library's
// thread, the summary from any thread. Ownership: the Engine (or tavu-tool) owns it and keeps it
// until the Library is closed; jobs share its state, so a job never outlives what it reports to.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "analysis/TempoAnalyzer.h"
#include "library/Library.h"

namespace tavu {

// What one scan run did.
struct ScanSummary {
    int cuesCreated = 0;     // cue steps saved
    int temposAnalysed = 0;  // tempo steps saved
    int skipped = 0;         // tracks that could not be read, passed over for the rest of the run
    int pending = 0;         // tracks still owing a step when the run ended (skipped ones included)
    bool interrupted = false;
    std::string error;       // why the run ended early, when the library could not be used
};

// The state shared by the provider and its jobs.
class ScanState {
public:
    std::uint64_t Generation() const;
    void Pause();
    bool HasUnfinishedWork() const;
    // Called by a job as it ends: its work counts as unfinished only when no pause came since it
    // was made.
    void RunEnded(std::uint64_t generation, const ScanSummary& summary, bool workLeft);
    int RunsEnded() const;
    ScanSummary LastSummary() const;

private:
    mutable std::mutex mutex_;  // guards everything below; held only for these few reads and writes
    std::uint64_t generation_ = 0;
    bool unfinished_ = false;
    int runsEnded_ = 0;
    ScanSummary last_;
};

class AnalysisScan final : public ScanProvider {
public:
    // `analyzer` is the process-wide analyser; it must outlive every job (the Engine closes the
    // Library before it lets the analyser go).
    explicit AnalysisScan(TempoAnalyzer* analyzer) : analyzer_(analyzer) {}

    LibraryJob* CreateScanJob(const std::string& libraryPath) override;
    bool HasUnfinishedWork() const override { return state_->HasUnfinishedWork(); }
    void Pause() override { state_->Pause(); }

    // Runs ended so far, and what the last one did (for tavu-tool and the tests).
    int RunsEnded() const { return state_->RunsEnded(); }
    ScanSummary LastSummary() const { return state_->LastSummary(); }

private:
    TempoAnalyzer* analyzer_;
    std::shared_ptr<ScanState> state_ = std::make_shared<ScanState>();
};

}  // namespace tavu
