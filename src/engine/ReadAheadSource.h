// ReadAheadSource: a deck's track, decoded ahead into a ring of 16-bit frames so that the audio
// thread only ever copies. It wraps (and owns) the track's MultiFormatSource; a refill thread
// decodes the ring around the reading position every 100 ms or when woken.
//
// The ring holds the source frames [windowStart, windowEnd). A read delivers the frames inside the
// window from the ring and silence for every other frame, so the audio thread never receives audio
// the refill has not written (a jump outside the window is silent until the refill catches up;
// the deck hides that with cue caches and the play gate's crossfade).
//
// Locks. `lock_` guards the window and the caches' bookkeeping; the audio thread takes it for a
// short copy. `decodeMutex_` is held by whoever uses the inner decoder or writes ring storage (the
// refill step, cache fills, Open, Close, Configure); the audio thread never takes it. A refill step
// decodes into ring slots that lie outside the published window, without `lock_`, and then
// publishes the new window edge under `lock_`, so the audio thread never waits for a decoder. The
// refill thread only tries both locks and skips its turn when either is busy.
//
// Threads: ReadDouble/ReadShort on the audio thread (or any one reader); Open, Close, Configure,
// StopPrefetch, ResetRing and the cache fills of CueCacheSource on the deck's command thread; the
// refill step on the refill thread (and synchronously on a reader that is not the audio thread,
// for the first read after Open). Positions and directions follow AudioSource's deferral rules.
// Ownership: owned by its Deck (through the DeckChain); owns the inner source and the refill thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/WorkerThread.h"
#include "sources/AudioSource.h"
#include "sources/MultiFormatSource.h"

namespace tavu {

class ReadAheadSource : public AudioSource {
public:
    static constexpr std::int64_t kDeckRingFrames = 220500;  // 5 s at 44.1 kHz
    static constexpr int kRefillTimeoutMs = 100;
    static constexpr int kFilePriority = 3;  // above normal
    static constexpr int kCdPriority = 2;    // normal: a CD drive must not starve the system

    explicit ReadAheadSource(std::int64_t ringFrames = kDeckRingFrames);
    ~ReadAheadSource() override;

    // Stops prefetching and, holding both locks, stores the channel count (1 or 2), empties the
    // window, configures the inner source and starts the refill thread when it is not running.
    void Configure(std::uint32_t blockFrames, std::uint32_t channels, std::uint32_t sampleRate) override;

    // Stops prefetching, empties the ring, opens the inner source (0 on failure, which leaves this
    // source closed), sets the refill priority for the kind of track, moves to position 0 and
    // computes the chunk size. A source without a sample rate is refused.
    int Open(const char* path, int flag) override;
    void Close() override;

    // Background refill off; the inner source ends its deferral.
    void StopPrefetch();
    // Empties the window; the next refill restarts it at the reader.
    void ResetRing();
    // 1 when [position, position + frames) lies in the window.
    int HasRange(std::int64_t position, std::int64_t frames) const;

    // One refill step (see the .cpp). Returns false when it skipped its turn (a lock was busy,
    // nothing open). Public so that a deck's thread can prime the ring.
    bool RefillStep();

    std::int64_t GetLength() const override { return length_.load(std::memory_order_acquire); }
    int GetSampleRate() const override { return sampleRate_.load(std::memory_order_acquire); }
    // The channel count of the ring (the inner source is read converted to it); the inner
    // source's own count before Configure.
    int GetChannels() const override;
    int GetPreferredReadFrames() const override { return int(chunkFrames_.load(std::memory_order_acquire)); }
    int Idle() override;

    std::int64_t RingFrames() const { return ringFrames_; }
    std::int64_t Margin() const { return ringFrames_ / 4; }
    std::int64_t ChunkFrames() const { return chunkFrames_.load(std::memory_order_acquire); }
    std::int64_t WindowStart() const;
    std::int64_t WindowEnd() const;
    bool IsPrefetching() const { return prefetching_.load(std::memory_order_acquire); }
    // The refill thread's priority level for the open track (3 for files, 2 for CD tracks).
    int RefillPriority() const { return refillPriority_.load(std::memory_order_acquire); }
    SourceKind InnerKind() const { return innerKind_; }

protected:
    std::uint32_t DecodeShort(std::int16_t* out, std::uint32_t frames, std::int64_t start,
                              std::uint32_t channels) override;
    std::uint32_t DecodeDouble(double* out, std::uint32_t frames, std::int64_t start,
                               std::uint32_t channels) override;
    // Moves the reader; wakes the refill thread when the new position lies outside the window.
    void SeekDecoder(std::int64_t frame) override;

    // For CueCacheSource: the first of `frames` frames at `position` when one valid cache holds
    // the whole range, else nullptr. Called by the reader with lock_ held.
    virtual const std::int16_t* CachedFrames(std::int64_t position, std::uint32_t frames) const { return nullptr; }

    // Ring index of any source frame, negative ones included.
    std::int64_t RingIndex(std::int64_t frame) const {
        const std::int64_t r = frame % ringFrames_;
        return r < 0 ? r + ringFrames_ : r;
    }
    // Copies the frames of [position, position + frames) into `out`: ring audio inside
    // [from, to), silence elsewhere. Callers hold a lock that keeps that range unwritten.
    template <typename Sample>
    void CopyRing(Sample* out, std::int64_t position, std::int64_t frames, std::int64_t from,
                  std::int64_t to) const;
    // Reads `frames` frames at `position` from the inner source (silence before 0 and after the
    // end). Caller holds decodeMutex_.
    void DecodeInner(std::int16_t* out, std::int64_t position, std::uint32_t frames);

    std::uint32_t RingChannels() const { return channels_.load(); }
    MultiFormatSource& Inner() { return inner_; }

    // Lock order: decodeMutex_ before lock_.
    std::mutex decodeMutex_;
    mutable std::mutex lock_;

    // Guarded by lock_ (written with decodeMutex_ held too, so holders of either may read).
    std::int64_t windowStart_ = 0;
    std::int64_t windowEnd_ = 0;
    // The range whose audio the ring still holds intact; contains the window.
    std::int64_t softStart_ = 0;
    std::int64_t softEnd_ = 0;

private:
    template <typename Sample>
    std::uint32_t CopyOut(Sample* out, std::uint32_t frames, std::int64_t start, std::uint32_t channels);
    void PrepareRead(std::int64_t start, std::uint32_t frames);
    void RefillThreadTurn();
    static std::int64_t NowMs();

    const std::int64_t ringFrames_;
    std::vector<std::int16_t> ring_;  // ringFrames x 2 samples, allocated at construction
    // Set by Configure under both locks; the audio thread reads it (GetChannels, ReadFromRing)
    // without a lock, also while a Configure runs.
    std::atomic<std::uint32_t> channels_{2};
    std::uint32_t blockFrames_ = 0;

    MultiFormatSource inner_;
    SourceKind innerKind_ = SourceKind::None;
    std::atomic<std::int64_t> length_{0};
    std::atomic<int> sampleRate_{0};
    std::atomic<int> innerChannels_{0};
    std::atomic<std::int64_t> chunkFrames_{0};

    std::atomic<std::int64_t> readerPosition_{0};
    std::atomic<bool> invalid_{true};
    std::atomic<bool> readBackwards_{false};  // direction of the last read
    std::atomic<bool> prefetching_{false};
    std::atomic<bool> configured_{false};
    std::atomic<std::int64_t> lastSignalMs_{0};
    std::atomic<int> refillPriority_{kFilePriority};
    int appliedPriority_ = -1;  // refill thread only

    WorkerThread refillThread_;
};

}  // namespace tavu
