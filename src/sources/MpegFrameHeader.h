// MpegFrameHeader: the 4-byte header of an MPEG audio frame (MPEG-1, 2 and 2.5, Layers I-III)
// and the Xing/Info frame that encoders put first. Pure parsing over caller bytes; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tavu {

struct MpegFrameHeader {
    int version = 0;          // 10 = MPEG-1, 20 = MPEG-2, 25 = MPEG-2.5
    int layer = 0;            // 1, 2 or 3
    int bitRate = 0;          // bits per second
    int sampleRate = 0;       // Hz
    int channels = 0;         // 1 or 2
    int samplesPerFrame = 0;  // per channel
    int length = 0;           // bytes, header included
};

// Frame lengths always lie in (kMinFrameLength, kMaxFrameLength): 13 to 1730 bytes.
inline constexpr int kMinFrameLength = 12;
inline constexpr int kMaxFrameLength = 1731;

// The header at b[0..3], or nothing when it is not one this system decodes: no sync, a reserved
// version or layer, free format (bit-rate index 0), bit-rate index 15, sample-rate index 3, or a
// length outside the bounds above. Lengths and samples per frame follow the MPEG audio standard
// for each layer and version.
std::optional<MpegFrameHeader> ParseMpegFrameHeader(const std::uint8_t* b);

// Whether two headers can belong to one stream: same version, layer, sample rate and channels.
bool SameMpegStream(const MpegFrameHeader& a, const MpegFrameHeader& b);

// The shortest frame of the stream (its lowest bit rate, no padding): no stream of N bytes holds
// more than N / this frames.
int SmallestMpegFrameLength(const MpegFrameHeader& stream);

// Whether some frame of the stream (any bit rate, with or without padding) is `length` bytes long.
bool IsMpegFrameLength(const MpegFrameHeader& stream, std::int64_t length);

// What a Xing/Info frame says about the stream. Counts are -1 when absent.
struct MpegInfoFrame {
    std::int64_t frames = -1;       // audio frames after this one
    std::int64_t bytes = -1;        // bytes of the stream, this frame included
    int encoderDelay = -1;          // samples the encoder put before the audio
    int encoderPadding = -1;        // samples it appended after
};

// Reads the Xing/Info frame whose `size` bytes start at `frame` (header included), or nothing when
// the frame is ordinary audio.
std::optional<MpegInfoFrame> ParseMpegInfoFrame(const std::uint8_t* frame, std::size_t size,
                                                const MpegFrameHeader& header);

}  // namespace tavu
