// AnalysisScanJob: one run of the analysis scan, the Library's interruptible job. Each step counts
// the pending work, then takes one track: every pending cue step (disc tracks in a drive first,
// then library files) comes before any tempo step. It broadcasts 1006 before a cue step and 1007
// before a tempo step with {number, total} and the record, 1005 after each saved track, and 1008
// when the run ends, whether it ran out of work or was interrupted.
//
// Totals never shrink during a run: total = max(total, pending + done). A track that cannot be
// read is passed over for the rest of the run (for both steps) and keeps its pending bits, so a run
// left with only such tracks ends instead of picking them again for ever. A cancelled tempo step
// writes nothing and does not count. When the library file cannot be read or written the run
// reports it (1018) and ends without leaving work for an automatic restart, which would only meet
// the same lock again.
//
// Threads: run on the LibraryWorker thread; Cancel from any thread. Ownership: reference-counted,
// made by AnalysisScan::CreateScanJob.
#pragma once

#include <cstdint>
#include <memory>

#include "analysis/AnalysisScan.h"
#include "analysis/ScanQueries.h"
#include "library/LibraryJob.h"

namespace tavu {

class AnalysisScanJob final : public LibraryJob {
public:
    AnalysisScanJob(std::string libraryPath, std::shared_ptr<ScanState> state, TempoAnalyzer* analyzer);

    void Run(Notifier& reporter) override;
    int IsInterruptible() const override { return 1; }

private:
    enum class StepResult { More, Done, Failed };

    StepResult Step(Notifier& reporter);
    StepResult CueStep(Notifier& reporter, Ref<library::TrackRecord> record, const ScanTrackId& id);
    StepResult TempoStep(Notifier& reporter, Ref<library::TrackRecord> record, const ScanTrackId& id);
    StepResult Save(Notifier& reporter, library::TrackRecord& record, std::int32_t statusAsRead, int bit,
                    const ScanTrackId& id);
    // Cancelled by a request, or paused since the job was made.
    bool Stopped() const;

    const std::shared_ptr<ScanState> state_;
    const std::uint64_t generation_;
    TempoAnalyzer* const analyzer_;
    // {done, total} of each kind, broadcast by pointer; only this job's thread touches them.
    int cues_[2] = {0, 0};
    int tempo_[2] = {0, 0};
    ScanTrackSet skipped_;
    ScanSummary summary_;
};

}  // namespace tavu
