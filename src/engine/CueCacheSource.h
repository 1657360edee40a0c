// CueCacheSource: a deck's read-ahead source with a few fixed snapshots of audio (cue points and
// loop ends), so that playback can jump to one and sound at once, before the ring has caught up.
// A read whose whole range lies in a valid cache is served from that cache instead of the ring.
//
// Cache positions are kept in source frames; callers pass `ratio` (output frames per source frame,
// the deck's sample-rate converter ratio) so that they can work in output frames. After a device
// rate change the caches stay valid: only the ratio the caller passes changes.
//
// A cache is marked invalid (under the reader's lock) before its audio is rewritten and valid
// after, so the audio thread never copies a half-written cache.
//
// Threads: reads on the audio thread; FillFromDecoder, FillFromRing, Release, Configure and Open on
// the deck's command thread; FindCache, CachePosition and IsEmpty on any thread. The notify
// callback runs on the thread that filled or released the cache (never the audio thread).
// Ownership: owned by its Deck (through the DeckChain).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ReadAheadSource.h"

namespace tavu {

class CueCacheSource : public ReadAheadSource {
public:
    static constexpr int kDeckCaches = 3;
    static constexpr std::int64_t kCacheFrames = 15000;
    // Frames the jump buffer holds before the jump target (a backward block reads below it).
    static constexpr std::int64_t kJumpLead = 2048;

    // Called with released = 0 when cache `index` was filled at `position` (source frames), with
    // released = 1 when its old content at `position` was given up.
    using Notify = void (*)(void* arg, int index, std::int64_t position, int released);

    explicit CueCacheSource(int caches = kDeckCaches, std::int64_t cacheFrames = kCacheFrames,
                            std::int64_t ringFrames = kDeckRingFrames);

    // Keeps the caches when the channel count stays (a device restart at another rate does not
    // move source frames); clears them when it changes. Then configures the read-ahead.
    void Configure(std::uint32_t blockFrames, std::uint32_t channels, std::uint32_t sampleRate) override;
    // Clears every cache (a new track), then opens like ReadAheadSource.
    int Open(const char* path, int flag) override;

    // Fills cache `index` with C frames from source frame position / ratio, taken from the ring;
    // frames the ring does not hold intact are silence, and the cache counts as valid only when
    // the ring held all of them. With recenter set the ring is first rebuilt around the range.
    void FillFromRing(int index, std::int64_t position, int recenter, double ratio);
    // Fills cache `index` with C frames decoded straight from the track at position / ratio.
    void FillFromDecoder(int index, std::int64_t position, double ratio);
    // Fills cache `index` at position / ratio from the ring when it holds the range intact (the
    // very samples that played there), else straight from the track. Loop points take this: a
    // loop's far end usually lies beyond the ring.
    void Capture(int index, std::int64_t position, double ratio);
    // Decodes C frames straight from the track into the jump buffer, starting `lead` frames
    // before position / ratio, unless it already holds them. A read inside it is served from it
    // like a cache (without notices), so the first block after a jump does not depend on the
    // refill thread. Offline rendering calls it before a block that applies a seek; the deck fills
    // it below a loop's out point, where a backward wrap lands (a cue cache holds the frames after
    // its position, which a backward reader never reads there). Command thread only.
    void FillJumpTarget(std::int64_t position, double ratio, std::int64_t lead = kJumpLead);
    // Gives up cache `index` (notify when it held audio).
    void Release(int index);
    // cachePosition x ratio, rounded to nearest.
    std::int64_t CachePosition(int index, double ratio) const;
    int IsEmpty(int index) const;
    int CacheCount() const { return caches_ - 1; }  // the last index
    std::int64_t CacheLength() const { return cacheFrames_; }
    // The first valid cache holding [position / ratio, position / ratio + frames), or -1.
    int FindCache(std::int64_t position, std::int64_t frames, double ratio) const;
    void SetNotify(Notify notify, void* arg);

protected:
    const std::int16_t* CachedFrames(std::int64_t position, std::uint32_t frames) const override;

private:
    int FindCacheLocked(std::int64_t position, std::int64_t frames) const;
    std::int16_t* CacheAudio(int index) { return cacheAudio_.data() + std::size_t(index) * cacheFrames_ * 2; }
    const std::int16_t* CacheAudio(int index) const {
        return cacheAudio_.data() + std::size_t(index) * cacheFrames_ * 2;
    }
    bool ValidIndex(int index) const { return index >= 0 && index < caches_; }
    void ClearCaches();
    // Marks the cache invalid and reports its old content; returns nothing. Caller holds
    // decodeMutex_.
    void BeginRewrite(int index);
    void FinishRewrite(int index, std::int64_t position, bool valid);

    const int caches_;
    const std::int64_t cacheFrames_;
    std::vector<std::int16_t> cacheAudio_;  // caches x C x 2 samples, allocated at construction
    // Guarded by lock_.
    std::vector<std::int64_t> cachePosition_;
    std::vector<char> cacheValid_;
    std::vector<char> cacheHeld_;  // the cache holds audio (valid or not)
    std::vector<std::int16_t> jumpAudio_;  // C x 2 samples, allocated at construction
    std::int64_t jumpPosition_ = 0;        // guarded by lock_
    bool jumpValid_ = false;               // guarded by lock_
    std::uint32_t cacheChannels_ = 2;
    Notify notify_ = nullptr;
    void* notifyArg_ = nullptr;
};

}  // namespace tavu
