/*
 * Builds a deck's varispeed output block by block, either passing the input through, playing
 * grains cut from the input, or running a fast search. Other threads only store atomics or bump
 * request counters, which TakeRequests applies at the start of each block; SetSpeed and
 * SetPosition act directly while the stage is not running. Grain state lasts between blocks, so
 * one grain can span several blocks.
 */
#include "engine/SpeedStage.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavu {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr std::uint32_t kMaxChannels = 2;
// Speeds whose magnitude exceeds twice normal use fast search instead of grains.
constexpr std::int64_t kGrainLimit = 2 * SpeedStage::kUnity;

bool Negative(std::int64_t speed) { return speed < 0; }
}  // namespace

// lastJogMs_ starts far in the past, so the first JogStep sees a gap over 1500 ms; half the
// minimum keeps nowMs - lastJogMs_ from overflowing.
SpeedStage::SpeedStage() : lastJogMs_(std::numeric_limits<std::int64_t>::min() / 2) { jogHistory_.fill(200); }

void SpeedStage::Configure(std::uint32_t blockFrames, std::uint32_t channels, std::uint32_t sampleRate) {
    grain_.assign(std::size_t{kGrainFrames} * kMaxChannels, kSilence);
    history_.assign(std::size_t{kGrainFrames} * kMaxChannels, kSilence);
    if (sampleRate > 0) sampleRate_ = sampleRate;
    // The grains are cleared by the audio thread at its next TakeRequests, not here.
    resetRequests_.fetch_add(1);
    SourceFilter::Configure(blockFrames, channels, sampleRate);
}

void SpeedStage::StartHook() {
    running_.store(true);
    SourceFilter::StartHook();
}

void SpeedStage::StopHook() {
    running_.store(false);
    SourceFilter::StopHook();
}

void SpeedStage::SetSpeed(std::int64_t speed) {
    requestedSpeed_.store(speed, kRelaxed);
    if (running_.load()) return;  // taken over at the next block
    const std::int64_t current = currentSpeed_.load(kRelaxed);
    // Crossing between forward and backward flips the input's direction; while running,
    // TakeRequests does the same at the next block.
    if (Negative(speed) != Negative(current)) SourceFilter::ToggleReverse();
    currentSpeed_.store(speed, kRelaxed);
}

void SpeedStage::SetPosition(std::int64_t frame) {
    if (running_.load()) {
        pendingPosition_.store(frame);
        positionRequests_.fetch_add(1);
        return;
    }
    SourceFilter::SetPosition(frame);
    resetRequests_.fetch_add(1);
}

std::int64_t SpeedStage::GetPosition() const {
    // A position still waiting for the audio thread is reported as requested.
    if (positionRequests_.load() != positionApplied_) return pendingPosition_.load();
    const std::int64_t input = SourceFilter::GetPosition();
    // While a reverse grain is still being played out, the reported position is kGrainFrames above
    // the input's.
    if (grainIndex_.load(kRelaxed) < kGrainFrames && IsReverse() != 0) return input + kGrainFrames;
    return input;
}

void SpeedStage::ResetGrains() {
    lastStart_ = kNoStart;
    grainIndex_.store(kGrainFrames, kRelaxed);
    std::fill(history_.begin(), history_.end(), kSilence);
    std::fill(grain_.begin(), grain_.end(), kSilence);
}

void SpeedStage::TakeRequests() {
    const std::int64_t requested = requestedSpeed_.load(kRelaxed);
    const std::int64_t current = currentSpeed_.load(kRelaxed);
    if (requested != current) {
        if (Negative(requested) != Negative(current)) SourceFilter::ToggleReverse();
        currentSpeed_.store(requested, kRelaxed);
    }
    // Counters rather than flags: several requests between blocks are applied once, with the last
    // pendingPosition.
    const std::uint32_t positions = positionRequests_.load();
    if (positions != positionApplied_) {
        SourceFilter::SetPosition(pendingPosition_.load());
        positionApplied_.store(positions);
        ResetGrains();
    }
    const std::uint32_t resets = resetRequests_.load();
    if (resets != resetApplied_) {
        resetApplied_ = resets;
        ResetGrains();
    }
}

int SpeedStage::ReadDouble(double* out, std::uint32_t frames, std::uint32_t channels) {
    // Unconfigured, or more than two channels: the input passes through unchanged.
    if (channels == 0 || channels > kMaxChannels || grain_.empty()) {
        ReadInput(out, frames, channels);
        return 0;
    }
    TakeRequests();
    const std::int64_t current = currentSpeed_.load(kRelaxed);
    // Above normal speed a block counts as normal speed unless the 512-frame counter wraps in it,
    // so that with small blocks the search advances at its speed on average.
    std::int64_t effective = current;
    // Example: 1.5x with 128-frame blocks counts as normal speed in three of every four blocks;
    // with blocks of 512 frames or more, every block uses the real speed.
    if (std::llabs(current) > kUnity && counter512_ + frames < 512) effective = current < 0 ? -kUnity : kUnity;
    counter512_ = (counter512_ + frames) % 512;

    if (std::llabs(effective) > kGrainLimit) {
        ReadSearch(out, frames, channels, effective);
    } else {
        std::uint32_t done = 0;
        while (done < frames) {
            std::uint32_t index = grainIndex_.load(kRelaxed);
            if (index >= kGrainFrames) {
                if (std::llabs(effective) == kUnity) {
                    ReadInput(out + std::size_t(done) * channels, frames - done, channels);
                    lastStart_ = kNoStart;
                    // searchBlocks_ is reset only at a real normal speed, so blocks downgraded by
                    // the counter keep the fast-search count going.
                    if (current == effective) searchBlocks_ = 0;
                    done = frames;
                    break;
                }
                ReadGrain(kGrainFrames, channels, effective);
                index = 0;
            }
            const std::uint32_t n = std::min(frames - done, kGrainFrames - index);
            std::copy_n(grain_.data() + std::size_t(index) * channels, std::size_t(n) * channels,
                        out + std::size_t(done) * channels);
            grainIndex_.store(index + n, kRelaxed);
            done += n;
            // The next grain may start within this block: its de-click line begins here.
            for (std::uint32_t c = 0; c < channels; ++c) lastOut_[c] = out[std::size_t(done - 1) * channels + c];
        }
    }
    if (frames > 0) {
        for (std::uint32_t c = 0; c < channels; ++c) lastOut_[c] = out[std::size_t(frames - 1) * channels + c];
    }
    return 0;
}

// Fast search: normal-speed audio, and after every m-th block a jump of speed x f seconds.
void SpeedStage::ReadSearch(double* out, std::uint32_t frames, std::uint32_t channels, std::int64_t effective) {
    ReadInput(out, frames, channels);
    lastStart_ = kNoStart;
    grainIndex_.store(kGrainFrames, kRelaxed);
    const std::int64_t magnitude = std::llabs(effective);
    // Blocks of up to 1024 frames jump every 7th block up to 5x and every 10th block above that;
    // larger blocks jump every 2nd block.
    const std::uint32_t every = frames <= 1024 ? (magnitude <= 5 * kUnity ? 7 : 10) : 2;
    if (++searchBlocks_ % every != 0) return;
    const double f = magnitude <= 5 * kUnity ? 0.1 : 0.8;
    // Example: 3x at 44100 Hz jumps 3 x 0.1 x 44100 = 13230 frames; a negative speed jumps
    // backwards.
    const auto jump = std::int64_t(std::trunc(double(effective) * 1e-8 * f * sampleRate_));
    SourceFilter::SetPosition(SourceFilter::GetPosition() + jump);
}

void SpeedStage::ReadGrain(std::uint32_t count, std::uint32_t channels, std::int64_t effective) {
    const float s = float(double(effective) * 1e-8);
    const float magnitude = std::fabs(s);
    const std::int64_t p = SourceFilter::GetPosition();
    const bool reverse = IsReverse() != 0;
    // Example: at 0.5x going forward, the input stands at the previous grain's end, so start = p -
    // 1500, which is 1500 frames after the previous start.
    const double back = (1.0 - double(magnitude)) * count;
    std::int64_t start = std::int64_t(std::trunc(reverse ? double(p) + back : double(p) - back));
    start += pendingJog_.exchange(0);
    // o is how far the new start lies beyond the previous one in the direction of play; after a
    // change of direction, a negative o moves start one grain further that way.
    const std::int64_t o = reverse ? lastStart_ - start : start - lastStart_;
    if (o < 0 && reverse != lastReverse_) start += reverse ? -std::int64_t(count) : std::int64_t(count);

    const bool near = reverse ? start >= lastStart_ - std::int64_t(count) : start <= lastStart_ + std::int64_t(count);
    // Example at 0.5x: o = 1500, so 1500 frames are kept from the previous grain and only 1500 new
    // frames are read.
    if (magnitude < 1.0f && lastStart_ != kNoStart && o >= 0 && o <= std::int64_t(kGrainFrames) && near) {
        // Continue the previous grain: its frames from o on, then o new frames from the input.
        const auto shift = std::size_t(o) * channels;
        std::copy(history_.begin() + std::ptrdiff_t(shift), history_.begin() + std::ptrdiff_t(std::size_t(count) * channels),
                  history_.begin());
        if (o > 0) ReadInput(history_.data() + (std::size_t(count) * channels - shift), std::uint32_t(o), channels);
        lastStart_ += reverse ? -o : o;
    } else {
        SourceFilter::SetPosition(start);
        ReadInput(history_.data(), count, channels);
        lastStart_ = start;
    }
    lastReverse_ = reverse;
    std::copy_n(history_.data(), std::size_t(count) * channels, grain_.data());
    // Very slow backward motion plays each grain forwards.
    if (reverse && effective >= -19999999) {
        for (std::uint32_t a = 0, b = count - 1; a < b; ++a, --b) {
            for (std::uint32_t c = 0; c < channels; ++c) std::swap(grain_[a * channels + c], grain_[b * channels + c]);
        }
    }
    // A straight line from the last output sample into the grain's sample 25.
    for (std::uint32_t c = 0; c < channels; ++c) {
        const double last = lastOut_[c];
        // f is a 25th of the gap. Example: last 0.5 and grain sample 25 at 0.1 give f = 0.016, so
        // samples 0 ... 24 run 0.484 ... 0.1.
        const double f = (last - grain_[kDeclickSamples * channels + c]) * 0.04;
        for (std::uint32_t i = 0; i < kDeclickSamples; ++i) grain_[i * channels + c] = last - double(i + 1) * f;
    }
    grainIndex_.store(0, kRelaxed);
}

std::int64_t SpeedStage::JogMove(int averageMs, bool forward, int sampleRate) {
    // Example at 44100 Hz: an average of 100 ms gives d = 100 and c = 200; 200 / 44 truncates to
    // 4, so the move is 44.1 x 4 = 176 frames.
    const int d = 200 - averageMs;
    // log10 of values under 10 truncates to 0 anyway; at 0 it would be log10(0) = -inf, and
    // -inf x 0 is not a number.
    double c = d < 10 ? 0.0 : std::trunc(std::log10(double(d))) * d;
    if (c > 400) {
        c *= 6;
    } else if (c > 350) {
        c *= 5;
    } else if (c > 300) {
        c *= 2;
    }
    if (!forward) c = -c;
    const int perMs = std::max(sampleRate / 1000, 1);
    return std::int64_t(std::trunc(double(sampleRate) * 0.001 * std::trunc(c / perMs)));
}

std::int64_t SpeedStage::JogStep(bool forward, std::int64_t nowMs) {
    std::int64_t dt = nowMs - lastJogMs_;
    lastJogMs_ = nowMs;
    // A pause over 1.5 s forgets earlier speed: the history refills with the slowest interval.
    if (dt > 1500) jogHistory_.fill(200);
    dt = std::clamp<std::int64_t>(dt, 0, 200);
    // dt enters a ring of the last 20 intervals, whose mean picks the size of the move.
    jogHistory_[jogIndex_] = int(dt);
    jogIndex_ = (jogIndex_ + 1) % kJogHistory;
    int sum = 0;
    for (int v : jogHistory_) sum += v;
    const std::int64_t move = JogMove(sum / kJogHistory, forward, int(sampleRate_));
    if (move == 0) return 0;
    // While grains play, the move shifts the next grain's start; otherwise SetPosition applies it,
    // deferred if the stage is running.
    if (running_.load() && std::llabs(currentSpeed_.load(kRelaxed)) != kUnity) {
        pendingJog_.fetch_add(move);
    } else {
        SetPosition(GetPosition() + move);
    }
    return move;
}

}  // namespace tavu
