// Stage 9 of the tempo analysis: the onsets of the envelope, the first beat, the list of half-beat
// positions and the bar starts, written as the beat file.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "analysis/AnalysisMath.h"
#include "analysis/BeatFile.h"
#include "analysis/SampleCursor.h"
#include "analysis/TempoRun.h"

namespace tavu {

using analysis::RoundHalfUp;
using analysis::Saturate16;

namespace {

constexpr int kMaxCandidates = 20;
constexpr std::size_t kListLimit = 4998;  // entries are appended in pairs while below this
constexpr std::int16_t kOnsetMark = 30000;
constexpr std::int16_t kOnsetZone = 20000;

// An onset near position h of the rescaled envelope: a rise of 3000 over 250 samples, its low
// point at most a quarter period back, and the walk forward to where the rise really begins.
// Returns the onset position or -1. `strict` asks for a rise of more than 3000.
std::int64_t FindOnset(SampleCursor& env, std::int64_t h, std::int64_t period, bool strict) {
    const int rise = env.Get(h) - env.Get(h - 250);
    if (strict ? rise <= 3000 : rise < 3000) return -1;
    int low = 0;
    std::int64_t w = h;
    int misses = 0;
    for (std::int64_t i = h; i > h - period / 4 && i >= 0; --i) {
        const int v = env.Get(i);
        if (v < low) {
            low = v;
            w = i;
            misses = 0;
        } else if (++misses >= 16) {
            break;
        }
    }
    if (!(199 < w && w < h)) return -1;
    for (; w < h; ++w) {
        const int v = env.Get(w);
        if (v > low + 1500 || v < low - 1500) break;
        const int change = std::abs(v - env.Get(w - 200));
        if (change < 500 && change != 0) break;
    }
    if (w >= h) return -1;
    return w < 325 ? 200 : w - 125;
}

// True when `onset` lies on the half-beat grid of an earlier candidate.
bool OnAnyGrid(const std::vector<std::int64_t>& candidates, std::int64_t onset, std::int64_t period) {
    for (const std::int64_t candidate : candidates) {
        const double steps = double(onset - candidate) / (double(period) / 2.0);
        const double fraction = steps - std::floor(steps);
        if (fraction <= 0.08 || fraction >= 0.92) return true;
    }
    return false;
}

}  // namespace

bool TempoAnalyzer::Run::BuildGrid(const std::string& beatPath, std::int64_t audioStart) {
    const float bpm = bpm_;
    const bool slow = bpm < 80.0f;
    // Below 80 BPM the onsets are searched two beats apart.
    std::int64_t period = slow ? RoundHalfUp(661500.0 / double(bpm / 2.0f)) : RoundHalfUp(661500.0 / double(bpm));

    // The scan sees the envelope rescaled to full range. Every sample is rescaled once, before
    // any part of this stage reads it (the refinement comb looks far ahead of the scan).
    for (std::int64_t first = 0; first < sampleCount_; first += SampleFile::kPageSamples) {
        if (Cancelled()) return false;
        const auto n = std::size_t(std::min(SampleFile::kPageSamples, sampleCount_ - first));
        if (!work_.Read(first, page_.data(), n)) return Fail(kAnalysisWriteFailed), false;
        for (std::size_t i = 0; i < n; ++i)
            page_[i] = Saturate16(std::int64_t(std::trunc((page_[i] + 32767) * factor3_ - 32768.0)));
        if (!work_.Write(first, page_.data(), n)) return Fail(kAnalysisWriteFailed), false;
    }
    SampleCursor env(work_);

    std::int64_t firstBeat = 0;
    if (sampleCount_ > 99999) {
        std::vector<std::int64_t> candidates;
        std::int64_t refractory = 0;
        for (std::int64_t h = period / 6; h < sampleCount_;) {
            if (h % kBlock == 0 && Cancelled()) return false;
            if (refractory > 0 && --refractory > 0) {
                ++h;
                continue;
            }
            if (env.Get(h) - env.Get(h - 250) < 3000) {
                ++h;
                continue;
            }
            refractory = std::int64_t(std::trunc(0.4 * double(period)));
            const std::int64_t onset = FindOnset(env, h, period, false);
            if (onset < 0) {
                ++h;
                continue;
            }
            for (std::int64_t i = onset - 200; i < onset + 200; ++i) env.Set(i, kOnsetZone);
            env.Set(onset, kOnsetMark);
            if (candidates.size() < kMaxCandidates && !OnAnyGrid(candidates, onset, period)) {
                std::int64_t candidate = onset;
                if (onset > period + 800) {
                    // Slide a comb of beat periods over the next 20 s and keep the shift that
                    // meets the most onsets.
                    int bestCount = 0;
                    for (std::int64_t j = -800; j < 800; ++j) {
                        int count = 0;
                        for (std::int64_t m = 0; m * period < 220500; ++m) {
                            const std::int64_t point = onset + j + 250 + m * period;
                            if (point >= sampleCount_) break;
                            if (FindOnset(env, point, period, true) >= 0) ++count;
                        }
                        if (count > bestCount) {
                            bestCount = count;
                            candidate = onset + j;
                        }
                    }
                }
                candidates.push_back(candidate);
            }
            h = std::max(onset + 200, h + 1);
        }
        if (slow) period /= 2;

        // The candidate whose half-beat grid meets the most onset marks is the first beat; with
        // no candidate at all it is 0, as for a short track.
        int bestMarks = -1;
        for (const std::int64_t candidate : candidates) {
            if (Cancelled()) return false;
            int marks = 0;
            const std::int64_t step = period / 2;
            for (std::int64_t u = candidate + step; u < sampleCount_ - period;) {
                if (env.Get(u) < 1) {
                    u += step;
                    continue;
                }
                std::int64_t mark = -1;
                for (std::int64_t i = u - 200; i < u + 200; ++i) {
                    if (env.Get(i) == kOnsetMark) {
                        mark = i;
                        break;
                    }
                }
                if (mark >= 0) {
                    ++marks;
                    u = mark + step;
                } else {
                    u += step;
                }
            }
            if (marks > bestMarks) {
                bestMarks = marks;
                firstBeat = candidate;
            }
        }
    }
    if (!env.Flush()) return Fail(kAnalysisWriteFailed), false;

    // The beat list: half beats before the first beat, then beats tracked along the onset marks
    // (or predicted where none comes in time) with the half beats between them.
    const std::int64_t c = slow ? RoundHalfUp(661500.0 / double(bpm / 2.0f)) / 2 : RoundHalfUp(661500.0 / double(bpm));
    const float r = float(sampleRate_) / 11025.0f;
    auto stored = [r](double sample) { return std::int64_t(std::trunc(sample * double(r))); };
    std::vector<std::int64_t> entries;
    entries.reserve(5000);
    for (std::int64_t k = 0; entries.size() < kListLimit; ++k) {
        const std::int64_t position = firstBeat - c - k * c / 2;
        if (position <= 0) break;
        entries.push_back(stored(double(position)));
    }
    std::reverse(entries.begin(), entries.end());

    int triggered = 0;
    std::int64_t sinceBeat = c;
    std::int64_t tolerance = 110;
    int predictedInRow = 0;
    for (std::int64_t x = firstBeat; x < sampleCount_; ++x) {
        if (x % kBlock == 0 && Cancelled()) return false;
        if (env.Get(x) > 24999 && sinceBeat >= c - 2 * tolerance && sinceBeat <= c + 2 * tolerance) {
            if (entries.size() < kListLimit) {
                const std::int64_t midpoint = x - sinceBeat / 2;
                if (midpoint > 0) entries.push_back(stored(double(midpoint)));
                entries.push_back(stored(double(x)));
                ++triggered;
            }
            sinceBeat = 0;
            tolerance = 110;
            predictedInRow = 0;
        }
        ++sinceBeat;
        if (sinceBeat > c + 2 * tolerance && !entries.empty()) {
            const std::int64_t predicted = x - 2 * tolerance;
            const double previous = double(entries.back()) / double(r);
            if (entries.size() < kListLimit) {
                entries.push_back(stored(previous + (double(predicted) - previous) / 2.0));
                entries.push_back(stored(double(predicted)));
            }
            sinceBeat = 2 * tolerance;
            if (++predictedInRow > 10) tolerance = 240;
        }
    }

    // Bar starts: the envelope just after each entry, summed per position in the bar of eight
    // half beats; the loudest position starts the bars.
    SampleCursor envelope(envelopeFile_);
    std::int64_t sums[8] = {};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::int64_t at = std::int64_t(std::trunc(double(std::llabs(entries[i])) / double(r))) + 800;
        if (at >= envelope.Count()) continue;  // past the analysed signal
        sums[i % 8] += (envelope.Get(at) + 32768) / 8;
    }
    const int bar = int(std::max_element(std::begin(sums), std::end(sums)) - std::begin(sums));
    const int listSize = int(entries.size());
    const int barStarts = listSize <= 8 ? 0 : (listSize - 8 + 7) / 8;
    for (int m = 0; m < barStarts; ++m) entries[std::size_t(bar + 8 * m)] = -entries[std::size_t(bar + 8 * m)];

    BeatGridHeader header;
    header.audioStart = audioStart;
    header.sampleRate = sampleRate_;
    header.bpm = bpm;
    header.listSize = listSize;
    header.triggered = triggered;
    if (!WriteWholeFile(beatPath, BeatFileBytes(entries, header))) return Fail(kAnalysisWriteFailed), false;

    report_.firstBeat = firstBeat;
    report_.firstBeatFrame = stored(double(firstBeat));
    report_.gridEntries = listSize;
    report_.triggered = triggered;
    report_.barStarts = barStarts;
    return true;
}

}  // namespace tavu
