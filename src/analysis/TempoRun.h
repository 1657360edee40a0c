// TempoAnalyzer::Run: the state of one analysis, from opening the track to the written files. A
// run owns its temporary files and its source, so every path out of it (a failure, a
// cancellation, an exception) closes and deletes them.
//
// Threads: the analysing thread only (the cancel flags are read from it). Ownership: made on the
// stack of AnalyzeTrack.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/PeakWriter.h"
#include "analysis/SampleFile.h"
#include "analysis/TempoAnalyzer.h"
#include "dsp/SampleRateConverter.h"
#include "sources/MultiFormatSource.h"

namespace tavu {

class TempoAnalyzer::Run {
public:
    Run(TempoAnalyzer& owner, const CancelCheck& cancelCheck);
    ~Run();

    // The whole analysis; fills the owner's report.
    void Analyze(const std::string& path, const std::string& beatPath, const std::string& peakPath,
                 std::int64_t audioStart);

private:
    using Clock = std::chrono::steady_clock;

    bool Cancelled();
    // Ends the run with a failure status.
    void Fail(int status) { status_ = status; }
    // One more stage finished.
    void Advance() { owner_.currentStatus_.store(++status_, std::memory_order_relaxed); }
    bool Failed() const { return status_ < 0; }
    void Finish(AnalysisOutcome outcome);

    bool OpenTrack(const std::string& path);            // stage 0
    bool Decode(const std::string& peakPath);           // stage 1
    bool Smooth();                                      // stage 2
    bool Envelope();                                    // stage 3
    void FindStart();                                   // stage 4
    void Decimate();                                    // stage 5
    bool Spectrum();                                    // stage 6
    bool ChooseSpectralPeak();                          // stage 7
    bool RefineByComb();                                // stage 8
    bool BuildGrid(const std::string& beatPath, std::int64_t audioStart);  // stage 9
    double CombValue(std::int64_t lag, const std::vector<std::int16_t>& page, std::int64_t pageIndex,
                     double& sum, std::int64_t& count) const;
    static double Seconds(Clock::time_point since) {
        return std::chrono::duration<double>(Clock::now() - since).count();
    }

    TempoAnalyzer& owner_;
    const CancelCheck& cancelCheck_;
    AnalysisReport& report_;
    int status_ = 0;
    std::string beatPath_;
    std::string peakPath_;

    MultiFormatSource source_;
    SampleRateConverter converter_;
    SampleFile work_;
    SampleFile envelopeFile_;
    PeakWriter peaks_;
    std::vector<std::int16_t> page_;

    std::int64_t length_ = 0;       // track frames
    int sampleRate_ = 0;
    bool longTrack_ = false;
    std::int64_t sampleCount_ = 0;  // 11025 Hz samples in the WorkFile
    double factor1_ = 1.0, factor2_ = 1.0, factor3_ = 1.0;
    std::int64_t start_ = 0;        // start of the music (stage 4)
    std::vector<std::int16_t> envelope_;  // decimated envelope (stage 5)
    int envelopeCount_ = 0;
    int fftSize_ = 0;
    double scale_ = 0.0;
    std::vector<std::int32_t> average_;   // frame-averaged spectrum
    std::vector<std::int32_t> working_;   // its working copy
    std::int64_t candidate_ = -1;   // C of stage 7: the chosen bin's tempo x 1000
    float bpm_ = 0.0f;
};

}  // namespace tavu
