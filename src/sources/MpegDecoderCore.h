// MpegDecoderCore: the MPEG audio decoding core (libmpg123's feed interface) as the MPEG source
// uses it: one whole frame in, that frame's samples out, as interleaved floats at 16-bit scale
// (full scale +-32768). The source finds, checks and orders the frames itself; the core only
// decodes them. Reset forgets everything fed before, as needed after a seek or a gap.
//
// No mp3PRO: spectral band replication is not decoded (such files play as their MPEG core).
//
// Threads: one at a time (the MPEG source's reader). Owned by the MpegSource.
#pragma once

#include <cstddef>
#include <cstdint>

struct mpg123_handle_struct;

namespace tavu {

class MpegDecoderCore {
public:
    MpegDecoderCore() = default;
    ~MpegDecoderCore();
    MpegDecoderCore(const MpegDecoderCore&) = delete;
    MpegDecoderCore& operator=(const MpegDecoderCore&) = delete;

    // Prepares a decoder for a stream of this rate and channel count; false when libmpg123
    // cannot. Output keeps exactly `channels` channels whatever a damaged frame says.
    bool Open(long sampleRate, int channels);
    void Close();

    // Forgets the frames fed so far (bit reservoir, filter history).
    void Reset();

    // Decodes one whole frame. Returns the samples per channel it produced (0 when it produced
    // nothing) and points `samples` at them; they stay valid until the next call.
    std::size_t DecodeFrame(const std::uint8_t* frame, std::size_t size, const float** samples);

private:
    mpg123_handle_struct* handle_ = nullptr;
    int channels_ = 0;
};

}  // namespace tavu
