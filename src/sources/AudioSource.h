// AudioSource: the interface of every decoder (PCM files, FLAC, MPEG audio, WMA, CD tracks) and of
// the stages that wrap one. A source opens one path and delivers interleaved frames as doubles
// (full scale +-1.0) or 16-bit samples (full scale +-32767), as one or two channels, from any
// logical position, forwards or backwards.
//
// The base class does what is the same for every format: position bookkeeping, reverse reading,
// silence before the start and after the end (kSilence / kSilence16, never an exact zero),
// mono <-> stereo conversion, and queued position and direction requests. A format supplies the
// primitives: decode at the decoder's own position, move the decoder, and report length, rate and
// channels.
//
// Threads: one thread reads (ReadDouble/ReadShort; on a deck that is the refill or audio thread)
// and must not be disturbed by another thread moving the decoder. Control threads therefore call
// SetPosition and ToggleReverse only while the source defers (BeginDeferral): the request is then
// recorded and applied by the reader at its next read. GetPosition and IsReverse may be called
// from any thread and already report a recorded request. Configure, Open and Close run while no
// one reads. Reads never allocate: the conversion buffers are sized by Configure.
//
// Ownership: whoever constructs a source owns it; a MultiFormatSource owns one decoder per family.
#pragma once

#include <array>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/ChannelProcessor.h"

namespace tavu {

class AudioSource : public ChannelProcessor {
public:
    // Size of the path buffer including its terminating NUL: the platform's own limit, so every
    // path the system can open fits. Longer paths are refused by Open, with a reason.
    static constexpr std::size_t kPathBufferSize = PATH_MAX;
    // Sample rates a decoder accepts: what the Engine can play (its settings accept the same
    // range). A header outside it is damaged or hostile, and every time and rate computation
    // downstream would be wrong.
    static constexpr int kMinSampleRate = 8000;
    static constexpr int kMaxSampleRate = 192000;

    AudioSource() = default;
    ~AudioSource() override = default;
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    // Stores blockFrames (the largest piece converted in one step) and sizes the conversion
    // buffers for two channels, whatever `channels` is, so that later reads of either channel
    // count need no allocation. Settings survive Close.
    void Configure(std::uint32_t blockFrames, std::uint32_t channels, std::uint32_t sampleRate) override;

    // Fills frames x channels samples from the logical position (see the .cpp for the order of
    // requests, seeks and silence) and moves the position by `frames` in the reading direction.
    // Never fails: what the file cannot supply is silence. Returns 0.
    int ReadDouble(double* out, std::uint32_t frames, std::uint32_t channels) override;
    virtual int ReadShort(std::int16_t* out, std::uint32_t frames, std::uint32_t channels);

    // In a deck's chain the start and stop hooks reach the source's deferral.
    void StartHook() override { BeginDeferral(); }
    void StopHook() override { EndDeferral(); }
    virtual void BeginDeferral();
    // Requests recorded while deferring stay queued until the next read.
    virtual void EndDeferral();
    virtual int IsDeferring() const;

    // Flips the requested direction; applied at once unless deferring.
    virtual void ToggleReverse();
    // The requested direction while a change is pending, else the current one (1 = backwards).
    virtual int IsReverse() const;
    // (value + reverse) % 2, keeping the sign of the sum as C's % does.
    virtual int DirectionParity(int value) const;

    virtual std::int64_t GetLength() const = 0;
    // Frames known so far; formats that learn their length while running override it.
    virtual std::int64_t GetAvailableLength() const;
    // The requested position while a request is pending, else the logical position.
    virtual std::int64_t GetPosition() const;
    // Records a position (any value, negative or past the end); applied at once unless deferring.
    virtual void SetPosition(std::int64_t frame);
    virtual int GetSampleRate() const = 0;
    virtual int GetChannels() const = 0;
    virtual int GetPreferredReadFrames() const = 0;

    // Returns 1 when the path opened. Every format stores the path first (StorePath).
    virtual int Open(const char* path, int flag) = 0;
    // Every format also clears path, position, direction, deferral and pending requests.
    virtual void Close() = 0;

    // One step of background work; nonzero while work remains. The base has none.
    virtual int Idle();
    // The path given to Open ("" when closed).
    virtual const char* GetPath() const;

    // The texts the library stores as a track's Kind and Format ("" when the family has none).
    virtual const char* GetKindText() const { return ""; }
    virtual const char* GetFormatText() const { return ""; }
    // Why the last Open failed, as one line for a person; "" after a successful Open.
    virtual const char* GetOpenError() const { return openError_.c_str(); }

protected:
    // Decoder primitives, called only by the base with the source's own channel count and with
    // `start` equal to the decoder's position (formats may ignore it and decode sequentially).
    // They return the number of frames written; fewer than asked means the decoder has nothing
    // more at this position, and the base fills the rest of the block with silence.
    virtual std::uint32_t DecodeShort(std::int16_t* out, std::uint32_t frames, std::int64_t start,
                                      std::uint32_t channels) = 0;
    virtual std::uint32_t DecodeDouble(double* out, std::uint32_t frames, std::int64_t start,
                                       std::uint32_t channels) = 0;
    // Moves the decoder; only called with 0 <= frame <= GetLength().
    virtual void SeekDecoder(std::int64_t frame) = 0;
    virtual void OnDirectionChanged() {}

    // Copies `path` into the path buffer. Refuses (returns false, buffer cleared, open error set)
    // a null or empty path or one that does not fit with its NUL: a cut path would name another
    // file.
    bool StorePath(const char* path);
    // The reason GetOpenError gives; Close keeps it, so a format may close first and then say why.
    void SetOpenError(std::string reason) { openError_ = std::move(reason); }
    void ClearOpenError() { openError_.clear(); }
    // The reason to refuse a file of this rate, or "" when the rate is playable.
    static std::string SampleRateProblem(long long rate);
    // The state Close clears: path, position, direction, deferral, pending requests.
    void ResetState();
    std::uint32_t BlockFrames() const { return blockFrames_; }

private:
    void ApplyPendingPosition();
    void ApplyPendingDirection();
    template <typename Sample>
    void Read(Sample* out, std::uint32_t frames, std::uint32_t channels);
    template <typename Sample>
    void FillBlock(Sample* out, std::uint32_t frames, std::int64_t start, std::uint32_t channels,
                   std::int64_t length);
    template <typename Sample>
    std::uint32_t DecodeConverted(Sample* out, std::uint32_t frames, std::int64_t start,
                                  std::uint32_t channels);
    std::uint32_t Decode(double* out, std::uint32_t frames, std::int64_t start, std::uint32_t channels) {
        return DecodeDouble(out, frames, start, channels);
    }
    std::uint32_t Decode(std::int16_t* out, std::uint32_t frames, std::int64_t start, std::uint32_t channels) {
        return DecodeShort(out, frames, start, channels);
    }
    double* Scratch(double*) { return conversionBuffer_.data(); }
    std::int16_t* Scratch(std::int16_t*) { return conversionBuffer16_.data(); }

    std::uint32_t blockFrames_ = 0;
    // blockFrames x 2 samples each, for stereo files read as one channel.
    std::vector<double> conversionBuffer_;
    std::vector<std::int16_t> conversionBuffer16_;
    std::array<char, kPathBufferSize> path_{};
    std::string openError_;

    // Read and written by the reader; read by any thread through GetPosition/IsReverse.
    std::atomic<std::int64_t> position_{0};
    std::atomic<bool> reverse_{false};
    std::atomic<bool> deferring_{false};
    // A request is pending while its counter differs from the applied one. Counters instead of a
    // flag mean a request made while the reader applies an earlier one is never lost.
    std::atomic<std::int64_t> pendingPosition_{0};
    std::atomic<std::uint32_t> positionRequests_{0};
    std::atomic<std::uint32_t> positionApplied_{0};
    std::atomic<bool> requestedReverse_{false};
    std::atomic<std::uint32_t> reverseRequests_{0};
    std::atomic<std::uint32_t> reverseApplied_{0};
};

}  // namespace tavu
