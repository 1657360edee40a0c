/*
 * Carries one analysis from opening the track to writing the beat grid, with Analyze calling the
 * stages in a fixed order and stopping at the first one that fails. The stages share the WorkFile:
 * Decode appends 16-bit samples, Smooth and then Envelope rewrite it in place page by page, and
 * the later stages read the envelope back. Each of these three passes derives a scale factor
 * (factor1_, factor2_, factor3_) from every fourth value it produces, and the following pass
 * applies it. Finish fills the shared report, and the destructor closes the inputs and deletes the
 * temporary files on every path.
 */
#include "analysis/TempoRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "analysis/AnalysisMath.h"
#include "analysis/Smoother.h"

namespace tavu {

using analysis::RoundHalfUp;
using analysis::Saturate16;

TempoAnalyzer::Run::Run(TempoAnalyzer& owner, const CancelCheck& cancelCheck)
    : owner_(owner), cancelCheck_(cancelCheck), report_(owner.report_) {}

TempoAnalyzer::Run::~Run() {
    source_.Close();
    peaks_.Close();
    work_.Remove();
    envelopeFile_.Remove();
}

bool TempoAnalyzer::Run::Cancelled() {
    // The flag latches: once the caller's test says yes, later checks skip calling it.
    if (!owner_.cancelled_.load(std::memory_order_relaxed) && cancelCheck_ && cancelCheck_())
        owner_.cancelled_.store(true, std::memory_order_relaxed);
    return owner_.cancelled_.load(std::memory_order_relaxed);
}

void TempoAnalyzer::Run::Analyze(const std::string& path, const std::string& beatPath, const std::string& peakPath,
                                 std::int64_t audioStart) {
    beatPath_ = beatPath;
    peakPath_ = peakPath;
    // Created empty first: whatever happens later, the caller never reads an old grid.
    if (std::FILE* beat = std::fopen(beatPath.c_str(), "wb")) {
        std::fclose(beat);
    } else {
        report_.error = "cannot create " + beatPath;
        Fail(kAnalysisNoTempFile);
    }
    // The temporary files are only attempted when the beat file could be created.
    if (!Failed() && (!envelopeFile_.Create("vxlEnv") || !work_.Create("vxlMwnd"))) {
        report_.error = !envelopeFile_.Error().empty() ? envelopeFile_.Error() : work_.Error();
        Fail(kAnalysisNoTempFile);
    }
    if (Failed()) return Finish(AnalysisOutcome::NoTempFile);

    if (!OpenTrack(path)) return Finish(AnalysisOutcome::CannotOpen);
    Advance();

    auto clock = Clock::now();
    const bool decoded = Decode(peakPath);
    // The peak writer is closed before its byte count is read, whether or not decoding succeeded.
    peaks_.Close();
    report_.peakBytes = peaks_.BytesWritten();
    report_.decodeSeconds = Seconds(clock);
    if (!decoded) {
        if (Cancelled()) return Finish(AnalysisOutcome::Cancelled);
        if (status_ == kAnalysisTooShort) {
            std::remove(beatPath.c_str());
            return Finish(AnalysisOutcome::TooShort);
        }
        std::remove(beatPath.c_str());
        return Finish(AnalysisOutcome::Failed);
    }
    report_.peaksComplete = !peakPath.empty() && peaks_.BytesWritten() > 0 && !peaks_.Failed();
    Advance();
    // A long track ends after decoding with its peak data and the empty beat file, and no tempo.
    if (longTrack_) return Finish(AnalysisOutcome::LongTrack);

    // Every later ending without a tempo deletes the beat file.
    auto endWithoutTempo = [&](AnalysisOutcome outcome) {
        std::remove(beatPath.c_str());
        Finish(outcome);
    };
    auto stageFailed = [&]() {
        if (Cancelled()) return endWithoutTempo(AnalysisOutcome::Cancelled);
        // A stage that stopped without setting a negative status counts as no tempo rather than a
        // failure.
        const bool noTempo = status_ == kAnalysisNoTempo || status_ == kAnalysisTooFewValues || status_ >= 0;
        endWithoutTempo(noTempo ? AnalysisOutcome::NoTempo : AnalysisOutcome::Failed);
    };

    clock = Clock::now();
    if (!Smooth()) return stageFailed();
    Advance();
    if (!Envelope()) return stageFailed();
    Advance();
    report_.envelopeSeconds = Seconds(clock);

    clock = Clock::now();
    FindStart();
    // FindStart and Decimate report nothing, so cancellation is their only ending tested here.
    if (Cancelled()) return stageFailed();
    Advance();
    Decimate();
    if (Cancelled()) return stageFailed();
    Advance();
    if (!Spectrum()) return stageFailed();
    Advance();
    const bool found = ChooseSpectralPeak();
    report_.spectrumSeconds = Seconds(clock);
    if (!found) return stageFailed();
    Advance();

    clock = Clock::now();
    const bool refined = RefineByComb();
    report_.combSeconds = Seconds(clock);
    // RefineByComb can skip its fine pass on cancellation and still return true, so cancellation
    // is tested again.
    if (!refined || Cancelled()) return stageFailed();
    Advance();

    clock = Clock::now();
    const bool built = BuildGrid(beatPath, audioStart);
    report_.gridSeconds = Seconds(clock);
    if (!built) return stageFailed();
    Advance();
    // The tempo reaches the analyser only after the grid was written.
    owner_.bpm_ = bpm_;
    report_.bpm = bpm_;
    Finish(AnalysisOutcome::Tempo);
}

void TempoAnalyzer::Run::Finish(AnalysisOutcome outcome) {
    if (outcome == AnalysisOutcome::Cancelled) {
        // The caller discards a cancelled run: nothing of it is kept.
        std::remove(beatPath_.c_str());
        // Unlike other endings, a cancelled run also deletes the peak file.
        if (!peakPath_.empty()) std::remove(peakPath_.c_str());
        report_.peakBytes = 0;
        report_.peaksComplete = false;
    }
    report_.outcome = outcome;
    report_.sampleRate = sampleRate_;
    report_.sampleCount = sampleCount_;
    switch (outcome) {
        case AnalysisOutcome::Tempo:
        case AnalysisOutcome::LongTrack:
            report_.status = status_;
            break;
        case AnalysisOutcome::CannotOpen:
        case AnalysisOutcome::NoTempFile:
        case AnalysisOutcome::TooShort:
            report_.status = status_;
            break;
        // NoTempo, Cancelled and Failed land here; the stage's own negative code is kept in
        // failure.
        default:
            if (status_ < 0) report_.failure = status_;
            // Every other ending shows the caller the one status of a run without results.
            report_.status = kAnalysisEnded;
            break;
    }
    if (outcome != AnalysisOutcome::Tempo) {
        owner_.bpm_ = 0.0f;
        report_.bpm = 0.0f;
    }
}

bool TempoAnalyzer::Run::OpenTrack(const std::string& path) {
    // The converter configures the source it reads: blocks of 3675 mono frames at 11025 Hz.
    converter_.SetInput(&source_);
    converter_.Configure(kBlock, 1, kRate);
    // Open must return exactly 1 and give a positive sample rate.
    if (source_.Open(path.c_str(), 0) != 1 || source_.GetSampleRate() <= 0) {
        report_.error = source_.GetOpenError();
        Fail(kAnalysisCannotOpen);
        return false;
    }
    // Keeps calling Idle while the source has less available than its length; cancellation leaves
    // the wait but the open still succeeds.
    while (source_.GetAvailableLength() < source_.GetLength() && source_.Idle() != 0) {
        if (Cancelled()) break;
    }
    length_ = source_.GetLength();
    sampleRate_ = source_.GetSampleRate();
    // Integer division gives whole minutes when the length is in frames: 55566000 frames at 44100
    // Hz is 1260 s, 21 minutes, so the track counts as long.
    longTrack_ = length_ / sampleRate_ / 60 >= 21;
    converter_.SetInputRate(sampleRate_);
    return true;
}

bool TempoAnalyzer::Run::Decode(const std::string& peakPath) {
    if (length_ <= 7349) {
        Fail(kAnalysisTooShort);
        return false;
    }
    converter_.SetPosition(0);
    // A peak file that cannot be made only costs the peak data, not the tempo.
    if (!peakPath.empty()) peaks_.Open(peakPath);

    std::vector<double> block(kBlock);
    page_.assign(std::size_t(SampleFile::kPageSamples), 0);
    std::int64_t inPage = 0;
    int largest = 0;
    // The end of the input is tested only every tenth block, so the loop may read a few blocks
    // past it.
    for (int blocks = 1; !Cancelled(); ++blocks) {
        const std::int64_t position = converter_.GetPosition();
        const std::int64_t length = converter_.GetLength();
        converter_.ReadDouble(block.data(), kBlock, 1);
        peaks_.AddBlock(block.data(), kBlock, position, length);
        // Once another block would reach kMaxSamples, samples stop being stored but decoding goes
        // on for the peak data: at most 4081 blocks, 14997675 samples, are kept.
        if (sampleCount_ + kBlock < kMaxSamples) {
            for (int j = 0; j < kBlock; ++j) {
                double y = std::clamp(block[j], -1.0, 1.0) * 32767.0;
                if (y == 0.0) y = 1.0;
                const auto s = std::int16_t(std::lround(y));
                // The level comes from every fourth sample only, the sampling the Smoother's
                // saturation allows for.
                if ((sampleCount_ + j) % 4 == 0) largest = std::max(largest, std::abs(int(s)));
                page_[std::size_t(inPage++)] = s;
                if (inPage == SampleFile::kPageSamples) {
                    if (!work_.Append(page_.data(), std::size_t(inPage))) {
                        Fail(kAnalysisWriteFailed);
                        return false;
                    }
                    inPage = 0;
                }
            }
            sampleCount_ += kBlock;
        }
        if (blocks % 10 == 0 && converter_.GetPosition() >= converter_.GetLength()) break;
    }
    // A cancelled decode leaves the peak writer unfinished; Finish deletes its file.
    if (Cancelled()) return false;
    peaks_.Finish();
    if (inPage > 0 && !work_.Append(page_.data(), std::size_t(inPage))) {
        Fail(kAnalysisWriteFailed);
        return false;
    }
    // Scales the loudest sampled value to full scale: a peak of 16384 gives a factor of about 2.0.
    factor1_ = largest == 0 ? 1.0 : 32767.0 / largest;
    return true;
}

bool TempoAnalyzer::Run::Smooth() {
    analysis::Smoother smoother(factor1_);
    int largest = 0;
    // A single Smoother spans all pages, so its ring carries across page boundaries and the page
    // joins leave no trace in the output.
    for (std::int64_t first = 0; first < sampleCount_; first += SampleFile::kPageSamples) {
        if (Cancelled()) return false;
        const auto n = std::size_t(std::min(SampleFile::kPageSamples, sampleCount_ - first));
        if (!work_.Read(first, page_.data(), n)) return Fail(kAnalysisWriteFailed), false;
        for (std::size_t i = 0; i < n; ++i) {
            const std::int16_t out = smoother.Next(page_[i]);
            page_[i] = out;
            if ((first + std::int64_t(i)) % 4 == 0) largest = std::max(largest, std::abs(int(out)));
        }
        if (!work_.Write(first, page_.data(), n)) return Fail(kAnalysisWriteFailed), false;
    }
    factor2_ = largest == 0 ? 1.0 : 32767.0 / largest;
    return true;
}

bool TempoAnalyzer::Run::Envelope() {
    std::int64_t level = 0;
    // Outputs are never above 0, so the search for the largest starts at the lowest 16-bit value.
    int largest = -32768;
    for (std::int64_t first = 0; first < sampleCount_; first += SampleFile::kPageSamples) {
        if (Cancelled()) return false;
        const auto n = std::size_t(std::min(SampleFile::kPageSamples, sampleCount_ - first));
        if (!work_.Read(first, page_.data(), n)) return Fail(kAnalysisWriteFailed), false;
        for (std::size_t i = 0; i < n; ++i) {
            const std::int64_t h = RoundHalfUp(std::abs(int(page_[i])) * factor2_);
            // The level moves toward the rectified sample by 0.26 % of the gap, rounded, and never
            // overshoots it. From level 0 toward 20000 the step is 52, giving an output of -32663.
            // Gaps under 193 round to a step of 0, so the level can stall that far short of its
            // target.
            const std::int64_t step = RoundHalfUp(double(std::llabs(h - level)) * 0.0026);
            level = h > level ? std::min(level + step, h) : std::max(level - step, h);
            const std::int16_t out = Saturate16(std::min<std::int64_t>(2 * level - 32767, 0));
            page_[i] = out;
            if ((first + std::int64_t(i)) % 4 == 0) largest = std::max(largest, int(out));
        }
        // The envelope goes both back into the WorkFile, for the later stages, and into the
        // envelope file.
        if (!work_.Write(first, page_.data(), n) || !envelopeFile_.Append(page_.data(), n))
            return Fail(kAnalysisWriteFailed), false;
    }
    // Spreads the range from -32768 up to the envelope's top over full scale for FindStart and
    // Decimate: a top of -16384 gives a factor of about 2.0.
    factor3_ = largest == 0 ? 1.0 : 32767.0 / (largest + 32768.0);
    return true;
}

}  // namespace tavu
