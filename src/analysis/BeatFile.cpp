/*
 * Builds the stored beat file: each entry as eight little-endian bytes, then a fixed 256-byte text
 * header. BeatFileBytes joins the two, and WriteWholeFile writes the result in one pass.
 */
#include "analysis/BeatFile.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace tavu {

namespace {

void AppendLittleEndian(std::string& out, std::int64_t value) {
    // Shifting the unsigned copy keeps the shifts defined for negated bar-start entries, which
    // come out as two's-complement bytes.
    const auto bits = static_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

// "%3.4f" without the locale: std::to_chars always writes '.'.
std::string FixedFour(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4);
    std::string out(text, result.ptr);
    while (out.size() < 3) out.insert(out.begin(), ' ');
    return out;
}

}  // namespace

std::string FormatBeatHeader(const BeatGridHeader& header) {
    // Half a beat in frames, e.g. 44100 × 60 / (120 × 2) = 11025; a bpm of zero or below gives 0.
    const int syncLength =
        header.bpm > 0.0f ? int(std::trunc(double(header.sampleRate) * 60.0 / (double(header.bpm) * 2.0))) : 0;
    // audioStart is cast to 32 bits, so larger values wrap.
    std::string text = "audiostart:" + std::to_string(static_cast<std::int32_t>(header.audioStart)) +
                       " synclength:" + std::to_string(syncLength) +
                       " smplrate:" + std::to_string(header.sampleRate) + " bpm:" + FixedFour(header.bpm) +
                       " listsize:" + std::to_string(header.listSize) +
                       " numtrig:" + std::to_string(header.triggered) + " ";
    // Pads with NULs, and also cuts a longer header down to 256 bytes.
    text.resize(256, '\0');
    return text;
}

std::string BeatFileBytes(const std::vector<std::int64_t>& entries, const BeatGridHeader& header) {
    std::string bytes;
    bytes.reserve(entries.size() * 8 + 256);
    for (const std::int64_t entry : entries) AppendLittleEndian(bytes, entry);
    bytes += FormatBeatHeader(header);
    return bytes;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The file is closed even after a short write; both must succeed.
    return std::fclose(file) == 0 && written;
}

}  // namespace tavu
