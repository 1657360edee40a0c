// tavu-tool library --db PATH scan: runs the analysis scan on the library through the real Library,
// as the program's background scan does, and prints its progress as the record case words it.
#include <iostream>

#include "analysis/AnalysisScan.h"
#include "analysis/TempoAnalyzer.h"
#include "library/LibraryRequests.h"
#include "library/TrackRecord.h"
#include "tool/LibraryActions.h"
#include "tool/LibraryJobSession.h"
#include "tool/ToolCommand.h"

namespace tavu::tool {

namespace {

// Makes the process-wide analyser for the run and lets it go at the end.
struct AnalyzerHold {
    TempoAnalyzer* analyzer = TempoAnalyzer::CreateInstance();
    ~AnalyzerHold() { TempoAnalyzer::DestroyInstance(); }
};

std::string ProgressLine(const char* what, Word counts, Word record) {
    const auto* numbers = WordToPointer<const int>(counts);
    const auto* track = WordToPointer<library::TrackRecord>(record);
    return std::string(what) + " " + std::to_string(numbers[0]) + " of " + std::to_string(numbers[1]) + ": " +
           EscapeLineText(track ? track->GetName() : std::string());
}

int RunScan(const std::string& dbPath, const std::vector<std::string>& args) {
    if (!args.empty()) return Fail("library", "scan takes no arguments", 2);
    AnalyzerHold hold;
    // Declared before the session: the Library is closed before the provider goes.
    AnalysisScan scan(hold.analyzer);
    LibraryJobSession session;
    std::string error;
    if (!session.Open(dbPath, &error, &scan)) return Fail("library", error);

    std::string latest = "scanning";
    session.onNotice = [&](Word code, Word a, Word b) {
        if (code != kNoticeCuesProgress && code != kNoticeTempoProgress) return;
        latest = ProgressLine(code == kNoticeCuesProgress ? "Creating Cue Points" : "Analyzing Song Tempo", a, b);
        std::cout << latest << "\n" << std::flush;
    };
    session.GetLibrary().Post(kRequestStartScan, 0, 0);
    // The end notice marks a run that ended; a run that could not open the file sends none, so the
    // Library's own running flag decides too, once a run has ended.
    session.WaitUntil(
        [&] {
            return session.ClaimLocked(kNoticeScanFinished) ||
                   (scan.RunsEnded() > 0 && !session.GetLibrary().IsScanRunning());
        },
        kRequestPauseScan, [&] { return latest; });

    const ScanSummary summary = scan.LastSummary();
    std::cout << "analysed: " << summary.cuesCreated + summary.temposAnalysed << "\n"
              << "cues-created: " << summary.cuesCreated << "\n"
              << "tempos-analysed: " << summary.temposAnalysed << "\n"
              << "skipped: " << summary.skipped << "\n"
              << "pending: " << summary.pending << "\n"
              << "interrupted: " << (summary.interrupted ? "yes" : "no") << "\n"
              << std::flush;
    const std::string failure = session.FirstFailure();
    if (!failure.empty()) return Fail("library", EscapeLineText(failure));
    return summary.interrupted ? 130 : 0;
}

const LibraryActionRegistration registration({
    "scan",
    "analyse the tracks that still owe cue points or a tempo",
    "usage: tavu-tool library --db PATH scan\n\n"
    "Creates the automatic cue points of every track that still owes them, then analyses the\n"
    "tempo, beat grid and peak data of every track that still owes those, the way the program's\n"
    "background scan does (audio-CD tracks of discs in a drive first). Prints one line per step:\n"
    "  Creating Cue Points N of M: NAME\n"
    "  Analyzing Song Tempo N of M: NAME\n"
    "and at the end:\n"
    "  analysed: N          steps saved (cue points and tempos)\n"
    "  cues-created: N\n"
    "  tempos-analysed: N\n"
    "  skipped: N           tracks that could not be read (they stay pending)\n"
    "  pending: N           tracks still owing a step\n"
    "  interrupted: yes|no\n"
    "Ctrl-C pauses the scan: the track under way is left as it was and the tool exits 130 once\n"
    "the scan has stopped. Exits 1 when the library file cannot be used.\n",
    RunScan,
});

}  // namespace

}  // namespace tavu::tool
