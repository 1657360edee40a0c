// MpegSource: the AudioSource for MPEG audio files (mp3, and the ots family, which is refused).
//
// The source finds the audio between the file's tags, checks every frame header itself and keeps
// an index of all frames (MpegFrameIndex), built in the background by Idle and on demand by reads
// and seeks. Frames are fed one at a time to the decoding core (MpegDecoderCore), whose output
// goes to a ring of kRingFrames frames addressed by absolute sample number, so short moves
// backwards (reverse play, scratching) read from the ring without decoding again.
//
// Positions are sample-exact: a seek starts decoding kPrerollFrames frames before the target (the
// bit reservoir and the filter history need them), so the samples after a seek equal those of a
// straight decode. The encoder's delay and padding from a LAME/Info frame are removed, so frame 0
// is the first sample of the encoded audio (gapless).
//
// Length: taken at once from an Info frame that counts the frames (when the file's size can hold
// that many), and exact once the background scan has reached the end (GetAvailableLength grows
// as it goes); every other file is scanned through by Open, so its length is exact at once. A
// file that ends inside a frame may still be being written: for kGrowthPatience Idle calls the
// source looks for more data and scans on.
//
// Threads and ownership as for every AudioSource; a MultiFormatSource owns one (on the heap).
// A configured source sizes its reading buffers at Open (one opened only for its properties never
// needs them); reads then never allocate on their own, except that the index grows while the scan
// runs (Idle, or a read or seek that goes past the scanned part).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sources/AudioSource.h"
#include "sources/MpegDecoderCore.h"
#include "sources/MpegFileReader.h"
#include "sources/MpegFrameHeader.h"
#include "sources/MpegFrameIndex.h"

namespace tavu {

class MpegSource : public AudioSource {
public:
    static constexpr int kPreferredReadFrames = 8192;
    // Decoded frames kept for moves backwards; a multiple of every frame size (384, 576, 1152),
    // so no frame wraps round the ring.
    static constexpr std::int64_t kRingFrames = 11520;
    // Frames decoded before a seek target.
    static constexpr std::int64_t kPrerollFrames = 10;
    // Frames scanned by Open (the rest is left to Idle), and per Idle call.
    static constexpr int kOpenScanFrames = 2000;
    static constexpr int kIdleScanFrames = 10;
    // Frames per step when Open scans a whole file.
    static constexpr int kFullScanStepFrames = 4096;
    // Idle calls that look for more data in a file that ended inside a frame.
    static constexpr int kGrowthPatience = 50;
    // The first frame is looked for this far after the leading tags.
    static constexpr std::int64_t kFirstFrameSearchBytes = 10000;
    // Files marked with this are ROR edivoda (.ots) files.
    static constexpr char kOtsSignature[] = "Ots^Media!";

    MpegSource();
    ~MpegSource() override;

    // The base buffers, and for an open source what reading needs (see PrepareDecoding).
    void Configure(std::uint32_t blockFrames, std::uint32_t channels, std::uint32_t sampleRate) override;

    // 1 when the path holds MPEG audio this source decodes; otherwise 0 and GetOpenError says why.
    // An open source is closed first. A file without a trustworthy Info frame count is scanned
    // through here, so its length is exact at once. With flag 1 (reading a file's properties, a
    // deck's track) no background scan runs and Idle does nothing; reads and seeks still work and
    // scan what they need.
    int Open(const char* path, int flag) override;
    void Close() override;

    std::int64_t GetLength() const override;
    std::int64_t GetAvailableLength() const override;
    int GetSampleRate() const override { return stream_.sampleRate; }
    int GetChannels() const override { return stream_.channels; }
    int GetPreferredReadFrames() const override { return kPreferredReadFrames; }
    // One step of the frame scan; nonzero while work remains.
    int Idle() override;

    const char* GetKindText() const override { return "MPEG Audio File"; }
    const char* GetFormatText() const override { return "MPEG-1, Layer 3"; }

    // mp3PRO's extension is not decoded, so no stream reports it: always 0.
    int IsMp3Pro() const { return 0; }
    // Bit rate in bits per second (the average for VBR files with an Info frame); 0 while closed.
    int GetBitRate() const { return bitRate_; }

protected:
    std::uint32_t DecodeShort(std::int16_t* out, std::uint32_t frames, std::int64_t start,
                              std::uint32_t channels) override;
    std::uint32_t DecodeDouble(double* out, std::uint32_t frames, std::int64_t start,
                               std::uint32_t channels) override;
    // Reads decode from the start they are given, so a seek only needs to be remembered there.
    void SeekDecoder(std::int64_t frame) override {}

private:
    int Fail(std::string reason);
    bool PrepareDecoding();
    bool ReadInfoFrame(std::int64_t offset, const MpegFrameHeader& header);
    std::int64_t SamplesPerFrame() const { return stream_.samplesPerFrame; }
    // Raw sample numbers count from the first sample of the first audio frame.
    std::int64_t KnownRawEnd() const;
    std::int64_t ExactLength() const;
    std::int64_t EstimateLength() const;
    bool GrowthPending() const;

    template <typename Sample>
    std::uint32_t Decode(Sample* out, std::uint32_t frames, std::int64_t start);
    void Reposition(std::int64_t raw);
    // Decodes the next indexed frame into the ring; false at the end of the audio.
    bool DecodeNextFrame();
    bool ReadFrame(const MpegFrameIndex::Entry& entry);

    MpegFileReader scanReader_;
    MpegFileReader feedReader_;
    MpegFrameIndex index_;
    MpegDecoderCore core_;

    bool open_ = false;
    bool streaming_ = false;
    bool decodingReady_ = false;  // ring, feed reader and core are there
    // The Info frame's count is possible for the file's size and taken as the length until the
    // scan ends; otherwise Open scans the whole file.
    bool infoCountTrusted_ = false;
    MpegFrameHeader stream_{};
    int bitRate_ = 0;
    std::int64_t firstAudioFrame_ = 0;  // byte offset of the first audio frame (after an Info frame)
    std::int64_t audioEnd_ = 0;
    // Gapless trimming: raw samples before logical frame 0, and the raw end an Info frame gives
    // (-1 when none).
    std::int64_t beginSkip_ = 0;
    std::int64_t infoFrames_ = -1;
    std::int64_t infoRawEnd_ = -1;
    std::int64_t estimate_ = 0;
    int growthChecks_ = 0;

    // kRingFrames x channels decoded samples at 16-bit scale; sample s lives at s % kRingFrames.
    std::vector<float> ring_;
    std::int64_t ringStart_ = 0;   // oldest raw sample still in the ring
    std::int64_t decodedEnd_ = 0;  // raw sample after the last decoded one
    std::int64_t feedFrame_ = 0;   // index entry decoded next
    bool needReset_ = true;        // the core must forget its history before the next frame
    std::array<std::uint8_t, kMaxFrameLength> frameBytes_{};
};

}  // namespace tavu
