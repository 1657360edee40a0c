#include "engine/ReadAheadSource.h"

#include <algorithm>
#include <chrono>

#include "core/RealtimeGuard.h"

namespace tavu {

namespace {

constexpr double kShortScale = 1.0 / 32767.0;

inline void Convert(std::int16_t in, std::int16_t& out) { out = in; }
inline void Convert(std::int16_t in, double& out) { out = in * kShortScale; }
inline std::int16_t SilenceFor(std::int16_t*) { return kSilence16; }
inline double SilenceFor(double*) { return kSilence; }

}  // namespace

ReadAheadSource::ReadAheadSource(std::int64_t ringFrames)
    : ringFrames_(std::max<std::int64_t>(ringFrames, 1024)),
      ring_(std::size_t(ringFrames_) * 2, kSilence16) {}

ReadAheadSource::~ReadAheadSource() {
    StopPrefetch();
    refillThread_.Stop();
    std::scoped_lock both(decodeMutex_, lock_);
    inner_.Close();
}

std::int64_t ReadAheadSource::NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int ReadAheadSource::GetChannels() const {
    if (configured_.load(std::memory_order_acquire) && length_.load(std::memory_order_acquire) > 0)
        return int(channels_.load(std::memory_order_relaxed));
    return innerChannels_.load(std::memory_order_acquire);
}

std::int64_t ReadAheadSource::WindowStart() const {
    std::lock_guard guard(lock_);
    return windowStart_;
}

std::int64_t ReadAheadSource::WindowEnd() const {
    std::lock_guard guard(lock_);
    return windowEnd_;
}

void ReadAheadSource::Configure(std::uint32_t blockFrames, std::uint32_t channels, std::uint32_t sampleRate) {
    TAVU_ASSERT_NOT_AUDIO_THREAD("configure the read-ahead");
    // The refill thread and a deck's cache fill may be using the ring: stop the refill and hold
    // both locks while the layout changes.
    StopPrefetch();
    {
        std::scoped_lock both(decodeMutex_, lock_);
        channels_ = std::clamp<std::uint32_t>(channels, 1, 2);
        blockFrames_ = blockFrames;
        inner_.Configure(blockFrames, channels_.load(), sampleRate);
        AudioSource::Configure(blockFrames, channels, sampleRate);
        windowStart_ = windowEnd_ = softStart_ = softEnd_ = readerPosition_.load();
        invalid_.store(true);
        std::int64_t chunk = std::max(inner_.GetPreferredReadFrames(), 1);
        while (chunk < std::int64_t{blockFrames}) chunk *= 2;
        chunkFrames_.store(std::min(chunk, Margin()));
        configured_.store(true, std::memory_order_release);
    }
    if (!refillThread_.IsRunning())
        refillThread_.Start([this] { RefillThreadTurn(); }, kRefillTimeoutMs, refillPriority_.load());
}

int ReadAheadSource::Open(const char* path, int flag) {
    TAVU_ASSERT_NOT_AUDIO_THREAD("open a track");
    StopPrefetch();
    std::scoped_lock both(decodeMutex_, lock_);
    inner_.Close();
    ResetState();
    length_.store(0);
    sampleRate_.store(0);
    innerChannels_.store(0);
    innerKind_ = SourceKind::None;
    windowStart_ = windowEnd_ = softStart_ = softEnd_ = 0;
    readerPosition_.store(0);
    invalid_.store(true);
    readBackwards_.store(false);

    int opened = inner_.Open(path, flag);
    // Every time and rate computation downstream divides by the rate.
    if (opened == 1 && inner_.GetSampleRate() <= 0) opened = 0;
    if (opened != 1 || !StorePath(path)) {
        inner_.Close();
        ResetState();
        return 0;
    }
    innerKind_ = inner_.CurrentKind();
    refillPriority_.store(innerKind_ == SourceKind::CdAudio ? kCdPriority : kFilePriority);
    refillThread_.Signal();  // let the thread take its new priority now
    length_.store(inner_.GetLength());
    sampleRate_.store(inner_.GetSampleRate());
    innerChannels_.store(inner_.GetChannels());
    inner_.SetPosition(0);
    std::int64_t chunk = std::max(inner_.GetPreferredReadFrames(), 1);
    while (chunk < std::int64_t{blockFrames_}) chunk *= 2;
    chunkFrames_.store(std::min(chunk, Margin()));
    return 1;
}

void ReadAheadSource::Close() {
    StopPrefetch();
    std::scoped_lock both(decodeMutex_, lock_);
    inner_.Close();
    innerKind_ = SourceKind::None;
    length_.store(0);
    sampleRate_.store(0);
    innerChannels_.store(0);
    windowStart_ = windowEnd_ = softStart_ = softEnd_ = 0;
    readerPosition_.store(0);
    invalid_.store(true);
    ResetState();
}

void ReadAheadSource::StopPrefetch() {
    {
        std::lock_guard guard(lock_);
        prefetching_.store(false, std::memory_order_release);
    }
    std::lock_guard decode(decodeMutex_);  // a refill step in progress finishes first
    inner_.EndDeferral();
}

void ReadAheadSource::ResetRing() {
    std::scoped_lock both(decodeMutex_, lock_);
    windowStart_ = windowEnd_ = softStart_ = softEnd_ = 0;
    invalid_.store(true);
}

int ReadAheadSource::HasRange(std::int64_t position, std::int64_t frames) const {
    std::lock_guard guard(lock_);
    return position >= windowStart_ && position + frames <= windowEnd_ ? 1 : 0;
}

int ReadAheadSource::Idle() {
    std::unique_lock decode(decodeMutex_, std::try_to_lock);
    return decode.owns_lock() ? inner_.Idle() : 1;
}

void ReadAheadSource::SeekDecoder(std::int64_t frame) {
    const std::int64_t previous = readerPosition_.exchange(frame);
    // The base also calls this before every backward block; only a real jump wakes the refill.
    const std::int64_t step = std::max<std::int64_t>(std::int64_t{blockFrames_} * 2, 4096);
    if (prefetching_.load(std::memory_order_acquire) && (frame - previous > step || previous - frame > step)) {
        lastSignalMs_.store(NowMs());
        refillThread_.Signal();
    }
}

void ReadAheadSource::RefillThreadTurn() {
    const int priority = refillPriority_.load();
    if (priority != appliedPriority_) {
        SetCurrentThreadPriority(priority);
        appliedPriority_ = priority;
    }
    if (prefetching_.load(std::memory_order_acquire)) RefillStep();
}

// One step of keeping the ring ahead of the reader:
//  1. An invalid window, or a reader outside it, restarts the window empty at the reader.
//  2. The window is kept within R / 2 of the reader on both sides (trimmed to M from it).
//  3. Reading forwards with fewer than M frames buffered ahead, one chunk is decoded at the
//     window's end; reading backwards with fewer than M behind, one chunk ending at its start.
// The chunk's ring slots are first taken out of the window and the intact range (so no reader
// copies them), decoded without lock_, and the window edge is published under lock_ afterwards.
bool ReadAheadSource::RefillStep() {
    std::unique_lock decode(decodeMutex_, std::try_to_lock);
    if (!decode.owns_lock()) return false;
    const std::int64_t length = length_.load();
    if (length <= 0) return false;
    const std::int64_t chunk = chunkFrames_.load();
    const std::int64_t m = Margin();
    const std::int64_t half = ringFrames_ / 2;
    std::int64_t chunkStart = 0;
    bool backwards = false;
    {
        std::unique_lock guard(lock_, std::try_to_lock);
        if (!guard.owns_lock()) return false;
        const std::int64_t reader = readerPosition_.load();
        backwards = readBackwards_.load();
        if (invalid_.exchange(false) || reader > windowEnd_ || reader < windowStart_) {
            windowStart_ = windowEnd_ = softStart_ = softEnd_ = reader;
        }
        if (reader - windowStart_ > half) {
            windowStart_ = reader - m;
            softStart_ = reader - 2 * m;
        }
        if (windowEnd_ - reader > half) {
            windowEnd_ = reader + m;
            softEnd_ = reader + 2 * m;
        }
        if (!backwards) {
            if (windowEnd_ - reader >= m || windowEnd_ >= length) return true;
            chunkStart = windowEnd_;
            // The chunk's slots hold frames chunkStart - R ... : nothing may still use them.
            const std::int64_t floor = chunkStart + chunk - ringFrames_;
            windowStart_ = std::max(windowStart_, floor);
            softStart_ = std::max(softStart_, floor);
        } else {
            if (reader - windowStart_ >= m || windowStart_ <= 0) return true;
            chunkStart = windowStart_ - chunk;
            const std::int64_t ceiling = chunkStart + ringFrames_;
            windowEnd_ = std::min(windowEnd_, ceiling);
            softEnd_ = std::min(softEnd_, ceiling);
        }
    }

    // Decode into the ring in at most two pieces (at the wrap), outside lock_.
    const std::int64_t first = std::min(chunk, ringFrames_ - RingIndex(chunkStart));
    DecodeInner(ring_.data() + RingIndex(chunkStart) * channels_.load(), chunkStart, std::uint32_t(first));
    if (first < chunk) DecodeInner(ring_.data(), chunkStart + first, std::uint32_t(chunk - first));

    std::lock_guard guard(lock_);
    if (!backwards) {
        windowEnd_ = softEnd_ = chunkStart + chunk;
    } else {
        windowStart_ = softStart_ = chunkStart;
    }
    return true;
}

void ReadAheadSource::DecodeInner(std::int16_t* out, std::int64_t position, std::uint32_t frames) {
    if (inner_.GetPosition() != position) inner_.SetPosition(position);
    inner_.ReadShort(out, frames, channels_.load());
}

template <typename Sample>
void ReadAheadSource::CopyRing(Sample* out, std::int64_t position, std::int64_t frames, std::int64_t from,
                               std::int64_t to) const {
    const std::int64_t lo = std::clamp(from, position, position + frames);
    const std::int64_t hi = std::clamp(to, lo, position + frames);
    const Sample silence = SilenceFor(out);
    const std::uint32_t ch = channels_.load(std::memory_order_relaxed);
    std::fill(out, out + (lo - position) * ch, silence);
    std::int64_t frame = lo;
    while (frame < hi) {
        const std::int64_t index = RingIndex(frame);
        const std::int64_t piece = std::min(hi - frame, ringFrames_ - index);
        const std::int16_t* src = ring_.data() + index * ch;
        Sample* dst = out + (frame - position) * ch;
        for (std::int64_t i = 0; i < piece * ch; ++i) Convert(src[i], dst[i]);
        frame += piece;
    }
    std::fill(out + (hi - position) * ch, out + frames * ch, silence);
}

template void ReadAheadSource::CopyRing<std::int16_t>(std::int16_t*, std::int64_t, std::int64_t, std::int64_t,
                                                       std::int64_t) const;
template void ReadAheadSource::CopyRing<double>(double*, std::int64_t, std::int64_t, std::int64_t,
                                                std::int64_t) const;

// Reading steps before the copy: a reader that left the window's safe middle marks it invalid;
// the reader moves; the refill thread is woken at most every 100 ms. The first read after Open
// runs one refill step itself, unless it is on the audio thread, which never decodes: there it
// only starts prefetching and wakes the refill thread.
void ReadAheadSource::PrepareRead(std::int64_t start, std::uint32_t frames) {
    const std::int64_t chunk = chunkFrames_.load();
    const std::int64_t m = Margin();
    {
        std::lock_guard guard(lock_);
        const std::int64_t reader = readerPosition_.load();
        if (!invalid_.load() && (reader < windowStart_ || reader > windowEnd_ ||
                                 reader - windowStart_ > chunk / 2 + 2 * m ||
                                 windowEnd_ - reader > chunk + chunk / 2 + 2 * m)) {
            invalid_.store(true);
        }
        // A backward reader stands at the end of its block (the frames it reads lie below it).
        const bool backwards = IsReverse() != 0;
        readBackwards_.store(backwards);
        readerPosition_.store(backwards ? start + frames : start);
    }
    if (prefetching_.load(std::memory_order_acquire)) {
        const std::int64_t now = NowMs();
        if (now - lastSignalMs_.load() > kRefillTimeoutMs) {
            lastSignalMs_.store(now);
            refillThread_.Signal();
        }
        return;
    }
    if (!IsAudioThread()) RefillStep();
    prefetching_.store(true, std::memory_order_release);
    lastSignalMs_.store(NowMs());
    refillThread_.Signal();
}

template <typename Sample>
std::uint32_t ReadAheadSource::CopyOut(Sample* out, std::uint32_t frames, std::int64_t start,
                                       std::uint32_t channels) {
    if (channels != channels_.load(std::memory_order_relaxed) || !configured_.load(std::memory_order_acquire)) return 0;
    PrepareRead(start, frames);
    std::lock_guard guard(lock_);
    if (const std::int16_t* cached = CachedFrames(start, frames)) {
        for (std::uint64_t i = 0; i < std::uint64_t{frames} * channels; ++i) Convert(cached[i], out[i]);
    } else {
        CopyRing(out, start, frames, windowStart_, windowEnd_);
    }
    return frames;
}

std::uint32_t ReadAheadSource::DecodeShort(std::int16_t* out, std::uint32_t frames, std::int64_t start,
                                           std::uint32_t channels) {
    return CopyOut(out, frames, start, channels);
}

std::uint32_t ReadAheadSource::DecodeDouble(double* out, std::uint32_t frames, std::int64_t start,
                                            std::uint32_t channels) {
    return CopyOut(out, frames, start, channels);
}

}  // namespace tavu
