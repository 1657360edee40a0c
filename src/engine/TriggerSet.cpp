/*
 * Runs position triggers over a deck's input stream and performs the jumps their callback asks
 * for. Other threads write entries, the callback and a pending position through atomics.
 * ReadDouble, on the audio thread, applies a pending seek and then loops over what is left of the
 * block: FireTriggers and Rearm test the span, the old stream is read up to the jump point, 64 of
 * its frames go into fade_, the new position is applied and blended in by Crossfade. A crossfade
 * cut off by the block's end is finished by ContinueCrossfade in the next block.
 */
#include "engine/TriggerSet.h"

#include <algorithm>
#include <cmath>

namespace tavu {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
// fade_ holds two channels per frame, and ReadDouble reads wider blocks plainly, with no triggers.
constexpr std::uint32_t kMaxChannels = 2;
}  // namespace

void TriggerSet::Configure(std::uint32_t blockFrames, std::uint32_t channels, std::uint32_t sampleRate) {
    // Configuring also drops any crossfade left open.
    fade_.assign(std::size_t{kCrossfadeFrames} * kMaxChannels, kSilence);
    carryDone_ = 0;
    // This is two hours of frames at the device rate, e.g. 7200 × 48000 = 345,600,000. A zero rate
    // keeps the previous limit.
    if (sampleRate > 0) counterWrap_ = 7200LL * sampleRate;
    SourceFilter::Configure(blockFrames, channels, sampleRate);
}

void TriggerSet::SetCallback(Callback callback, void* context) {
    // The context is stored first because the audio thread loads the callback before the context,
    // so once it sees a new callback it also sees its context.
    context_.store(context);
    callback_.store(callback);
}

void TriggerSet::SetTrigger(int index, const Trigger& trigger, bool arm) {
    if (index < 0 || index >= kTriggers) return;
    Entry& e = entries_[index];
    e.active.store(false);  // nothing fires on a half-written entry
    e.position.store(trigger.position, kRelaxed);
    e.mode.store(trigger.mode, kRelaxed);
    e.positionArmed.store(trigger.positionArmed, kRelaxed);
    e.oneShot.store(trigger.oneShot, kRelaxed);
    e.rearm.store(trigger.rearm, kRelaxed);
    e.waitingForRearm.store(false, kRelaxed);
    e.elapsedLimit.store(trigger.elapsedLimit, kRelaxed);
    e.cacheIndex.store(trigger.cacheIndex, kRelaxed);
    // This last store of active publishes the relaxed writes above, since FireTriggers loads
    // active before reading them.
    e.active.store(arm);
}

void TriggerSet::Arm(int index) {
    if (index < 0 || index >= kTriggers) return;
    entries_[index].waitingForRearm.store(false);
    entries_[index].active.store(true);
}

void TriggerSet::MoveTrigger(int index, std::int64_t position) {
    if (index < 0 || index >= kTriggers) return;
    entries_[index].position.store(position);
}

void TriggerSet::ClearTrigger(int index) {
    if (index < 0 || index >= kTriggers) return;
    entries_[index].active.store(false);
    entries_[index].waitingForRearm.store(false);
}

bool TriggerSet::IsArmed(int index) const {
    return index >= 0 && index < kTriggers && entries_[index].active.load();
}

TriggerSet::Trigger TriggerSet::GetTrigger(int index) const {
    Trigger t;
    if (index < 0 || index >= kTriggers) return t;
    const Entry& e = entries_[index];
    t.position = e.position.load(kRelaxed);
    t.mode = e.mode.load(kRelaxed);
    t.positionArmed = e.positionArmed.load(kRelaxed);
    t.oneShot = e.oneShot.load(kRelaxed);
    t.rearm = e.rearm.load(kRelaxed);
    t.elapsedLimit = e.elapsedLimit.load(kRelaxed);
    t.cacheIndex = e.cacheIndex.load(kRelaxed);
    return t;
}

void TriggerSet::RescalePositions(double factor) {
    for (Entry& e : entries_) {
        // Only positions are scaled, not elapsed limits; e.g. 44100 × (48000 / 44100) rounds to
        // 48000.
        e.position.store(std::int64_t(std::llround(double(e.position.load(kRelaxed)) * factor)), kRelaxed);
    }
}

void TriggerSet::SetPosition(std::int64_t frame) {
    // Several calls before the next block collapse into the last frame, and the request count
    // tells the audio thread that one is waiting.
    pendingPosition_.store(frame);
    positionRequests_.fetch_add(1);
}

std::int64_t TriggerSet::GetPosition() const {
    if (positionRequests_.load() != positionApplied_) return pendingPosition_.load();
    return SourceFilter::GetPosition();
}

bool TriggerSet::ApplyPendingPosition() {
    // The count is read before applying, so a SetPosition that lands during this call bumps it
    // again and is applied at the next block.
    const std::uint32_t requests = positionRequests_.load();
    if (requests == positionApplied_) return false;
    SourceFilter::SetPosition(pendingPosition_.load());
    positionApplied_.store(requests);
    return true;
}

std::int64_t TriggerSet::FireTriggers(std::int64_t position, std::uint32_t frames, bool backwards) {
    std::int64_t jumpAt = -1;
    const std::int64_t counter = frameCounter_.load(kRelaxed);
    for (int i = 0; i < kTriggers; ++i) {
        Entry& e = entries_[i];
        if (!e.active.load()) continue;
        const int mode = e.mode.load(kRelaxed);
        if ((mode == kBackwardOnly && !backwards) || (mode == kForwardOnly && backwards)) continue;
        const std::int64_t at = e.position.load(kRelaxed);
        // Passed strictly inside the span, or already behind it. A trigger exactly at the span's
        // end fires with the next block, at its start, where a jump still has room to crossfade.
        const bool reached = e.positionArmed.load(kRelaxed) &&
                             (backwards ? position - std::int64_t(frames) < at : position + std::int64_t(frames) > at);
        const std::int64_t limit = e.elapsedLimit.load(kRelaxed);
        // Once the counter has reached the limit, the entry fires in every block until the counter
        // wraps, unless it is a one-shot.
        const bool elapsed = limit > 0 && counter >= limit;
        // Forward from 1000 over 256 frames, triggers at 1100 and 900 are reached, and one at 1256
        // waits for the next block. Backwards from 1000, one at 800 is reached because 744 < 800.
        if (!reached && !elapsed) continue;
        if (e.oneShot.load(kRelaxed)) {
            e.active.store(false);
            e.waitingForRearm.store(e.rearm.load(kRelaxed));
        }
        const Callback callback = callback_.load();
        const int jump = callback != nullptr ? callback(context_.load(), i) : 0;
        // Only the first trigger that asks for a jump sets the jump point; later ones in the same
        // span still fire.
        if (jump != 0 && jumpAt < 0) {
            const std::int64_t offset = backwards ? position - at : at - position;
            // Forward from 1000 to a trigger at 1100 gives 100. A trigger already behind gives a
            // negative offset, which is clamped to 0 so the jump happens at once.
            jumpAt = std::clamp<std::int64_t>(offset, 0, frames);
        }
    }
    return jumpAt;
}

void TriggerSet::Rearm(std::int64_t position, std::uint32_t frames, bool backwards) {
    for (Entry& e : entries_) {
        // Rearm runs after FireTriggers, so a just-fired one-shot waits until its position is
        // beyond the span: forward from 1000 over 256 frames, 1300 is rearmed but 1200 is not.
        if (!e.waitingForRearm.load()) continue;
        const std::int64_t at = e.position.load(kRelaxed);
        if (backwards ? at < position - std::int64_t(frames) : at > position + std::int64_t(frames)) {
            e.waitingForRearm.store(false);
            e.active.store(true);
        }
    }
}

void TriggerSet::Crossfade(double* target, std::uint32_t frames, std::uint32_t channels, std::uint32_t done) const {
    // Linear over the whole kCrossfadeFrames; `done` frames of it were made before. fade_ holds
    // all 64 frames of the old stream, read at the jump.
    const double* old = fade_.data() + std::size_t(done) * channels;
    for (std::uint32_t j = 0; j < frames; ++j) {
        // With 40 frames already done, the first frame here is 40/64 = 0.625 new stream.
        const double t = double(done + j) / kCrossfadeFrames;
        for (std::uint32_t c = 0; c < channels; ++c) {
            const std::size_t s = std::size_t(j) * channels + c;
            target[s] = old[s] * (1.0 - t) + target[s] * t;
        }
    }
}

std::uint32_t TriggerSet::ContinueCrossfade(double* out, std::uint32_t frames, std::uint32_t channels) {
    // The new stream simply goes on where the last block left it.
    const std::uint32_t n = std::min(kCrossfadeFrames - carryDone_, frames);
    ReadInput(out, n, channels);
    Crossfade(out, n, channels, carryDone_);
    carryDone_ += n;
    if (carryDone_ >= kCrossfadeFrames) carryDone_ = 0;
    return n;
}

int TriggerSet::ReadDouble(double* out, std::uint32_t frames, std::uint32_t channels) {
    // Without fade_, which means the stage is not configured, or with more than two channels, the
    // block is read plainly and no trigger fires.
    if (channels == 0 || channels > kMaxChannels || fade_.empty()) {
        ReadInput(out, frames, channels);
        return 0;
    }
    std::int64_t counter = frameCounter_.load(kRelaxed) + frames;
    if (counter >= counterWrap_) counter = 0;
    frameCounter_.store(counter, kRelaxed);
    // A position set since the last block (a seek) abandons an unfinished crossfade.
    if (ApplyPendingPosition()) carryDone_ = 0;

    std::uint32_t done = carryDone_ != 0 ? ContinueCrossfade(out, frames, channels) : 0;
    int jumps = 0;
    while (done < frames) {
        const std::uint32_t remaining = frames - done;
        const std::int64_t position = SourceFilter::GetPosition();
        const bool backwards = IsReverse() != 0;
        // After kMaxJumpsPerBlock jumps, no trigger is tested for the rest of the block.
        const std::int64_t jumpAt = jumps < kMaxJumpsPerBlock ? FireTriggers(position, remaining, backwards) : -1;
        Rearm(position, remaining, backwards);
        // A callback that returned nonzero without calling SetPosition leaves no request pending,
        // so the rest is read plainly.
        if (jumpAt < 0 || positionRequests_.load() == positionApplied_) {
            ReadInput(out + std::size_t(done) * channels, remaining, channels);
            break;
        }
        // Up to the jump point on the old stream.
        if (jumpAt > 0) ReadInput(out + std::size_t(done) * channels, std::uint32_t(jumpAt), channels);
        done += std::uint32_t(jumpAt);
        // The crossfade. The old stream's 64 frames are read now, while the input stands there;
        // what of the fade does not fit in this block is finished at the start of the next one.
        const std::uint32_t fade = std::min(kCrossfadeFrames, frames - done);
        // Reading 64 old frames moves the input past them, but the new position is applied
        // straight after, so only fade_ keeps them.
        if (fade > 0) ReadInput(fade_.data(), kCrossfadeFrames, channels);
        ApplyPendingPosition();
        ++jumps;
        // A jump point at the block's end applies the position with no crossfade.
        if (fade == 0) break;
        double* target = out + std::size_t(done) * channels;
        ReadInput(target, fade, channels);
        Crossfade(target, fade, channels, 0);
        // A fade cut short, e.g. with 30 frames left in the block, records 30 done for
        // ContinueCrossfade.
        if (fade < kCrossfadeFrames) carryDone_ = fade;
        done += fade;
        // The rest of the block continues from the new position; its triggers are tested again.
    }
    return 0;
}

}  // namespace tavu
