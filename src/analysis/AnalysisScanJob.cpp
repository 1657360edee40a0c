/*
 * Runs one scan job on the worker thread: Run opens the connection, then calls Step until it stops
 * returning More or Stopped turns true. Each Step recounts pending work, picks one track, and
 * hands it to CueStep or TempoStep. Those pass a finished track to Save, or add it to skipped_.
 * The summary is filled as the run goes and handed to ScanState::RunEnded exactly once, on either
 * the open-failure path or the normal end.
 */
#include "analysis/AnalysisScanJob.h"

#include <algorithm>

#include "analysis/TrackAnalysis.h"
#include "library/LibraryRequests.h"
#include "library/LibrarySchema.h"

namespace tavu {

// state_ is declared before generation_, so it has already been moved in when generation_ reads
// it. Taking the generation here rather than in Run lets a Pause that comes while the job is
// queued stop it.
AnalysisScanJob::AnalysisScanJob(std::string libraryPath, std::shared_ptr<ScanState> state, TempoAnalyzer* analyzer)
    : LibraryJob(std::move(libraryPath), kRequestStartScan),
      state_(std::move(state)),
      generation_(state_->Generation()),
      analyzer_(analyzer) {}

bool AnalysisScanJob::Stopped() const { return IsCancelled() || state_->Generation() != generation_; }

void AnalysisScanJob::Run(Notifier& reporter) {
    // A run that cannot open the library reports no work left, so no automatic restart follows.
    if (!OpenConnection(reporter)) {
        summary_.error = "cannot open the library file";
        state_->RunEnded(generation_, summary_, false);
        return;
    }
    StepResult result = StepResult::More;
    while (result == StepResult::More && !Stopped()) result = Step(reporter);
    // Only a loop left by Stopped still holds More; Done and Failed both give false, so a failed
    // run leaves no work for a restart.
    summary_.interrupted = result == StepResult::More;
    summary_.skipped = static_cast<int>(skipped_.size());
    std::string ignored;
    // -1 marks a count that itself failed; its error text is dropped.
    if (!CountUnanalysedTracks(Db(), &summary_.pending, &ignored)) summary_.pending = -1;
    CloseConnection();
    state_->RunEnded(generation_, summary_, summary_.interrupted);
    // Broadcast after RunEnded, so anyone reading LastSummary on this notice sees this run.
    reporter.Broadcast(kNoticeScanFinished, 0, 0);
}

AnalysisScanJob::StepResult AnalysisScanJob::Step(Notifier& reporter) {
    std::string error;
    int pendingCues = 0, pendingTempo = 0;
    if (!CountPendingTracks(Db(), library::kStatusCuesPending, skipped_, &pendingCues, &error) ||
        !CountPendingTracks(Db(), library::kStatusTempoPending, skipped_, &pendingTempo, &error)) {
        summary_.error = error;
        ReportFailure(reporter, error);
        return StepResult::Failed;
    }
    // Example: 3 done and 5 pending give a total of 8; after one more step, 4 done and 4 pending
    // keep it at 8; a newly pending track (4 + 5) raises it to 9.
    cues_[1] = std::max(cues_[1], pendingCues + cues_[0]);
    tempo_[1] = std::max(tempo_[1], pendingTempo + tempo_[0]);

    // Cue bit first, and the loop returns on the first track found, so each Step handles at most
    // one track and no tempo step runs while a cue step is pending.
    for (const int bit : {library::kStatusCuesPending, library::kStatusTempoPending}) {
        Ref<library::TrackRecord> record;
        ScanTrackId id;
        if (!FindPendingTrack(Db(), bit, &skipped_, &record, &id, &error)) {
            summary_.error = error;
            ReportFailure(reporter, error);
            return StepResult::Failed;
        }
        // A null record with success means nothing pending for this bit outside skipped_.
        if (!record) continue;
        return bit == library::kStatusCuesPending ? CueStep(reporter, std::move(record), id)
                                                  : TempoStep(reporter, std::move(record), id);
    }
    // Nothing left but tracks this run could not read: the run is over and its counts start
    // again from zero next time.
    cues_[0] = cues_[1] = tempo_[0] = tempo_[1] = 0;
    return StepResult::Done;
}

AnalysisScanJob::StepResult AnalysisScanJob::CueStep(Notifier& reporter, Ref<library::TrackRecord> record,
                                                     const ScanTrackId& id) {
    const std::int32_t statusAsRead = record->GetStatus();
    // Counted before the broadcast, so the notice carries this track's 1-based number; a failed
    // cue step stays counted.
    ++cues_[0];
    reporter.Broadcast(kNoticeCuesProgress, PointerToWord(cues_), PointerToWord(record.get()));
    if (CreateCuePoints(*record).result != CueResult::Created) {
        skipped_.insert(id);
        return StepResult::More;
    }
    const StepResult saved = Save(reporter, *record, statusAsRead, library::kStatusCuesPending, id);
    if (saved == StepResult::More) ++summary_.cuesCreated;
    return saved;
}

AnalysisScanJob::StepResult AnalysisScanJob::TempoStep(Notifier& reporter, Ref<library::TrackRecord> record,
                                                       const ScanTrackId& id) {
    const std::int32_t statusAsRead = record->GetStatus();
    ++tempo_[0];
    reporter.Broadcast(kNoticeTempoProgress, PointerToWord(tempo_), PointerToWord(record.get()));
    // The analyser polls this lambda, so a cancel or pause can end the step mid-track.
    const TempoRun run = AnalyseTempo(*record, *analyzer_, [this] { return Stopped(); });
    if (run.result == TempoResult::Cancelled) {
        --tempo_[0];  // the track is still pending and will be counted again
        return StepResult::More;
    }
    if (run.result == TempoResult::KeepPending) {
        skipped_.insert(id);
        return StepResult::More;
    }
    const StepResult saved = Save(reporter, *record, statusAsRead, library::kStatusTempoPending, id);
    if (saved == StepResult::More) ++summary_.temposAnalysed;
    return saved;
}

AnalysisScanJob::StepResult AnalysisScanJob::Save(Notifier& reporter, library::TrackRecord& record,
                                                  std::int32_t statusAsRead, int bit, const ScanTrackId& id) {
    std::string error;
    const int saved = SaveAnalysedTrack(Db(), record, statusAsRead, bit, &error);
    if (saved == 5) {  // removed while it was analysed
        skipped_.insert(id);
        return StepResult::More;
    }
    // Any other nonzero result ends the run as Failed; the saved notice follows only a result of
    // 0.
    if (saved != 0) {
        summary_.error = error;
        ReportFailure(reporter, error);
        return StepResult::Failed;
    }
    reporter.Broadcast(kNoticeTracksSaved, 0, 0);
    return StepResult::More;
}

}  // namespace tavu
