// WavWriter: a 16-bit stereo WAV file written block by block from interleaved 16-bit samples of
// any channel count (two of them taken), for the offline renderers. The sizes are filled in at
// Finish. One thread at a time; owns its file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tavu::tool {

// Each block goes out in one write: a write per frame cost more than the rendering itself.
class WavWriter {
public:
    ~WavWriter() {
        if (file_ != nullptr) std::fclose(file_);
    }
    bool Open(const std::string& path, std::uint32_t rate) {
        file_ = std::fopen(path.c_str(), "wb");
        rate_ = rate;
        return file_ != nullptr && WriteHeader(0);
    }
    // Writes channels first+1 and first+2 of `frames` frames of `stride` interleaved channels,
    // little-endian.
    bool Write(const std::int16_t* interleaved, std::size_t frames, std::size_t stride, std::size_t first = 0) {
        interleaved += first;
        bytes_.resize(frames * 4);
        unsigned char* out = bytes_.data();
        for (std::size_t f = 0; f < frames; ++f, out += 4) {
            const auto left = static_cast<std::uint16_t>(interleaved[f * stride]);
            const auto right = static_cast<std::uint16_t>(interleaved[f * stride + 1]);
            out[0] = static_cast<unsigned char>(left & 0xFF);
            out[1] = static_cast<unsigned char>(left >> 8);
            out[2] = static_cast<unsigned char>(right & 0xFF);
            out[3] = static_cast<unsigned char>(right >> 8);
        }
        if (std::fwrite(bytes_.data(), 1, bytes_.size(), file_) != bytes_.size()) return false;
        frames_ += frames;
        return true;
    }
    bool Finish() {
        const bool ok = std::fseek(file_, 0, SEEK_SET) == 0 && WriteHeader(frames_ * 4) && std::fflush(file_) == 0;
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        return ok && closed;
    }
    std::uint64_t Frames() const { return frames_; }

private:
    bool WriteHeader(std::uint64_t dataBytes) {
        auto u32 = [](unsigned char* p, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
        };
        unsigned char h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                               16, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 16, 0,
                               'd', 'a', 't', 'a', 0, 0, 0, 0};
        u32(h + 4, static_cast<std::uint32_t>(36 + dataBytes));
        u32(h + 24, rate_);
        u32(h + 28, rate_ * 4);
        u32(h + 40, static_cast<std::uint32_t>(dataBytes));
        return std::fwrite(h, 1, sizeof h, file_) == sizeof h;
    }

    std::FILE* file_ = nullptr;
    std::vector<unsigned char> bytes_;  // one block, as written
    std::uint32_t rate_ = 44100;
    std::uint64_t frames_ = 0;
};

}  // namespace tavu::tool
