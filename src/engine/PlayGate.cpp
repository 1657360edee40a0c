/*
 * Runs a four-state gate from two flags: requested_, set by the deck thread's hooks, and current_,
 * set by the audio thread when a fade completes. Seeks work as a counter handshake: SetPosition
 * bumps seekRequests_, the audio thread applies pendingPosition_ and then copies the count into
 * seekApplied_, and until then GetPosition reports the pending frame. StopHook waits on stopped_,
 * which the fade-out block releases. Configure must come first; while block_ is empty, every block
 * is silence.
 */
#include "engine/PlayGate.h"

#include <algorithm>
#include <chrono>

namespace tavu {

namespace {
constexpr std::uint32_t kMaxChannels = 2;
}  // namespace

void PlayGate::Configure(std::uint32_t blockFrames, std::uint32_t channels, std::uint32_t sampleRate) {
    // For example, blockFrames 32 gives max(32, 64) × 2 = 128 doubles, enough for a 64-frame fade.
    block_.assign(std::size_t{std::max<std::uint32_t>(blockFrames, kFadeFrames)} * kMaxChannels, kSilence);
    blockFrames_.store(blockFrames, std::memory_order_relaxed);
    SourceFilter::Configure(blockFrames, channels, sampleRate);
}

void PlayGate::StartHook() {
    SourceFilter::StartHook();  // positions from the deck wait for the reader from now on
    // A release left over from an earlier fade-out is drained here; otherwise the next StopHook
    // would return before its own fade.
    while (stopped_.try_acquire()) {
    }
    requested_.store(true, std::memory_order_release);
}

void PlayGate::StopHook() {
    const bool wasPlaying = requested_.exchange(false, std::memory_order_acq_rel);
    // The wait happens only if this call cleared requested_ and the audio thread had started,
    // because otherwise no fade-out will ever release stopped_.
    if (wasPlaying && current_.load(std::memory_order_acquire)) {
        (void)stopped_.try_acquire_for(std::chrono::milliseconds(kStopWaitMs));
    }
    SourceFilter::StopHook();
}

void PlayGate::SetPosition(std::int64_t frame) {
    // With both flags clear, the audio thread does not touch the input, so the seek goes straight
    // through.
    if (!requested_.load(std::memory_order_acquire) && !current_.load(std::memory_order_acquire)) {
        SourceFilter::SetPosition(frame);
        return;
    }
    pendingPosition_.store(frame);
    seekRequests_.fetch_add(1);
}

std::int64_t PlayGate::GetPosition() const {
    if (seekRequests_.load() != seekApplied_) return pendingPosition_.load();
    return SourceFilter::GetPosition();
}

int PlayGate::ReadDouble(double* out, std::uint32_t frames, std::uint32_t channels) {
    const std::size_t count = std::size_t{frames} * channels;
    const bool requested = requested_.load(std::memory_order_acquire);
    const bool current = current_.load(std::memory_order_acquire);
    if (channels == 0 || channels > kMaxChannels || block_.empty()) {
        FillSilence(out, count);
        return 0;
    }
    if (!requested && !current) {
        FillSilence(out, count);
        return 0;
    }
    if (requested && !current) {
        // A seek asked for before the start is simply where the start begins.
        const std::uint32_t seeks = seekRequests_.load();
        if (seeks != seekApplied_) {
            SourceFilter::SetPosition(pendingPosition_.load());
            seekApplied_.store(seeks);
        }
        ReadInput(out, frames, channels);
        // 64 frames, or the whole block when it is shorter: the fade always completes.
        const std::uint32_t fade = std::min(kFadeFrames, frames);
        for (std::uint32_t j = 0; j < fade; ++j) {
            const double g = double(j) / fade;
            for (std::uint32_t c = 0; c < channels; ++c) out[j * channels + c] *= g;
        }
        current_.store(true, std::memory_order_release);
        return 0;
    }
    if (!requested && current) {
        FillSilence(out, count);
        const std::uint32_t fade = std::min(kFadeFrames, frames);
        // Only the fade frames are read from the input; the rest of the block keeps the silence
        // written just above.
        ReadInput(out, fade, channels);
        for (std::uint32_t j = 0; j < fade; ++j) {
            const double g = 1.0 - double(j) / fade;
            for (std::uint32_t c = 0; c < channels; ++c) out[j * channels + c] *= g;
        }
        current_.store(false, std::memory_order_release);
        stopped_.release();
        return 0;
    }
    ReadInput(out, frames, channels);
    const std::uint32_t seeks = seekRequests_.load();
    // A seek whose block does not fit block_ stays pending until a block that fits.
    if (seeks == seekApplied_ || count > block_.size()) return 0;
    SourceFilter::SetPosition(pendingPosition_.load());
    seekApplied_.store(seeks);
    ReadInput(block_.data(), frames, channels);
    // This is a linear crossfade from the old position to the new one; with frames 4, t is 0,
    // 0.25, 0.5 and 0.75.
    for (std::uint32_t j = 0; j < frames; ++j) {
        const double t = double(j) / frames;
        for (std::uint32_t c = 0; c < channels; ++c) {
            const std::size_t s = std::size_t(j) * channels + c;
            out[s] = out[s] * (1.0 - t) + block_[s] * t;
        }
    }
    return 0;
}

}  // namespace tavu
