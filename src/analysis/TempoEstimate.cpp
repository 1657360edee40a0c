// Stages 4 to 8 of the tempo analysis: from the envelope in the WorkFile to the tempo.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "analysis/AnalysisMath.h"
#include "analysis/SampleCursor.h"
#include "analysis/TempoRun.h"

namespace tavu {

using analysis::RoundHalfUp;
using analysis::Saturate16;

namespace {
constexpr std::int64_t kCombPage = 65536;
constexpr double kLagScale = 1323000.0;  // lag in samples x tempo value: two beats at 11025 Hz
}  // namespace

void TempoAnalyzer::Run::FindStart() {
    // Scans the first half of the track, across pages, every tenth sample of each block, for the
    // first place the envelope rises above a third of its scale.
    SampleCursor envelope(work_);
    const std::int64_t half = sampleCount_ / 2;
    for (std::int64_t block = 0; block < half; block += kBlock) {
        if (Cancelled()) return;
        const std::int64_t end = std::min(block + kBlock, half);
        for (std::int64_t i = block; i < end; i += 10) {
            const int e = envelope.Get(i);
            const double x = (e + 32767) * factor3_ - 32768.0;
            if ((e < 0 && x > -10922.0) || (e > 0 && x < 10922.0)) {
                if (i <= 1) break;  // the very first samples are no start: try the next block
                start_ = i & ~std::int64_t(1);
                return;
            }
        }
    }
    // No rise: the loudest place among the first samples, the first one on ties.
    const std::int64_t limit = std::min<std::int64_t>(half, 1000000);
    int loudest = std::numeric_limits<int>::min();
    start_ = 0;
    for (std::int64_t i = 0; i < limit; ++i) {
        if (i % kBlock == 0 && Cancelled()) return;
        const int e = envelope.Get(i);
        if (e > loudest) {
            loudest = e;
            start_ = i;
        }
    }
}

void TempoAnalyzer::Run::Decimate() {
    // Every sixteenth sample of each block from the start: 229 values per block (the 230th is
    // overwritten by the next block's first), i.e. 687 values a second.
    SampleCursor envelope(work_);
    envelope_.assign(kMaxEnvelope, 0);
    envelopeCount_ = 0;
    const std::int64_t half = sampleCount_ / 2;
    for (std::int64_t block = start_; block + kBlock <= half && envelopeCount_ + kBlock <= kMaxEnvelope;
         block += kBlock) {
        if (Cancelled()) return;
        for (int j = 0; j <= 3664; j += 16) {
            const double x = (envelope.Get(block + j) + 32767) * factor3_ - 32768.0;
            envelope_[std::size_t(envelopeCount_ + j / 16)] = Saturate16(std::int64_t(std::trunc(x)));
        }
        envelopeCount_ += 229;
    }
}

bool TempoAnalyzer::Run::Spectrum() {
    if (envelopeCount_ == 0) {
        // The start lies within one block of the half-way point: nothing to transform.
        Fail(kAnalysisTooFewValues);
        return false;
    }
    int n = kMaxEnvelope;
    while (n > envelopeCount_) n /= 2;
    fftSize_ = n;
    scale_ = 1.5875 * n / 32768.0;
    RealFft& fft = owner_.fft_;
    if (!fft.Prepare(n)) {
        Fail(kAnalysisNoPlan);
        return false;
    }
    const int frames = envelopeCount_ / n;
    const int bins = n / 2 + 1;
    average_.assign(std::size_t(bins), 0);
    for (int frame = 0; frame < frames; ++frame) {
        if (Cancelled()) return false;
        double* input = fft.Input();
        const std::int16_t* values = envelope_.data() + std::size_t(frame) * std::size_t(n);
        for (int i = 0; i < n; ++i) {
            const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n);
            input[i] = window * values[i];
        }
        fft.Execute();
        for (int k = 0; k < bins; ++k) {
            // The strongest bins are held at full scale: wrapping them around (m mod 32767) would
            // turn the clearest peaks into small ones.
            const std::int64_t m = std::min<std::int64_t>(RoundHalfUp(fft.Magnitude(k) * 0.00032767), 32767);
            average_[std::size_t(k)] += std::int32_t(m / frames);
        }
    }
    working_ = average_;
    for (int k = 0; k < bins && k < 5.0 / scale_; ++k) working_[std::size_t(k)] = 0;
    return true;
}

bool TempoAnalyzer::Run::ChooseSpectralPeak() {
    const int n = fftSize_;
    const int bins = n / 2 + 1;
    const int lo = 260 * n / 32768;
    const int rangeStart = 100 * n / 32768;
    const int rangeEnd = 360 * n / 32768;
    const int last = n / 4 - 2;

    // Peak picking: a bin below either neighbour is no peak.
    std::vector<std::int32_t> picked = working_;
    for (int k = 1; k <= last; ++k) {
        const auto value = working_[std::size_t(k)];
        if (value < working_[std::size_t(k - 1)] || value < working_[std::size_t(k + 1)]) picked[std::size_t(k)] = 0;
    }
    working_ = picked;
    const std::int32_t largest = *std::max_element(working_.begin(), working_.end());
    const double norm = largest == 0 || n < 12 ? 1.0 : 32767.0 / largest;
    std::int32_t largestInRange = 0;
    for (int k = std::max(rangeStart, 0); k < rangeEnd && k < bins; ++k)
        largestInRange = std::max(largestInRange, working_[std::size_t(k)]);
    const double threshold = 0.2 * norm * largestInRange;

    // Bins 0 and 1 are the Hann window's main lobe around 0 Hz: they hold the envelope's mean
    // (its values sit far below zero), not its rhythm. On 8192-point spectra (30-45 s of music)
    // the octave chains of some bins end there, and that mean outweighed everything else: a
    // 120 BPM track was read as 90.8 (its third harmonic, folded). Longer spectra never reach it.
    auto weight = [&](std::int64_t j) -> double {
        if (j < 2 || j >= bins) return 0.0;
        const double a = average_[std::size_t(j)];
        return j <= lo ? double(lo - j) * 0.3846 * a : 0.3846 * a;
    };

    double bestScore = -std::numeric_limits<double>::infinity();
    int bestBin = -1;
    std::int64_t bestPeak = 0;
    for (int k = 1; k <= last; ++k) {
        const std::int64_t v = RoundHalfUp(working_[std::size_t(k)] * norm);
        if (!(double(v) > threshold && k >= rangeStart && k <= rangeEnd && v >= 1)) continue;
        double score = weight(k);
        // Its octaves below and above count for it.
        double q = k / scale_;
        do {
            q /= 2.0;
            score += weight(RoundHalfUp(q * scale_));
        } while (q > 5.0);
        q = k / scale_;
        do {
            q *= 2.0;
            score += weight(RoundHalfUp(q * scale_));
        } while (q < 226.0);
        // A bin and its octave sum the same chain of bins, so they often score exactly the same.
        // Such a tie goes to the stronger spectral peak; only an equal peak leaves it to the
        // later bin. Handing every tie to the later bin reports tracks of 72 to 75 BPM at double
        // their tempo.
        const bool better = score > bestScore ||
                            (score == bestScore && (v > bestPeak || (v == bestPeak && k > bestBin)));
        if (better) {
            bestScore = score;
            bestBin = k;
            bestPeak = v;
        }
    }
    candidate_ = bestBin < 0 ? -1 : RoundHalfUp(bestBin / scale_ * 1000.0);
    return bestBin >= 0;
}

bool TempoAnalyzer::Run::RefineByComb() {
    const double c = candidate_ >= 200001 ? candidate_ / 2000.0 : candidate_ / 1000.0;
    const std::int64_t rounded = RoundHalfUp(c);
    if (rounded - 2 <= 0) return Fail(kAnalysisNoTempo), false;
    const std::int64_t g = std::int64_t(std::trunc(kLagScale / double(rounded - 2)));
    if (!(g <= 50000 && 2.0 * g >= 6000.0 * fftSize_ / 32768.0)) return Fail(kAnalysisNoTempo), false;
    // The comb reads whole pages of envelope after the start. With none (about 6 s of music)
    // every comb is 0 and the last lag would win by the tie rule: a tempo made of nothing.
    const std::int64_t pages = (sampleCount_ - start_) / kCombPage;
    if (pages < 1) return Fail(kAnalysisNoTempo), false;

    struct Lag {
        std::int64_t lag;
        float sum = 0.0f;
        std::int64_t count = 0;
    };
    std::int64_t previousValue = -1;
    auto makeLags = [&](std::int64_t from, std::int64_t to, std::int64_t step) {
        std::vector<Lag> lags;
        for (std::int64_t lag = from; lag <= to; lag += step) {
            if (lag <= 0) continue;
            const std::int64_t value = RoundHalfUp(kLagScale / double(lag) * 100.0);
            if (value == previousValue) continue;  // the same tempo as the lag before
            previousValue = value;
            lags.push_back(Lag{lag});
        }
        return lags;
    };
    std::vector<std::int16_t> page(static_cast<std::size_t>(kCombPage));
    bool readFailed = false;
    // The envelope is read page by page once per pass; every lag's comb runs over each page.
    auto runCombs = [&](std::vector<Lag>& lags) {
        for (std::int64_t p = 0; p < pages; ++p) {
            if (Cancelled()) return;
            if (!work_.Read(start_ + p * kCombPage, page.data(), page.size())) {
                readFailed = true;
                return;
            }
            for (Lag& entry : lags) {
                const std::int64_t lag = entry.lag;
                std::int64_t k = (kCombPage * p) % lag;
                for (std::int64_t f = 0; f < kCombPage;) {
                    if (k < 3) {
                        entry.sum += float(page[std::size_t(f)] + 32767);
                        ++entry.count;
                        f += lag;
                    }
                    if (++k == lag) k = 0;
                    ++f;
                }
            }
        }
    };
    std::int64_t best = 0;
    float bestComb = 0.0f;
    bool any = false;
    auto pickBest = [&](const std::vector<Lag>& lags) {
        for (const Lag& entry : lags) {
            const float comb = entry.count == 0 ? 0.0f : entry.sum / float(entry.count);
            if (!any || comb >= bestComb) {  // a later lag wins ties
                bestComb = comb;
                best = entry.lag;
                any = true;
            }
        }
    };

    // The coarse lags must bracket the true one. The chosen bin stands for every tempo within half a
    // bin of it, and the bins' tempo scale (1.5875 per 32768 points) assumes 688 envelope values a
    // second where there are 687 (229 per 3675 samples), so c reads about 0.15 % high. A fixed
    // reach of 0.75 covers that only on 16384-point spectra and above, and barely: half a bin of
    // an 8192-point spectrum (tracks under about 50 s) is 1.26, so a 45 s track at 120 BPM was read
    // as 121.55 and a 3-minute one at 124 as 125.43. The coarse range also reaches one step past
    // each end: the comb peaks sharply at the true lag and only a lag at or a little above it
    // (teeth sliding toward the envelope's peak, not into the previous beat's tail) finds the
    // peak for the fine pass.
    const double binWidth = (candidate_ >= 200001 ? 0.5 : 1.0) / scale_;
    const double reach = std::max(0.75, 0.5 * binWidth + 0.0016 * c);
    std::vector<Lag> coarse = makeLags(RoundHalfUp(kLagScale / (c + reach)) - 10,
                                       RoundHalfUp(kLagScale / (c - reach)) + 10, 10);
    runCombs(coarse);
    if (readFailed) return Fail(kAnalysisWriteFailed), false;
    pickBest(coarse);
    if (!any) return Fail(kAnalysisNoTempo), false;
    if (!Cancelled()) {
        std::vector<Lag> fine = makeLags(best - 11, best + 11, 1);
        runCombs(fine);
        if (readFailed) return Fail(kAnalysisWriteFailed), false;
        if (!Cancelled()) pickBest(fine);
    }

    std::int64_t value = RoundHalfUp(kLagScale / double(best) * 100.0);
    if (value < 7200) value *= 2;
    if (value > 15000) value /= 2;  // whole hundredths: the tempo keeps two decimals
    bpm_ = float(double(value) * 0.01);
    return true;
}

}  // namespace tavu
