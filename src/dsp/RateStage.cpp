#include "dsp/RateStage.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavu {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr std::uint32_t kMaxChannels = 2;
// Output frames interpolated per piece at most; a block needing more input is done in pieces.
constexpr std::uint32_t kMinPieceCapacity = 8192;

double Sinc(double x) { return x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x); }

}  // namespace

int RateStage::PhasesFor(std::uint32_t blockFrames) {
    if (blockFrames % 64 == 0) return 64;
    for (std::uint32_t n = 9; n >= 1; --n) {
        if (blockFrames % n == 0 && blockFrames / n >= 55) return int(blockFrames / n);
    }
    // Under 55 frames no divisor gives enough phases; the interpolation here does not depend on
    // the block size, so the usual 64 serves.
    return 64;
}

void RateStage::Configure(std::uint32_t blockFrames, std::uint32_t channels, std::uint32_t sampleRate) {
    blockFrames_ = blockFrames;
    if (sampleRate > 0) sampleRate_ = sampleRate;
    q_ = PhasesFor(blockFrames);
    // Entry j = sinc(j / q); the last lobe adds 0.437 sinc((q - j) / q). Entries at multiples of q
    // are never read: a position on an input sample copies that sample.
    table_.assign(std::size_t(kLobes) * q_ + 2, 0.0);
    for (int j = 0; j < kLobes * q_; ++j) {
        double value = Sinc(double(j) / q_);
        if (j >= (kLobes - 1) * q_) value += Sinc(double(q_ - j) / q_) * 0.437;
        table_[j] = value;
    }
    pieceCapacity_ = std::max(kMinPieceCapacity, blockFrames * 4);
    work_.assign(std::size_t(kTaps + pieceCapacity_ + 1) * kMaxChannels, kSilence);
    positionApplied_ = positionRequests_.load() - 1;  // prime again at the next block
    SourceFilter::Configure(blockFrames, channels, sampleRate);
}

void RateStage::SetPosition(std::int64_t frame) {
    SourceFilter::SetPosition(frame);
    positionRequests_.fetch_add(1);
}

std::int64_t RateStage::GetPosition() const {
    const std::int64_t input = SourceFilter::GetPosition();
    const int sign = lookaheadSign_.load(kRelaxed);
    if (sign == 0 || positionRequests_.load() != positionApplied_) return input;
    return input - (IsReverse() != 0 ? -kLookahead : kLookahead);
}

void RateStage::SetRate(std::int64_t rate) {
    if (scratch_.load(kRelaxed)) return;  // the rate stays 0 while scratching
    requestedRate_.store(std::clamp(rate, -kMaxRate, kMaxRate), kRelaxed);
}

void RateStage::SetRateImmediate(std::int64_t rate) {
    requestedRate_.store(std::clamp(rate, -kMaxRate, kMaxRate), kRelaxed);
    immediateRequests_.fetch_add(1);
    if (blockFrames_ == 0) currentRate_.store(requestedRate_.load(kRelaxed), kRelaxed);
}

void RateStage::Nudge(double ms) {
    pendingNudgeShared_.fetch_add(std::int64_t(std::trunc(double(sampleRate_) * ms * 0.001)));
}

void RateStage::EnterScratch() {
    requestedRate_.store(0, kRelaxed);
    scratch_.store(true);
}

void RateStage::LeaveScratch(ScratchEndCallback callback, void* context) {
    scratchEnd_.store(callback);
    scratchEndContext_.store(context);
    leaveScratch_.store(true);
}

void RateStage::TakeRequests() {
    const std::uint32_t immediate = immediateRequests_.load();
    if (immediate != immediateApplied_) {
        immediateApplied_ = immediate;
        currentRate_.store(requestedRate_.load(kRelaxed), kRelaxed);
    }
    if (scratch_.load(kRelaxed)) {
        requestedRate_.store(0, kRelaxed);
        currentRate_.store(0, kRelaxed);
    }
    const std::int64_t added = pendingNudgeShared_.exchange(0);
    if (added != 0) {
        pendingNudge_ += added;
        nudgeTarget_ = double(std::llabs(pendingNudge_)) / (double(sampleRate_) * 0.001) * 0.02;
    }
}

// Once per block without a pending nudge: 0.08 steps while 0.15 or more away, 0.03 while 0.05 or
// more, 0.005 while 0.01 or more, then the requested rate itself.
void RateStage::Slew() {
    const std::int64_t requested = requestedRate_.load(kRelaxed);
    std::int64_t current = currentRate_.load(kRelaxed);
    const std::int64_t distance = std::llabs(requested - current);
    std::int64_t step = 0;
    if (distance >= 15000001) {
        step = 8000000;
    } else if (distance >= 5000001) {
        step = 3000000;
    } else if (distance >= 1000001) {
        step = 500000;
    }
    current = step == 0 ? requested : current + (requested > current ? step : -step);
    currentRate_.store(current, kRelaxed);
}

// Moves the nudge speed toward its target and returns the extra input frames of this block.
double RateStage::NudgeStep(std::uint32_t blockFrames) {
    if (pendingNudge_ == 0) return 0.0;
    if (nudgeSpeed_ != nudgeTarget_) {
        const double distance = std::fabs(nudgeTarget_ - nudgeSpeed_);
        double f = 0.0;
        if (distance > 0.2) {
            f = 0.1;
        } else if (distance > 0.15) {
            f = 0.075;
        } else if (distance > 0.07) {
            f = 0.035;
        } else if (distance > 0.03) {
            f = 0.015;
        } else if (distance > 0.02) {
            f = 0.01;
        }
        const double w = std::min<std::uint32_t>(blockFrames / 768 + 3, 10);
        if (f == 0.0) {
            nudgeSpeed_ = nudgeTarget_;
        } else {
            nudgeSpeed_ += nudgeTarget_ > nudgeSpeed_ ? f / w : -f / w;
        }
    }
    const std::int64_t u = std::int64_t(std::trunc(q_ * nudgeSpeed_));
    const std::int64_t magnitude = std::llabs(pendingNudge_);
    if (magnitude < u) {
        pendingNudge_ = 0;
        nudgeSpeed_ = 0.0;
        return double(magnitude);
    }
    pendingNudge_ += pendingNudge_ > 0 ? -u : u;
    return double(u);
}

// This stage's share of the input's direction: the nudge's sign while one is pending, else the
// rate's. Toggling (rather than setting) lets the speed stage's direction compose with it.
void RateStage::UpdateDirection() {
    const bool backwards = pendingNudge_ != 0 ? pendingNudge_ < 0 : currentRate_.load(kRelaxed) < 0;
    if (backwards != readsBackwards_) {
        readsBackwards_ = backwards;
        SourceFilter::ToggleReverse();
    }
}

// After a position change: no past, and the 12 frames ahead read, so that the next output frame
// is the new position's first.
void RateStage::Prime(std::uint32_t channels) {
    std::fill_n(work_.data(), std::size_t(kLookahead) * channels, kSilence);
    ReadInput(work_.data() + std::size_t(kLookahead) * channels, kLookahead, channels);
    phase_ = 0.0;
    lookaheadSign_.store(1, kRelaxed);
}

int RateStage::ReadDouble(double* out, std::uint32_t frames, std::uint32_t channels) {
    if (channels == 0 || channels > kMaxChannels || work_.empty()) {
        FillSilence(out, std::uint64_t{frames} * channels);
        return 0;
    }
    TakeRequests();
    if (pendingNudge_ == 0 && !scratch_.load(kRelaxed)) Slew();
    UpdateDirection();  // by the nudge pending at the block's start: its last frames go its way
    const double extra = NudgeStep(frames);
    const std::uint32_t requests = positionRequests_.load();
    if (requests != positionApplied_) {
        positionApplied_ = requests;
        Prime(channels);
    }

    const double rate = double(std::llabs(currentRate_.load(kRelaxed))) / double(kUnity);
    const double step = frames > 0 ? std::min((frames * rate + extra) / frames, double(pieceCapacity_) / 2) : 0.0;
    std::uint32_t done = 0;
    while (done < frames) {
        std::uint32_t piece = frames - done;
        if (step > 0.0) {
            const double fits = std::floor((double(pieceCapacity_) - 1.0 - phase_) / step);
            piece = std::min<std::uint32_t>(piece, std::uint32_t(std::max(fits, 1.0)));
        }
        Interpolate(out + std::size_t(done) * channels, piece, channels, step);
        done += piece;
    }

    if (leaveScratch_.exchange(false)) {
        scratch_.store(false);
        requestedRate_.store(0, kRelaxed);
        currentRate_.store(0, kRelaxed);
        pendingNudge_ = 0;
        nudgeSpeed_ = 0.0;
        if (readsBackwards_) {
            readsBackwards_ = false;
            SourceFilter::ToggleReverse();
        }
        if (ScratchEndCallback callback = scratchEnd_.load()) callback(scratchEndContext_.load());
    }
    return 0;
}

// One piece: reads the input it needs after the history, interpolates, keeps the last kTaps frames
// as the next history.
void RateStage::Interpolate(double* out, std::uint32_t frames, std::uint32_t channels, double step) {
    const double end = phase_ + frames * step;
    const auto need = std::uint32_t(std::floor(end));
    double* work = work_.data();
    double* fresh = work + std::size_t(kTaps) * channels;
    if (need > 0) ReadInput(fresh, need, channels);

    const int q = q_;
    const double* table = table_.data();
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double position = phase_ + i * step;
        const auto whole = std::uint32_t(position);
        const int phase = int((position - whole) * q);
        const double* centre = work + std::size_t(whole + kLookahead) * channels;
        double* target = out + std::size_t(i) * channels;
        if (phase == 0) {
            for (std::uint32_t c = 0; c < channels; ++c) target[c] = centre[c];
            continue;
        }
        for (std::uint32_t c = 0; c < channels; ++c) {
            double sum = 0.0;
            // Taps k = -11 ... 12 around the centre, weighted at distance |k q - phase|.
            for (int k = -(kLobes - 1); k <= kLobes; ++k) {
                const int index = k > 0 ? k * q - phase : phase - k * q;
                sum += centre[std::ptrdiff_t(k) * std::ptrdiff_t(channels) + c] * table[index];
            }
            target[c] = sum;
        }
    }
    phase_ = end - need;
    // The newest kTaps frames become the history.
    std::copy_n(work + std::size_t(need) * channels, std::size_t(kTaps) * channels, work);
}

}  // namespace tavu
