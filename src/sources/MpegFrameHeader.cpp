/*
 * Parses the 4-byte header of an MPEG audio frame into version, layer, rates, channels, samples
 * per frame and byte length, using the bit-rate tables and FrameLength. SmallestMpegFrameLength
 * and IsMpegFrameLength walk the same tables through FrameLength to list the lengths one stream's
 * frames can take. ParseMpegInfoFrame reads the Xing/Info tag and the encoder's delay and padding.
 * It takes a header already parsed from the same frame to find where that tag sits.
 */
#include "sources/MpegFrameHeader.h"

#include <cstring>

namespace tavu {

namespace {

// kbit/s by [layer - 1][index]; index 0 (free format) and 15 (forbidden) are 0.
constexpr int kBitRatesV1[3][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
};
// Shared by MPEG-2 and MPEG-2.5; the Layer II and III rows are identical.
constexpr int kBitRatesV2[3][16] = {
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
};
// MPEG-2 halves these rates and MPEG-2.5 quarters them.
constexpr int kSampleRatesV1[3] = {44100, 48000, 32000};

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

int FrameLength(int version, int layer, int bitRate, int sampleRate, int padding) {
    if (layer == 1) return (12 * bitRate / sampleRate + padding) * 4;
    if (layer == 2 || version == 10) return 144 * bitRate / sampleRate + padding;
    return 72 * bitRate / sampleRate + padding;
}

}  // namespace

std::optional<MpegFrameHeader> ParseMpegFrameHeader(const std::uint8_t* b) {
    // The 11-bit sync: all of the first byte and the top three bits of the second.
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return std::nullopt;
    const int versionBits = (b[1] >> 3) & 3;
    const int layerBits = (b[1] >> 1) & 3;
    const int bitRateIndex = b[2] >> 4;
    const int sampleRateIndex = (b[2] >> 2) & 3;
    // Version bits 1 and layer bits 0 are reserved.
    if (versionBits == 1 || layerBits == 0 || bitRateIndex == 0 || bitRateIndex == 15 || sampleRateIndex == 3)
        return std::nullopt;

    MpegFrameHeader h;
    h.version = versionBits == 3 ? 10 : versionBits == 2 ? 20 : 25;
    h.layer = 4 - layerBits;
    const int kbits = (h.version == 10 ? kBitRatesV1 : kBitRatesV2)[h.layer - 1][bitRateIndex];
    h.bitRate = kbits * 1000;
    h.sampleRate = kSampleRatesV1[sampleRateIndex] / (h.version == 10 ? 1 : h.version == 20 ? 2 : 4);
    h.channels = (b[3] >> 6) == 3 ? 1 : 2;
    const int padding = (b[2] >> 1) & 1;
    h.samplesPerFrame = h.layer == 1 ? 384 : (h.layer == 2 || h.version == 10) ? 1152 : 576;
    h.length = FrameLength(h.version, h.layer, h.bitRate, h.sampleRate, padding);
    // Rejects, for example, MPEG-2.5 Layer II at 160 kbit/s and 8000 Hz: 144 * 160000 / 8000 =
    // 2880 bytes.
    if (h.length <= kMinFrameLength || h.length >= kMaxFrameLength) return std::nullopt;
    return h;
}

bool SameMpegStream(const MpegFrameHeader& a, const MpegFrameHeader& b) {
    return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate && a.channels == b.channels;
}

// The tables ascend, so the first index whose unpadded length passes the minimum is the lowest
// usable rate. MPEG-1 Layer III at 32000 Hz gives 144 bytes at index 1.
int SmallestMpegFrameLength(const MpegFrameHeader& stream) {
    const int(&rates)[3][16] = stream.version == 10 ? kBitRatesV1 : kBitRatesV2;
    for (int index = 1; index < 15; ++index) {
        const int length = FrameLength(stream.version, stream.layer, rates[stream.layer - 1][index] * 1000,
                                       stream.sampleRate, 0);
        if (length > kMinFrameLength) return length;
    }
    return kMaxFrameLength;
}

// Tries all 14 rates with and without padding, so 418 matches MPEG-1 Layer III at 44100 Hz, 128
// kbit/s, padded.
bool IsMpegFrameLength(const MpegFrameHeader& stream, std::int64_t length) {
    const int(&rates)[3][16] = stream.version == 10 ? kBitRatesV1 : kBitRatesV2;
    for (int index = 1; index < 15; ++index)
        for (int padding = 0; padding < 2; ++padding)
            if (FrameLength(stream.version, stream.layer, rates[stream.layer - 1][index] * 1000, stream.sampleRate,
                            padding) == length)
                return true;
    return false;
}

std::optional<MpegInfoFrame> ParseMpegInfoFrame(const std::uint8_t* frame, std::size_t size,
                                                const MpegFrameHeader& header) {
    if (header.layer != 3) return std::nullopt;
    // The tag sits right after the side information, whose size depends on version and channels.
    const std::size_t at = header.version == 10 ? (header.channels == 1 ? 21 : 36) : (header.channels == 1 ? 13 : 21);
    if (size < at + 8) return std::nullopt;
    const std::uint8_t* tag = frame + at;
    if (std::memcmp(tag, "Xing", 4) != 0 && std::memcmp(tag, "Info", 4) != 0) return std::nullopt;

    MpegInfoFrame info;
    const std::uint32_t flags = BigEndian32(tag + 4);
    std::size_t offset = at + 8;
    if (flags & 1) {
        // A truncated tag returns what was read so far; later counts stay -1.
        if (size < offset + 4) return info;
        info.frames = BigEndian32(frame + offset);
        offset += 4;
    }
    if (flags & 2) {
        if (size < offset + 4) return info;
        info.bytes = BigEndian32(frame + offset);
        offset += 4;
    }
    if (flags & 4) offset += 100;  // table of contents
    if (flags & 8) offset += 4;    // quality
    // The encoder's extension: 9 characters of version, then fields up to the 12-bit delay and
    // padding at bytes 21 to 23.
    // Without a version text there is no extension (zeros or another encoder's data).
    if (size >= offset + 24 && frame[offset] != 0) {
        const std::uint8_t* ext = frame + offset;
        // Both values are 12 bits. Bytes 0x24 0x05 0x40 give a delay of 0x240 = 576 and padding of
        // 0x540 = 1344.
        info.encoderDelay = (ext[21] << 4) | (ext[22] >> 4);
        info.encoderPadding = ((ext[22] & 0x0F) << 8) | ext[23];
    }
    return info;
}

}  // namespace tavu
