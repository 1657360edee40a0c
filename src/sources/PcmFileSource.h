// PcmFileSource: the AudioSource for uncompressed sound files (wav, wave, aif, aiff), read through
// libsndfile, which parses the containers and converts the sample formats (8/16/24/32-bit
// integer, float, double). Mono and stereo files open; files with more channels, or that report
// no sample rate, are refused.
//
// Threads and ownership as for every AudioSource; a MultiFormatSource owns one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sources/AudioSource.h"

struct sf_private_tag;  // libsndfile's SNDFILE

namespace tavu {

class PcmFileSource : public AudioSource {
public:
    // libsndfile is asked for this many frames per read by the deck's read-ahead.
    static constexpr int kPreferredReadFrames = 20480;

    PcmFileSource() = default;
    ~PcmFileSource() override;

    // Sizes the float buffer that 16-bit reads of some formats go through, then the base buffers.
    void Configure(std::uint32_t blockFrames, std::uint32_t channels, std::uint32_t sampleRate) override;
    // 1 when libsndfile opened the file and it has one or two channels and a sample rate the
    // Engine plays; otherwise 0 and GetOpenError says why. The flag is not used. An open source
    // is closed first.
    int Open(const char* path, int flag) override;
    void Close() override;

    std::int64_t GetLength() const override { return frames_; }
    int GetSampleRate() const override { return sampleRate_; }
    int GetChannels() const override { return channels_; }
    int GetPreferredReadFrames() const override { return kPreferredReadFrames; }

    // What the library stores for every file of this family, AIFF included.
    const char* GetKindText() const override { return "Wave Audio File"; }
    const char* GetFormatText() const override { return "Uncompressed Wave"; }

    // libsndfile's format word of the open file (container | sample format); 0 when closed.
    int GetFileFormat() const { return format_; }

protected:
    std::uint32_t DecodeShort(std::int16_t* out, std::uint32_t frames, std::int64_t start,
                              std::uint32_t channels) override;
    std::uint32_t DecodeDouble(double* out, std::uint32_t frames, std::int64_t start,
                               std::uint32_t channels) override;
    void SeekDecoder(std::int64_t frame) override;

private:
    std::uint32_t DecodeShortThroughFloat(std::int16_t* out, std::uint32_t frames);
    int Fail(std::string reason);

    int fd_ = -1;  // owned here; libsndfile only borrows it
    sf_private_tag* handle_ = nullptr;
    std::int64_t frames_ = 0;
    int sampleRate_ = 0;
    int channels_ = 0;
    int format_ = 0;
    // True when libsndfile's own 16-bit conversion is exact for the file's samples.
    bool readsShortDirectly_ = false;
    // blockFrames x 2 floats.
    std::vector<float> floatScratch_;
};

}  // namespace tavu
