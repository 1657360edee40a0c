// WmaDecoder: the codec object behind one plug-in handle. It opens the first audio stream of a
// Windows Media (ASF) file with FFmpeg and delivers its samples from any frame, bit for bit as a
// straight decode from the start gives them.
//
// Exact positions need the number of samples every packet decodes to, which no header states
// reliably (a header may also lie about the length). Open therefore decodes the whole stream once
// and keeps a packet index: its decoded length is the length. A seek goes back two packets before
// the one holding the wanted frame, decodes them to rebuild the codec's state (overlap and carried
// bits) and throws their output away; when the demuxer cannot land on an indexed packet the
// decoder starts again from the beginning and decodes forward.
//
// Threads: one caller at a time (the AudioSource that owns the handle). Owned by the plug-in
// handle; CreateCodec makes it, DeleteCodec destroys it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
}

namespace vexilwma {

class WmaDecoder {
public:
    static constexpr int kOptimalReadFrames = 4096;
    static constexpr int kMinSampleRate = 8000;
    static constexpr int kMaxSampleRate = 192000;
    // Packets decoded and discarded before the one a seek wants.
    static constexpr std::size_t kWarmUpPackets = 2;

    WmaDecoder();
    ~WmaDecoder();
    WmaDecoder(const WmaDecoder&) = delete;
    WmaDecoder& operator=(const WmaDecoder&) = delete;

    // Whether FFmpeg can decode WMA at all (the plug-in is unusable otherwise).
    static bool RuntimePresent();

    // true when the file's first audio stream opened and decoded to at least one sample;
    // otherwise false and Error() says why. An open file is closed first.
    bool Open(const char* path);
    void Close();
    const char* Error() const { return error_.c_str(); }

    std::int64_t Length() const { return length_; }
    int SampleRate() const { return sampleRate_; }
    int Channels() const { return channels_; }

    // Writes up to `frames` frames at `channels` (1 or 2) from the decoder's position and returns
    // how many it wrote; fewer at the end of the stream.
    std::uint32_t Read(double* out, std::uint32_t frames, std::uint32_t channels);
    std::uint32_t Read(std::int16_t* out, std::uint32_t frames, std::uint32_t channels);
    // Moves the decoder to `frame` (clamped to 0..Length()).
    void Seek(std::int64_t frame);

private:
    struct PacketEntry {
        std::int64_t pts;          // in the stream's time base
        std::int64_t firstSample;  // the first sample this packet decodes to
    };

    bool Fail(std::string reason);
    bool BuildIndex();
    bool Rewind();
    // Makes frame_ hold the next decoded frame; false at the end of the stream.
    bool NextFrame();
    // The ordinal of the indexed packet with this pts, or -1.
    std::int64_t PacketOrdinal(std::int64_t pts) const;
    // Opens the container and the decoder (again), positioned before the first packet.
    bool OpenStreams();
    void CloseStreams();
    template <typename Sample>
    std::uint32_t ReadSamples(Sample* out, std::uint32_t frames, std::uint32_t channels);

    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    int stream_ = -1;

    std::string error_;
    std::int64_t length_ = 0;
    int sampleRate_ = 0;
    int channels_ = 0;

    std::vector<PacketEntry> index_;
    bool ptsSeekable_ = false;  // packet pts values rise strictly, so a pts names one packet

    // frame_ holds frameSamples_ samples per channel, of which frameUsed_ are delivered.
    int frameSamples_ = 0;
    int frameUsed_ = 0;
    std::int64_t nextSample_ = 0;  // the sample the next Read delivers first
    // Ordinal of the packet sent to the codec last (-1 before the first).
    std::int64_t lastSent_ = -1;
    // Output of packets before this one only rebuilds the codec's state and is thrown away.
    std::int64_t alignPacket_ = 0;
    bool aligned_ = false;
    std::int64_t decodePos_ = 0;   // sample number of the codec's next output, once aligned
    bool packetHeld_ = false;      // packet_ was read (by a seek) but not sent yet
    bool flushed_ = false;         // the end of the stream was signalled to the codec
    bool endOfStream_ = false;
    std::string path_;
};

}  // namespace vexilwma
