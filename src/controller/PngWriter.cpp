/*
 * Builds a one-bit greyscale PNG in memory and can write it to a file. EncodePng emits the
 * signature and then the IHDR, IDAT and IEND chunks through PutChunk, which frames each chunk with
 * its big-endian length and its CRC. Pixel rows are packed with a filter byte in front and
 * deflated in one call to zlib's compress2. WritePngFile encodes the whole image first and only
 * then opens the file, so an encoding always finishes before anything is written.
 */
#include "controller/PngWriter.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace tavu::controller {
namespace {

// Writes the most significant byte first, as PNG requires for every multi-byte field.
void PutBigEndian32(std::vector<std::uint8_t>* out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<std::uint8_t>(value >> shift));
}

// A chunk: length, type, data, and the CRC of type and data.
void PutChunk(std::vector<std::uint8_t>* out, const char type[4], const std::vector<std::uint8_t>& data) {
    // The length counts only the data, not the type or the CRC; an empty vector gives length 0, as
    // IEND needs.
    PutBigEndian32(out, static_cast<std::uint32_t>(data.size()));
    // An offset is kept rather than a pointer, because the inserts below may reallocate out and
    // move its buffer.
    const std::size_t typeAt = out->size();
    out->insert(out->end(), type, type + 4);
    out->insert(out->end(), data.begin(), data.end());
    // The CRC covers the four type bytes plus the data, read back from out once both are in place.
    const uLong crc = crc32(0L, out->data() + typeAt, static_cast<uInt>(data.size() + 4));
    PutBigEndian32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

// pixels must hold width * height bytes, row after row with no padding; nothing here checks the
// sizes.
std::vector<std::uint8_t> EncodePng(int width, int height, const std::uint8_t* pixels) {
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> png(kSignature, kSignature + 8);

    std::vector<std::uint8_t> header;
    PutBigEndian32(&header, static_cast<std::uint32_t>(width));
    PutBigEndian32(&header, static_cast<std::uint32_t>(height));
    // With the two 4-byte sizes this makes the 13-byte IHDR body.
    header.insert(header.end(), {1, 0, 0, 0, 0});  // bit depth 1, grey, deflate, no filter method, no interlace
    PutChunk(&png, "IHDR", header);

    // Each line: filter byte 0, then the pixels eight to a byte, leftmost in the high bit; grey 1 is
    // white, so a lit pixel is a clear bit.
    const std::size_t lineBytes = 1 + (static_cast<std::size_t>(width) + 7) / 8;
    // Zero-filling gives every line its filter byte 0 and starts every pixel as a set bit, that is
    // white.
    std::vector<std::uint8_t> raw(lineBytes * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        // The + 1 skips the line's filter byte. For width 320 each line is 1 + 40 = 41 bytes; for
        // width 10 it is 1 + 2 = 3, with the last 6 bits unused.
        std::uint8_t* line = raw.data() + lineBytes * y + 1;
        for (int x = 0; x < width; ++x)
            if (!pixels[static_cast<std::size_t>(y) * width + x]) line[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    // compressBound gives a buffer that is big enough for any input, so compress2 only needs to
    // shrink packedSize to the real length.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION);
    packed.resize(packedSize);
    PutChunk(&png, "IDAT", packed);
    PutChunk(&png, "IEND", {});
    return png;
}

// error may be null, in which case only the false return reports a failure.
bool WritePngFile(const std::string& path, int width, int height, const std::uint8_t* pixels, std::string* error) {
    const std::vector<std::uint8_t> png = EncodePng(width, height, pixels);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file) file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // close is checked too, because a failure to flush the last buffered bytes shows only in the
    // stream state after close.
    if (file) file.close();
    if (!file) {
        if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace tavu::controller
