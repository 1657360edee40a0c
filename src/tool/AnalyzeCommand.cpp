// tavu-tool analyze: runs the tempo analysis on audio files, one after another, and prints what it
// found, one block of "key: value" lines per file. Ctrl-C cancels the analysis under way: nothing
// of it is kept and the tool exits with 130.
#include <charconv>
#include <csignal>
#include <iostream>
#include <optional>

#include "analysis/TempoAnalyzer.h"
#include "core/TempFile.h"
#include "tool/ToolCommand.h"

namespace tavu::tool {

namespace {

// Set only by the SIGINT handler, and read both between files and by the analyzer's cancel
// callback. RunAnalyze clears it before installing the handler and reads it once more at the end
// to choose exit code 130.
std::atomic<bool> gInterrupted{false};

// C linkage lets it be handed to std::signal. It only stores into the atomic flag and leaves all
// reporting and cleanup to the loop in RunAnalyze.
extern "C" void OnInterrupt(int) { gInterrupted.store(true); }

// Filled by ParseOptions. An empty beatFile or peakFile means each file gets a temporary output of
// its own instead.
struct AnalyzeOptions {
    std::vector<std::string> files;
    // The start cue in frames, passed unchanged to every file's analysis.
    std::int64_t audioStart = 0;
    std::string beatFile;
    std::string peakFile;
};

// Returns the usage error text, or an empty string when the arguments are acceptable. Options are
// written as they are read, so on error `options` may be partly filled. Example: {"a.wav",
// "--beat-file", "b.dat", "c.wav"} collects both files and then fails the one-FILE rule.
std::string ParseOptions(const std::vector<std::string>& args, AnalyzeOptions& options) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--audio-start" || arg == "--beat-file" || arg == "--peak-file") {
            // A value option given as the last argument fails here, e.g. a lone "--peak-file"
            // gives "--peak-file needs a value".
            if (i + 1 >= args.size()) return arg + " needs a value";
            // The pre-increment consumes the value, so the loop does not treat it as an argument.
            // A value that itself starts with "--" is still taken as the value.
            const std::string& value = args[++i];
            if (arg == "--audio-start") {
                const auto frames = ParseInteger(value);
                if (!frames) return "--audio-start needs a whole number of frames";
                options.audioStart = *frames;
            } else if (arg == "--beat-file") {
                options.beatFile = value;
            } else {
                options.peakFile = value;
            }
            continue;
        }
        // Any other argument starting with "--" is rejected. Everything else, a lone "-" included,
        // counts as a FILE.
        if (arg.starts_with("--")) return "unknown option " + arg;
        options.files.push_back(arg);
    }
    if (options.files.empty()) return "expected at least one FILE";
    // With several files, the same fixed OUT path would be passed to every analysis in turn.
    if (options.files.size() > 1 && (!options.beatFile.empty() || !options.peakFile.empty()))
        return "--beat-file and --peak-file take one FILE";
    return {};
}

// Fixed-point text with '.' whatever the locale.
std::string Fixed(double value, int decimals) {
    // std::to_chars ignores the locale, which is why it is used instead of a stream. 64 bytes hold
    // the fixed text of the values printed here with 2 or 3 decimals.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    // to_chars writes no terminating null, so the string is built from the start of the buffer up
    // to result.ptr.
    return std::string(text, result.ptr);
}

void PrintReport(const std::string& path, const AnalysisReport& report) {
    // A zero sample rate falls back to 0.0 instead of dividing by zero. Example: frame 22050 at
    // 44100 Hz gives 0.500.
    const double firstBeatSeconds =
        report.sampleRate > 0 ? double(report.firstBeatFrame) / report.sampleRate : 0.0;
    // The reported time is the sum of the five stage timings in the report.
    const double seconds = report.decodeSeconds + report.envelopeSeconds + report.spectrumSeconds +
                           report.combSeconds + report.gridSeconds;
    std::cout << "file: " << path << "\n"
              << "status: " << report.status << "\n"
              << "outcome: " << OutcomeName(report.outcome) << "\n"
              << "bpm: " << Fixed(report.bpm, 2) << "\n"
              << "first-beat-frame: " << report.firstBeatFrame << "\n"
              << "first-beat-seconds: " << Fixed(firstBeatSeconds, 3) << "\n"
              << "grid-entries: " << report.gridEntries << "\n"
              << "triggered: " << report.triggered << "\n"
              << "bar-starts: " << report.barStarts << "\n"
              << "sample-rate: " << report.sampleRate << "\n"
              << "peak-bytes: " << report.peakBytes << "\n"
              << "seconds: " << Fixed(seconds, 3) << "\n";
}

// Parses the arguments, then analyzes each file with one shared analyzer, printing a block per
// file, with SIGINT routed to the cancel flag for the whole run. Exit codes: 2 for usage, 1 if any
// file failed, 130 after Ctrl-C, otherwise 0.
int RunAnalyze(const std::vector<std::string>& args) {
    AnalyzeOptions options;
    if (const std::string error = ParseOptions(args, options); !error.empty()) return Fail("analyze", error, 2);

    // One instance serves every file and is released by DestroyInstance once the loop ends.
    TempoAnalyzer* analyzer = TempoAnalyzer::CreateInstance();
    // Cleared before the handler goes in, so a flag left set by an earlier run cannot cancel this
    // one.
    gInterrupted.store(false);
    // The previous handler is kept and put back after the loop, so the tool leaves SIGINT as it
    // found it.
    auto* previous = std::signal(SIGINT, OnInterrupt);
    int exitCode = 0;
    bool firstBlock = true;
    for (const std::string& path : options.files) {
        // Checked before each file, so a Ctrl-C during one analysis also skips every file still to
        // come.
        if (gInterrupted.load()) break;
        // Without an output path the results go to temporary files of our own, removed afterwards.
        TempFile beatTemp, peakTemp;
        std::string beatPath = options.beatFile, peakPath = options.peakFile;
        if (beatPath.empty()) {
            // A temporary that cannot be created stops the whole run, with Fail's code as the exit
            // code, instead of skipping only this file.
            if (!beatTemp.Create("vxlBeat")) {
                exitCode = Fail("analyze", beatTemp.Error());
                break;
            }
            beatPath = beatTemp.Path();
        }
        if (peakPath.empty()) {
            if (!peakTemp.Create("vxlPeak")) {
                exitCode = Fail("analyze", peakTemp.Error());
                break;
            }
            peakPath = peakTemp.Path();
        }
        // The callback lets the analyzer poll the flag while it works, so Ctrl-C can end this
        // analysis before it finishes.
        analyzer->AnalyzeTrack([] { return gInterrupted.load(); }, path, beatPath, peakPath, options.audioStart);
        // Read before the next AnalyzeTrack call, since it refers to the analyzer's last result.
        const AnalysisReport& report = analyzer->LastReport();
        // An unopenable file gets an error line instead of a block and sets exit 1, but the
        // remaining files are still analyzed.
        if (report.outcome == AnalysisOutcome::CannotOpen) {
            Fail("analyze", OpenFailure(path, report.error));
            exitCode = 1;
            continue;
        }
        // The blank separator goes only between printed blocks, so unopenable files add no extra
        // blank lines.
        if (!firstBlock) std::cout << "\n";
        firstBlock = false;
        PrintReport(path, report);
        // These two outcomes still print their block but make the exit code 1. No tempo, too short
        // and the other outcomes leave it unchanged.
        if (report.outcome == AnalysisOutcome::NoTempFile || report.outcome == AnalysisOutcome::Failed) exitCode = 1;
    }
    std::cout.flush();
    std::signal(SIGINT, previous);
    TempoAnalyzer::DestroyInstance();
    // 130 wins over any other code whenever Ctrl-C was seen, even if it came after the last file
    // finished.
    return gInterrupted.load() ? 130 : exitCode;
}

// Registers the command at static initialization with its name, one-line summary, help text and
// entry point.
const ToolCommandRegistration kAnalyze({
    "analyze",
    "find the tempo, first beat and beat grid of audio files",
    "usage: tavu-tool analyze FILE... [--audio-start FRAMES] [--beat-file OUT] [--peak-file OUT]\n"
    "\n"
    "Runs the tempo analysis on each FILE in turn and prints one block per file:\n"
    "  file, status, outcome (tempo, no-tempo, too-short, long-track, cancelled, cannot-open,\n"
    "  no-temp-file, failed), bpm, first-beat-frame, first-beat-seconds, grid-entries (half-beat\n"
    "  entries), triggered (beats placed on an onset), bar-starts, sample-rate, peak-bytes,\n"
    "  seconds (analysis time). Blocks are separated by a blank line.\n"
    "  --audio-start FRAMES  the track's start cue, written into the beat file's header (default 0)\n"
    "  --beat-file OUT       keep the beat grid as the library stores it (one FILE only)\n"
    "  --peak-file OUT       keep the peak data, 50 bytes a second (one FILE only)\n"
    "No tempo is a result (exit 0). A file that cannot be opened is an error line (exit 1).\n"
    "Ctrl-C cancels: nothing of the analysis under way is kept (exit 130).\n",
    RunAnalyze,
});

}  // namespace

}  // namespace tavu::tool
