// TrackAnalysis: the two analyses a new track owes, run on its TrackRecord. The library only
// stores what they produce; it never calls them (the scan job does, through the ScanProvider hook,
// and so does tavu-tool).
//
// CreateCuePoints opens the track (the record's AnalysisOpenFlag), stores its length as the
// track's time, replaces the cue list by the five automatic cues and clears CuesPending.
//
// AnalyseTempo runs the process-wide TempoAnalyzer into two temporary files and takes from them
// only what the run really produced: peak data when the decoding pass completed, beat grid and tempo
// only from a run that found a tempo and whose grid reads back (whole items, a header, the header's
// fields). TempoPending is cleared after every finished run except those that could not reach the
// track or make their files (an unplugged drive, a full temporary folder): those tracks stay
// pending for a later scan instead of losing their analysis for good. A cancelled run changes
// nothing.
//
// Threads: the analysing thread (the LibraryWorker for the scan). Ownership: none.
#pragma once

#include <string>

#include "analysis/TempoAnalyzer.h"
#include "library/TrackRecord.h"

namespace tavu {

enum class CueResult { Created, CannotOpen };

struct CueRun {
    CueResult result = CueResult::CannotOpen;
    std::string error;  // why the track could not be opened
};

CueRun CreateCuePoints(library::TrackRecord& record);

enum class TempoResult {
    Stored,       // the run ended; what it produced is in the record and TempoPending is cleared
    Cancelled,    // nothing changed
    KeepPending,  // the track or a temporary file could not be opened; nothing changed
};

struct TempoRun {
    TempoResult result = TempoResult::KeepPending;
    AnalysisOutcome outcome = AnalysisOutcome::Failed;
    bool gridStored = false;
    bool peaksStored = false;
    std::string error;  // why the track or a file could not be opened, or why a grid was refused
};

TempoRun AnalyseTempo(library::TrackRecord& record, TempoAnalyzer& analyzer,
                      const TempoAnalyzer::CancelCheck& cancelCheck);

}  // namespace tavu
