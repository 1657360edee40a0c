#include "FuzzInput.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

namespace tavu::fuzz {

const std::string& WriteInput(const std::uint8_t* data, std::size_t size, const char* extension) {
    // One scratch file per extension (targets that pick a file type use several), all removed at
    // exit. The readers choose their parser by the extension, so it must be the real one.
    static std::map<std::string, std::string> paths;
    std::string& path = paths[extension];
    if (path.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "vxlfuzzXXXXXX").string() + extension;
        const int fd = mkstemps(pattern.data(), static_cast<int>(std::string(extension).size()));
        if (fd < 0) std::abort();
        close(fd);
        path = pattern;
        if (paths.size() == 1)
            std::atexit([] {
                for (const auto& [ext, made] : paths) std::remove(made.c_str());
            });
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
    return path;
}

void Exercise(AudioSource& source, const std::string& path, const std::uint8_t* data, std::size_t size) {
    // What needs fuzzing is opening, indexing and the seek paths, not thousands of decoded
    // samples: a few short reads from positions the input picks keep each run to microseconds,
    // so a target gets through millions of inputs in hours.
    constexpr std::uint32_t kBlock = 256;
    constexpr std::size_t kGuard = 16;
    constexpr int kMaxIdleSteps = 64;
    constexpr std::size_t kMaxPositions = 4;
    source.Configure(kBlock, 2, 44100);
    if (source.Open(path.c_str(), size > 0 ? data[0] & 1 : 0) != 1) {
        source.Close();
        return;
    }
    for (int i = 0; i < kMaxIdleSteps && source.Idle() != 0; ++i) {
    }
    const std::int64_t length = source.GetLength();
    std::vector<double> doubles(kBlock * 2 + kGuard, 7.0);
    std::vector<std::int16_t> shorts(kBlock * 2 + kGuard, 7);
    auto check = [&] {
        for (std::size_t i = kBlock * 2; i < doubles.size(); ++i)
            if (doubles[i] != 7.0 || shorts[i] != 7) std::abort();
    };
    // The first block from the start, as a deck plays it after loading.
    source.ReadShort(shorts.data(), kBlock, 2);
    check();
    for (std::size_t i = 1, taken = 0; i + 4 <= size && taken < kMaxPositions; i += 4, ++taken) {
        const std::uint32_t pick = data[i] | (data[i + 1] << 8) | (data[i + 2] << 16);
        // Positions around and past both ends matter as much as those inside.
        const std::int64_t position = length > 0 ? static_cast<std::int64_t>(pick % (length + 3000)) - 1500 : pick;
        source.SetPosition(position);
        if (data[i + 3] & 1) source.ToggleReverse();
        const std::uint32_t channels = (data[i + 3] & 2) ? 1 : 2;
        source.ReadDouble(doubles.data(), kBlock, channels);
        source.ReadShort(shorts.data(), kBlock, channels);
        check();
    }
    source.Close();
}

void Probe(AudioSource& source, const std::string& path, const std::uint8_t* data, std::size_t size) {
    if (source.Open(path.c_str(), size > 0 ? data[0] & 1 : 0) == 1) {
        // The answers must be sane for any input: the library stores them as they come.
        if (source.GetLength() < 0 || source.GetChannels() < 0) std::abort();
        source.GetSampleRate();
        source.GetKindText();
        source.GetFormatText();
    } else {
        source.GetOpenError();
    }
    source.Close();
}

}  // namespace tavu::fuzz
