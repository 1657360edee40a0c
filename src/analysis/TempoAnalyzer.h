// TempoAnalyzer: finds a track's tempo (72.00 to 150.00 BPM, two decimals), its first beat and a
// beat grid of half-beat positions with the bar starts marked, and writes the track's peak data in
// the same pass. One analyser exists for the whole process (CreateInstance / DestroyInstance); the
// background analysis scan, and tavu-tool analyze, run it one track at a time.
//
// The track is decoded once to a mono 16-bit signal at 11025 Hz that lives in a temporary WorkFile
// in pages of 500000 samples, so memory stays bounded whatever the track's length. The stages:
//   0 open the track            5 decimate the envelope to 687 values a second
//   1 decode, peak data, level  6 average magnitude spectrum of the decimated envelope
//   2 smoothing                 7 choose the spectral peak: a first tempo estimate
//   3 envelope (+ EnvelopeFile) 8 refine the tempo with a comb over the envelope
//   4 start of the music        9 onsets, first beat, beat list, bar starts (BeatGridBuilder)
// Status counts finished stages; negative values are the failures listed under AnalysisStatus.
//
// Every run starts from a clean state (tempo, beat list, cancellation): a failed run never hands
// out the previous track's tempo, and one cancellation does not cancel the runs after it.
//
// Threads: CreateInstance / DestroyInstance on the Engine's thread (or the tool's main thread);
// AnalyzeTrack, GetBpm and LastReport on the one thread that runs analyses; Cancel from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "analysis/RealFft.h"
#include "analysis/SampleFile.h"

namespace tavu {

// The ways a run ends. Failures are negative statuses; 0 and up count finished stages.
enum AnalysisStatus : int {
    kAnalysisCannotOpen = -1,
    kAnalysisTooShort = -2,
    kAnalysisNoTempo = -3,    // stage 8's sanity test, or too little music for its comb
    kAnalysisEnded = -4,      // cancelled, or no tempo: what a caller sees of every other ending
    kAnalysisNoPlan = -5,
    kAnalysisTooFewValues = -6,
    kAnalysisNoTempFile = -7,
    kAnalysisBusy = -8,       // AnalyzeTrack called while a run is in progress
    kAnalysisWriteFailed = -9,
    kAnalysisException = -10,
};

enum class AnalysisOutcome { Tempo, NoTempo, TooShort, LongTrack, Cancelled, CannotOpen, NoTempFile, Failed };
const char* OutcomeName(AnalysisOutcome outcome);

// What the last run found and how long its parts took (for the tool and the benchmark).
struct AnalysisReport {
    int status = 0;
    // The failing stage's own code (-3, -5, -6, -9) before the run reports it as -4; else 0.
    int failure = 0;
    AnalysisOutcome outcome = AnalysisOutcome::Failed;
    std::string error;            // why the track or a file could not be opened
    float bpm = 0.0f;
    std::int64_t firstBeat = 0;   // in 11025 Hz samples
    std::int64_t firstBeatFrame = 0;  // in the track's own frames
    int gridEntries = 0;
    int triggered = 0;
    int barStarts = 0;
    int sampleRate = 0;
    std::int64_t sampleCount = 0;  // 11025 Hz samples analysed
    std::int64_t peakBytes = 0;
    // The decoding pass ran to the track's end and the peak file was written whole.
    bool peaksComplete = false;
    // Seconds spent: decoding (stage 1), stages 2-3, 4-7, 8 and 9.
    double decodeSeconds = 0, envelopeSeconds = 0, spectrumSeconds = 0, combSeconds = 0, gridSeconds = 0;
};

class TempoAnalyzer {
public:
    static constexpr int kRate = 11025;
    static constexpr int kBlock = 3675;  // samples per block: a third of a second
    static constexpr std::int64_t kMaxSamples = 15000000;
    static constexpr int kMaxEnvelope = 32768;

    // Makes the process-wide analyser when there is none and returns it. Calls are counted, so an
    // Engine that opens while another is open shares the one analyser.
    static TempoAnalyzer* CreateInstance();
    // Undoes one CreateInstance; the last one destroys the analyser.
    static void DestroyInstance();
    static TempoAnalyzer* Instance();

    // The caller's cancel test (for the scan, its job's IsCancelled); empty for none.
    using CancelCheck = std::function<bool()>;

    // Analyses the track at `path`. On return the beat file holds the beat grid and the peak file
    // the peak data (either may be deleted or empty, see the outcome); GetBpm holds the tempo or 0.
    // The run polls `cancelCheck`, with Cancel's flag, at least once per block of 3675 samples or
    // page. `audioStart` goes into the beat file's header. Returns the final status.
    int AnalyzeTrack(const CancelCheck& cancelCheck, const std::string& path, const std::string& beatPath,
                     const std::string& peakPath, std::int64_t audioStart);

    // Asks a running analysis to end at its next check.
    void Cancel() { cancelled_.store(true, std::memory_order_relaxed); }
    bool IsCancelled() const { return cancelled_.load(std::memory_order_relaxed); }
    // The tempo found by the last analysis, or 0.
    float GetBpm() const { return bpm_; }
    const AnalysisReport& LastReport() const { return report_; }
    // The status of the run under way (the stage it is in), readable from any thread.
    int CurrentStatus() const { return currentStatus_.load(std::memory_order_relaxed); }

    TempoAnalyzer() = default;
    TempoAnalyzer(const TempoAnalyzer&) = delete;
    TempoAnalyzer& operator=(const TempoAnalyzer&) = delete;

private:
    class Run;
    friend class Run;

    std::atomic<bool> cancelled_{false};
    std::atomic<bool> running_{false};
    std::atomic<int> currentStatus_{0};
    float bpm_ = 0.0f;
    AnalysisReport report_;
    RealFft fft_;  // kept between runs: most tracks use the same size
};

}  // namespace tavu
