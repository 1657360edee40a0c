#include "sources/FlacStreamEnd.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace tavu {

namespace {

// The tail searched when STREAMINFO does not bound the frame size: a frame of 65535 samples of two
// 32-bit channels stored verbatim, with room to spare. Trailing bytes that are no frame (a tag)
// and are longer than this leave the stated length as it is.
constexpr std::int64_t kMaxTailBytes = 65535 * 2 * 4 + 4096;
// Frames are looked for in the last 64 KB first; only a file whose last frame is bigger, or
// whose tail is damaged, reads more.
constexpr std::int64_t kFirstTailBytes = 64 * 1024;

std::uint8_t Crc8(const std::uint8_t* data, std::size_t size) {
    std::uint8_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

void Crc16Step(std::uint16_t& crc, std::uint8_t byte) {
    crc ^= static_cast<std::uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit)
        crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x8005 : crc << 1);
}

struct FrameHeader {
    std::int64_t firstSample = 0;
    std::uint32_t blockSize = 0;
};

// The frame header at b[0..size), when its fields are valid, agree with the stream and its CRC-8
// matches.
std::optional<FrameHeader> ParseFrameHeader(const std::uint8_t* b, std::size_t size, const FlacStreamShape& shape) {
    if (size < 6 || b[0] != 0xFF || (b[1] & 0xFE) != 0xF8) return std::nullopt;
    const bool variable = (b[1] & 1) != 0;
    const int blockCode = b[2] >> 4;
    const int rateCode = b[2] & 0x0F;
    const int assignment = b[3] >> 4;
    const int sizeCode = (b[3] >> 1) & 7;
    if (blockCode == 0 || rateCode == 15 || assignment > 10 || sizeCode == 3 || (b[3] & 1) != 0) return std::nullopt;
    const int channels = assignment <= 7 ? assignment + 1 : 2;
    if (channels != shape.channels) return std::nullopt;
    static constexpr int kSizeBits[8] = {0, 8, 12, 0, 16, 20, 24, 32};
    if (sizeCode != 0 && kSizeBits[sizeCode] != shape.bitsPerSample) return std::nullopt;

    // The frame or sample number, UTF-8 coded (up to 7 bytes for a 36-bit sample number).
    std::size_t at = 4;
    const std::uint8_t lead = b[at++];
    int extra = 0;
    std::uint64_t number = 0;
    if (lead < 0x80) {
        number = lead;
    } else if (lead >= 0xC0 && lead < 0xFF) {
        // The leading ones count the bytes; 0xFE (seven bytes) only codes 36-bit sample numbers.
        extra = 1;
        while (extra < 6 && (lead & (0x40 >> extra)) != 0) ++extra;
        if (!variable && extra > 5) return std::nullopt;
        number = lead & (0x3F >> extra);
    } else {
        return std::nullopt;
    }
    if (at + extra > size) return std::nullopt;
    for (int i = 0; i < extra; ++i) {
        const std::uint8_t next = b[at++];
        if ((next & 0xC0) != 0x80) return std::nullopt;
        number = (number << 6) | (next & 0x3F);
    }

    std::uint32_t blockSize = 0;
    if (blockCode == 1)
        blockSize = 192;
    else if (blockCode <= 5)
        blockSize = 576u << (blockCode - 2);
    else if (blockCode >= 8)
        blockSize = 256u << (blockCode - 8);
    else {
        const std::size_t bytes = blockCode == 6 ? 1 : 2;
        if (at + bytes > size) return std::nullopt;
        blockSize = bytes == 1 ? b[at] : (static_cast<std::uint32_t>(b[at]) << 8 | b[at + 1]);
        blockSize += 1;
        at += bytes;
    }
    if (rateCode >= 12) at += rateCode == 12 ? 1 : 2;
    if (at + 1 > size || Crc8(b, at) != b[at]) return std::nullopt;

    FrameHeader header;
    header.blockSize = blockSize;
    const std::uint32_t nominal = shape.maxBlockSize >= 16 ? shape.maxBlockSize : blockSize;
    header.firstSample = variable ? static_cast<std::int64_t>(number) : static_cast<std::int64_t>(number) * nominal;
    return header;
}

bool ReadAt(int fd, std::int64_t offset, std::uint8_t* out, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, out + done, count - done, static_cast<off_t>(offset + std::int64_t(done)));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Searches tail[0..dataEnd) backwards for the last frame whose header is valid and whose bytes,
// from the header on, reach a point where the CRC-16 comes out 0 (a whole frame with its own
// checksum does). The frame may be followed by a cut frame or by bytes that are no frame at all
// (padding, a foreign tag); both are passed over.
std::optional<std::int64_t> SearchTail(const std::vector<std::uint8_t>& tail, std::size_t dataEnd,
                                       const FlacStreamShape& shape) {
    constexpr std::size_t kSmallestFrame = 10;
    for (std::size_t p = dataEnd; p-- > 0;) {
        if (tail[p] != 0xFF) continue;
        const auto header = ParseFrameHeader(tail.data() + p, dataEnd - p, shape);
        if (!header) continue;
        std::uint16_t crc = 0;
        for (std::size_t at = p; at < dataEnd; ++at) {
            Crc16Step(crc, tail[at]);
            if (crc == 0 && at + 1 - p >= kSmallestFrame) return header->firstSample + header->blockSize;
        }
    }
    return std::nullopt;
}

}  // namespace

std::int64_t FlacSamplesBound(std::int64_t audioBytes, const FlacStreamShape& shape) {
    const std::int64_t bitsPerFrame = std::int64_t{shape.channels} * (8 + shape.bitsPerSample);
    const std::int64_t smallestFrame = 6 + (bitsPerFrame + 7) / 8 + 2;
    // The format's largest block, not STREAMINFO's: a damaged block size there must not cut audio.
    constexpr std::int64_t kLargestBlock = 65535;
    return std::max<std::int64_t>(0, audioBytes) / smallestFrame * kLargestBlock;
}

std::optional<std::int64_t> FindFlacStreamEnd(int fd, std::int64_t fileSize, std::int64_t audioStart,
                                              const FlacStreamShape& shape) {
    if (fd < 0 || fileSize <= audioStart || shape.channels <= 0) return std::nullopt;
    const std::int64_t dataEnd = fileSize;
    const std::int64_t limit = shape.maxFrameSize > 0 ? 2 * std::int64_t{shape.maxFrameSize} + 64 : kMaxTailBytes;
    for (std::int64_t span = std::min(kFirstTailBytes, limit);; span = limit) {
        const std::int64_t from = std::max(audioStart, dataEnd - span);
        std::vector<std::uint8_t> tail(static_cast<std::size_t>(dataEnd - from));
        if (!ReadAt(fd, from, tail.data(), tail.size())) return std::nullopt;
        if (auto end = SearchTail(tail, tail.size(), shape)) return end;
        if (from == audioStart || span >= limit) return std::nullopt;
    }
}

}  // namespace tavu
