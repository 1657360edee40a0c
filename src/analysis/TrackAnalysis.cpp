/*
 * Runs the two analyses a track owes and copies their results into its library record.
 * CreateCuePoints opens the file through a MultiFormatSource, waits until its full length is
 * available, detects the automatic cues and writes them, the length and a cleared CuesPending bit
 * to the record. AnalyseTempo makes two temporary files, passes them with the record's start cue
 * to the shared TempoAnalyzer, then reads peak data and a beat grid back from them according to
 * the analyzer's report before clearing TempoPending.
 */
#include "analysis/TrackAnalysis.h"

#include "analysis/AutoCues.h"
#include "analysis/BeatGridReader.h"
#include "core/RefObject.h"
#include "core/TempFile.h"
#include "library/LibrarySchema.h"
#include "sources/MultiFormatSource.h"

namespace tavu {

namespace {

// Reads in 64 KiB chunks; a file that cannot be opened and an empty file both give "", which
// AnalyseTempo treats as nothing to store.
std::string ReadWholeFile(const std::string& path) {
    std::string bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return bytes;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    std::fclose(file);
    return bytes;
}

// The automatic start cue (index 1), the beat file's audiostart; 0 when the track has none.
std::int64_t AudioStartOf(const library::TrackRecord& record) {
    library::CueList* cues = nullptr;
    if (record.GetCueList(&cues) != 0) return 0;
    const auto list = Ref<library::CueList>::Adopt(cues);
    // Fewer than two points means there is no index 1, and a negative position is clamped to 0 as
    // well.
    if (list->Points().size() < 2) return 0;
    const std::int64_t start = list->Points()[1].position;
    return start > 0 ? start : 0;
}

}  // namespace

CueRun CreateCuePoints(library::TrackRecord& record) {
    CueRun run;
    MultiFormatSource source;
    source.Configure(2048, 2, 44100);
    const std::string path = record.GetFilePath();
    // Only a return of exactly 1 counts as opened; without an error text from the source the error
    // becomes "cannot open <path>", and the failed source is still closed.
    if (source.Open(path.c_str(), record.AnalysisOpenFlag()) != 1) {
        run.error = source.GetOpenError() ? source.GetOpenError() : "";
        if (run.error.empty()) run.error = "cannot open " + path;
        source.Close();
        return run;
    }
    // The length must be known in full before the end of the track can be found.
    while (source.GetAvailableLength() < source.GetLength() && source.Idle() != 0) {
    }
    // Detection also runs when Idle returned 0 before the whole length was known.
    const AutoCuePositions positions = DetectAutoCues(source);
    source.Close();

    auto list = Ref<library::CueList>::Adopt(new library::CueList);
    // The record's cue list is replaced, not merged with the old one.
    list->Points() = AutomaticCueList(positions);
    record.SetCueList(list.get());
    record.EditFields([&](library::TrackFields& fields) {
        fields.time = positions.length;
        fields.status &= ~library::kStatusCuesPending;
    });
    run.result = CueResult::Created;
    return run;
}

TempoRun AnalyseTempo(library::TrackRecord& record, TempoAnalyzer& analyzer,
                      const TempoAnalyzer::CancelCheck& cancelCheck) {
    TempoRun run;
    TempFile beatFile, peakFile;
    // Either file failing gives NoTempFile with KeepPending; the error is the beat file's when it
    // has one, else the peak file's.
    if (!beatFile.Create("vxlBeat") || !peakFile.Create("vxlPeak")) {
        run.outcome = AnalysisOutcome::NoTempFile;
        run.error = !beatFile.Error().empty() ? beatFile.Error() : peakFile.Error();
        return run;
    }
    const int status =
        analyzer.AnalyzeTrack(cancelCheck, record.GetFilePath(), beatFile.Path(), peakFile.Path(), AudioStartOf(record));
    if (status == kAnalysisBusy) {  // another caller's run: nothing of this track was looked at
        run.error = "the tempo analyser is busy";
        return run;
    }
    // A busy analyser leaves the result at KeepPending, so the track stays pending for a later
    // scan.
    const AnalysisReport& report = analyzer.LastReport();
    run.outcome = report.outcome;
    // IsCancelled is checked too, so a cancel that arrives after the run ended with another
    // outcome still returns before anything is written.
    if (report.outcome == AnalysisOutcome::Cancelled || analyzer.IsCancelled()) {
        run.result = TempoResult::Cancelled;
        return run;
    }
    if (report.outcome == AnalysisOutcome::CannotOpen || report.outcome == AnalysisOutcome::NoTempFile) {
        run.error = report.error;
        return run;
    }

    // Peaks are stored whenever the decoding pass completed, even when no tempo was found.
    if (report.peaksComplete) {
        const std::string peaks = ReadWholeFile(peakFile.Path());
        if (!peaks.empty()) {
            record.SetPeakData(std::vector<std::uint8_t>(peaks.begin(), peaks.end()));
            run.peaksStored = true;
        }
    }
    if (report.outcome == AnalysisOutcome::Tempo) {
        std::vector<std::int64_t> items;
        std::string problem;
        // The grid and BPM are stored only when the bytes parse and ReadBeatGrid finds them valid;
        // otherwise run.error carries the refusal.
        if (BeatGridItemsFromBytes(ReadWholeFile(beatFile.Path()), &items, &problem)) {
            const BeatGridView view = ReadBeatGrid(items);
            if (view.valid) {
                record.SetBeatGrid(std::move(items));
                record.SetBpm(analyzer.GetBpm());
                run.gridStored = true;
            } else {
                problem = view.error;
            }
        }
        run.error = problem;
    }
    // Reached for every other outcome, Failed included, so a track whose analysis found nothing is
    // not analysed again.
    record.EditFields([](library::TrackFields& fields) { fields.status &= ~library::kStatusTempoPending; });
    run.result = TempoResult::Stored;
    return run;
}

}  // namespace tavu
