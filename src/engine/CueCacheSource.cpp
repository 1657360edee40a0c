/*
 * Keeps a number of cue caches, each holding cacheFrames_ frames of 16-bit interleaved audio taken
 * at a source position, plus one jump buffer, so a reader can take audio at those positions from
 * memory. Control threads fill them from the read-ahead ring or straight from the decoder, and
 * CachedFrames serves the reader. decodeMutex_ keeps fills apart from ring refills and decoder
 * moves, while lock_ guards positions and flags. Each fill runs between BeginRewrite, which clears
 * the valid flag, and FinishRewrite, which sets it.
 */
#include "engine/CueCacheSource.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "core/RealtimeGuard.h"

namespace tavu {

namespace {

// Source frame of an output-frame position, rounded to nearest so that a position converted to
// output frames and back lands on the same frame; a non-positive ratio counts as 1.
std::int64_t ToSource(std::int64_t position, double ratio) {
    return ratio > 0.0 ? std::int64_t(std::llround(double(position) / ratio)) : position;
}

}  // namespace

// Counts and lengths below 1 become 1, and each buffer has room for two channels, the most
// Configure gives the ring.
CueCacheSource::CueCacheSource(int caches, std::int64_t cacheFrames, std::int64_t ringFrames)
    : ReadAheadSource(ringFrames),
      caches_(std::max(caches, 1)),
      cacheFrames_(std::max<std::int64_t>(cacheFrames, 1)),
      cacheAudio_(std::size_t(caches_) * std::size_t(cacheFrames_) * 2, kSilence16),
      cachePosition_(caches_, 0),
      cacheValid_(caches_, 0),
      cacheHeld_(caches_, 0),
      jumpAudio_(std::size_t(cacheFrames_) * 2, kSilence16) {}

void CueCacheSource::ClearCaches() {
    std::scoped_lock both(decodeMutex_, lock_);
    std::fill(cacheAudio_.begin(), cacheAudio_.end(), kSilence16);
    std::fill(cachePosition_.begin(), cachePosition_.end(), 0);
    std::fill(cacheValid_.begin(), cacheValid_.end(), 0);
    std::fill(cacheHeld_.begin(), cacheHeld_.end(), 0);
    jumpValid_ = false;
}

void CueCacheSource::Configure(std::uint32_t blockFrames, std::uint32_t channels, std::uint32_t sampleRate) {
    const std::uint32_t ringChannels = std::clamp<std::uint32_t>(channels, 1, 2);
    // The cache layout follows the channel count, so audio cached for the old count is dropped.
    if (ringChannels != cacheChannels_) {
        ClearCaches();
        cacheChannels_ = ringChannels;
    }
    ReadAheadSource::Configure(blockFrames, channels, sampleRate);
}

int CueCacheSource::Open(const char* path, int flag) {
    // Cached positions refer to the previous file, so every cache is cleared.
    ClearCaches();
    return ReadAheadSource::Open(path, flag);
}

void CueCacheSource::SetNotify(Notify notify, void* arg) {
    notify_ = notify;
    notifyArg_ = arg;
}

void CueCacheSource::BeginRewrite(int index) {
    bool held = false;
    std::int64_t old = 0;
    {
        std::lock_guard guard(lock_);
        cacheValid_[index] = 0;  // before the audio changes: the reader stops using it now
        held = cacheHeld_[index] != 0;
        old = cachePosition_[index];
    }
    // A cache that held audio reports its old position with flag 1, called outside lock_.
    if (held && notify_ != nullptr) notify_(notifyArg_, index, old, 1);
}

void CueCacheSource::FinishRewrite(int index, std::int64_t position, bool valid) {
    {
        std::lock_guard guard(lock_);
        cachePosition_[index] = position;
        cacheHeld_[index] = 1;
        cacheValid_[index] = valid ? 1 : 0;  // after the audio is complete
    }
    // Every completed fill reports its new position with flag 0, whether the audio was complete or
    // not.
    if (notify_ != nullptr) notify_(notifyArg_, index, position, 0);
}

void CueCacheSource::FillFromRing(int index, std::int64_t position, int recenter, double ratio) {
    TAVU_ASSERT_NOT_AUDIO_THREAD("fill a cue cache");
    if (!ValidIndex(index)) return;
    const std::int64_t q = ToSource(position, ratio);
    // When the ring lacks the range, it restarts one cache length before the target and refills at
    // most ten steps with 1 ms pauses: cacheFrames_ 4096 and q 100000 seek to 95904. The range may
    // still be missing afterwards.
    if (recenter != 0 && HasRange(q, cacheFrames_) == 0) {
        StopPrefetch();
        ResetRing();
        SetPosition(q - cacheFrames_);
        SeekDecoder(q - cacheFrames_);
        for (int attempt = 0; attempt < 10 && HasRange(q, cacheFrames_) == 0; ++attempt) {
            RefillStep();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::lock_guard decode(decodeMutex_);  // no refill writes the ring while it is copied
    BeginRewrite(index);
    const std::int64_t from = softStart_;
    const std::int64_t to = softEnd_;
    CopyRing(CacheAudio(index), q, cacheFrames_, from, to);
    // Valid only when the whole range lay inside the ring's soft bounds.
    FinishRewrite(index, q, q >= from && q + cacheFrames_ <= to);
}

void CueCacheSource::FillFromDecoder(int index, std::int64_t position, double ratio) {
    TAVU_ASSERT_NOT_AUDIO_THREAD("fill a cue cache");
    if (!ValidIndex(index)) return;
    const std::int64_t q = ToSource(position, ratio);
    std::lock_guard decode(decodeMutex_);  // the decoder is ours; the reader's lock is not held
    BeginRewrite(index);
    DecodeInner(CacheAudio(index), q, std::uint32_t(cacheFrames_));
    FinishRewrite(index, q, GetLength() > 0);
}

void CueCacheSource::Capture(int index, std::int64_t position, double ratio) {
    TAVU_ASSERT_NOT_AUDIO_THREAD("fill a cue cache");
    if (!ValidIndex(index)) return;
    const std::int64_t q = ToSource(position, ratio);
    std::lock_guard decode(decodeMutex_);  // no refill writes the ring or moves the decoder meanwhile
    BeginRewrite(index);
    const std::int64_t from = softStart_;
    const std::int64_t to = softEnd_;
    // Takes the ring when it holds the whole range, the decoder otherwise.
    const bool intact = q >= from && q + cacheFrames_ <= to;
    if (intact) CopyRing(CacheAudio(index), q, cacheFrames_, from, to);
    else DecodeInner(CacheAudio(index), q, std::uint32_t(cacheFrames_));
    FinishRewrite(index, q, intact || GetLength() > 0);
}

void CueCacheSource::FillJumpTarget(std::int64_t position, double ratio, std::int64_t lead) {
    TAVU_ASSERT_NOT_AUDIO_THREAD("fill the jump buffer");
    // The lead is held to 0..cacheFrames_: ratio 1, position 48000 and lead 10000 with 4096-frame
    // caches give start 43904. A buffer already valid at that start is kept.
    const std::int64_t start = ToSource(position, ratio) - std::clamp<std::int64_t>(lead, 0, cacheFrames_);
    std::lock_guard decode(decodeMutex_);
    {
        std::lock_guard guard(lock_);
        if (jumpValid_ && jumpPosition_ == start) return;
        jumpValid_ = false;  // before the audio changes: the reader stops using it now
    }
    // Without a length the buffer stays invalid; only decodeMutex_, not lock_, is held while
    // decoding.
    if (GetLength() <= 0) return;
    DecodeInner(jumpAudio_.data(), start, std::uint32_t(cacheFrames_));
    std::lock_guard guard(lock_);
    jumpPosition_ = start;
    jumpValid_ = true;
}

void CueCacheSource::Release(int index) {
    if (!ValidIndex(index)) return;
    std::lock_guard decode(decodeMutex_);
    // No FinishRewrite follows, so the cache stays invalid and no flag-0 notice goes out.
    BeginRewrite(index);
    std::int16_t* audio = CacheAudio(index);
    std::fill(audio, audio + cacheFrames_ * 2, kSilence16);
    std::lock_guard guard(lock_);
    cachePosition_[index] = 0;
    cacheHeld_[index] = 0;
}

// Converts the stored source frame back to output frames; -2.5 gives -2, where llround would give
// -3.
std::int64_t CueCacheSource::CachePosition(int index, double ratio) const {
    if (!ValidIndex(index)) return 0;
    std::lock_guard guard(lock_);
    // floor(x + 0.5): also right for positions before frame 0.
    return std::int64_t(std::floor(double(cachePosition_[index]) * ratio + 0.5));
}

int CueCacheSource::IsEmpty(int index) const {
    if (!ValidIndex(index)) return 1;
    std::lock_guard guard(lock_);
    return cacheValid_[index] == 0 ? 1 : 0;
}

// First valid cache holding the whole range, or -1: a cache at 1000 of 4096 frames still fits
// position 5000 with 96 frames, ending at 5096.
int CueCacheSource::FindCacheLocked(std::int64_t position, std::int64_t frames) const {
    for (int i = 0; i < caches_; ++i) {
        if (cacheValid_[i] != 0 && position >= cachePosition_[i] &&
            position + frames <= cachePosition_[i] + cacheFrames_) {
            return i;
        }
    }
    return -1;
}

int CueCacheSource::FindCache(std::int64_t position, std::int64_t frames, double ratio) const {
    std::lock_guard guard(lock_);
    return FindCacheLocked(ToSource(position, ratio), frames);
}

// Takes no lock itself, so the caller holds lock_. The jump buffer is tried only when no cache
// matches, and offsets count frames times the ring's channels.
const std::int16_t* CueCacheSource::CachedFrames(std::int64_t position, std::uint32_t frames) const {
    const int index = FindCacheLocked(position, frames);
    if (index < 0) {
        if (jumpValid_ && position >= jumpPosition_ && position + frames <= jumpPosition_ + cacheFrames_)
            return jumpAudio_.data() + (position - jumpPosition_) * RingChannels();
        return nullptr;
    }
    return CacheAudio(index) + (position - cachePosition_[index]) * RingChannels();
}

}  // namespace tavu
