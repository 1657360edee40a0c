// FlacSource: the AudioSource for FLAC files, decoded by libFLAC's stream decoder opened on the
// file. libFLAC hands over one frame at a time through its write callback; the source keeps that
// frame and delivers it in the block sizes its readers ask for, converted to doubles or 16-bit.
//
// What opens: one or two channels, any bit depth libFLAC decodes (4 to 32 bits), a sample rate the
// Engine plays and a stated length (STREAMINFO's total samples). Files with more channels, or that
// do not say how long they are, are refused. The stated length is trusted only as far as the file
// bears it out: it ends at the last complete frame (see FlacStreamEnd).
//
// Threads and ownership as for every AudioSource: one reader at a time; a MultiFormatSource owns
// one. Configure sizes the frame buffers (a source opened only to read its properties never
// needs them); reads of a configured source do not allocate (libFLAC's buffers are sized when
// the file opens).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <FLAC/stream_decoder.h>

#include "sources/AudioSource.h"
#include "sources/FlacStreamEnd.h"

namespace tavu {

class FlacSource : public AudioSource {
public:
    static constexpr int kPreferredReadFrames = 20480;
    // The largest block libFLAC can hand over: one frame of 65535 samples per channel.
    static constexpr std::uint32_t kMaxFrameSamples = 65535;
    // Calls to libFLAC in a row that may deliver nothing (while it skips damaged data) before a
    // read gives up; the end of the stream ends a read at once.
    static constexpr int kMaxEmptyCalls = 8;
    // Silence put in for frames libFLAC skipped is at most this long; a frame that claims to start
    // further away is taken as it comes.
    static constexpr std::int64_t kMaxFillSamples = 4 * 65535;

    FlacSource();
    ~FlacSource() override;

    // Sizes the frame buffers (one frame of the largest size per channel), then the base buffers.
    void Configure(std::uint32_t blockFrames, std::uint32_t channels, std::uint32_t sampleRate) override;

    // 1 when the file is a FLAC stream with STREAMINFO, one or two channels, a playable sample
    // rate and a total sample count; otherwise 0 and GetOpenError says why. An open source is
    // closed first. The flag is not used.
    int Open(const char* path, int flag) override;
    void Close() override;

    std::int64_t GetLength() const override { return totalSamples_; }
    int GetSampleRate() const override { return sampleRate_; }
    int GetChannels() const override { return channels_; }
    int GetPreferredReadFrames() const override { return kPreferredReadFrames; }
    const char* GetKindText() const override { return "FLAC Audio File"; }
    const char* GetFormatText() const override { return "FLAC Lossless"; }

    // Bits per sample of the open stream; 0 when closed.
    int GetBitsPerSample() const { return bitsPerSample_; }

protected:
    std::uint32_t DecodeShort(std::int16_t* out, std::uint32_t frames, std::int64_t start,
                              std::uint32_t channels) override;
    std::uint32_t DecodeDouble(double* out, std::uint32_t frames, std::int64_t start,
                               std::uint32_t channels) override;
    void SeekDecoder(std::int64_t frame) override;

private:
    static FLAC__StreamDecoderWriteStatus OnWrite(const FLAC__StreamDecoder* decoder, const FLAC__Frame* frame,
                                                  const FLAC__int32* const buffer[], void* self);
    static void OnMetadata(const FLAC__StreamDecoder* decoder, const FLAC__StreamMetadata* metadata, void* self);
    static void OnError(const FLAC__StreamDecoder* decoder, FLAC__StreamDecoderErrorStatus status, void* self);

    int Fail(std::string reason);
    void AllocateFrameBuffers();
    // The stated total cut to what the file really holds.
    std::int64_t RealEnd(const char* path);

    template <typename Sample>
    std::uint32_t Decode(Sample* out, std::uint32_t frames);
    // Asks libFLAC for the next frame; false at the end of the stream, after an unrecoverable
    // error, or when a call delivered nothing.
    bool Refill();

    FLAC__StreamDecoder* decoder_ = nullptr;
    bool initialised_ = false;  // init succeeded; finish is due
    bool failed_ = false;       // unrecoverable: reads deliver nothing until the next Open
    bool positionLost_ = false;  // a seek failed: nothing is delivered until the next seek
    bool sawStreamInfo_ = false;

    std::int64_t totalSamples_ = 0;
    int sampleRate_ = 0;
    int channels_ = 0;
    int bitsPerSample_ = 0;
    FlacStreamShape shape_{};

    // The frame libFLAC handed over last, one buffer per channel, and how much of it is left.
    std::array<std::vector<std::int32_t>, 2> frame_;
    std::uint32_t buffered_ = 0;
    std::uint32_t readIndex_ = 0;
    std::int64_t frameFirstSample_ = 0;  // sample number of frame_[.][0]
    // Sample number of the next sample delivered. A frame that starts later (libFLAC skipped a
    // damaged one) is preceded by silence, so that later audio keeps its time.
    std::int64_t nextSample_ = 0;

    // The output of the read that asked libFLAC for a frame: the write callback converts the
    // frame straight into it when the frame is the next one. Set only around that call.
    struct DirectTarget {
        std::int16_t* shorts = nullptr;
        double* doubles = nullptr;
        std::uint32_t frames = 0;     // room left, in frames
        std::uint32_t delivered = 0;  // frames written by the callback
    };
    DirectTarget direct_;
    void SetDirectTarget(std::int16_t* out) { direct_.shorts = out; }
    void SetDirectTarget(double* out) { direct_.doubles = out; }
};

}  // namespace tavu
