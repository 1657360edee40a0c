#include "FuzzInput.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace tavu::fuzz {

const std::string& WriteInput(const std::uint8_t* data, std::size_t size, const char* extension) {
    static std::string path;
    if (path.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "vxlfuzzXXXXXX").string() + extension;
        const int fd = mkstemps(pattern.data(), static_cast<int>(std::string(extension).size()));
        if (fd < 0) std::abort();
        close(fd);
        path = pattern;
        std::atexit([] { std::remove(path.c_str()); });
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
    return path;
}

void Exercise(AudioSource& source, const std::string& path, const std::uint8_t* data, std::size_t size) {
    constexpr std::uint32_t kBlock = 1500;
    constexpr std::size_t kGuard = 16;
    source.Configure(1024, 2, 44100);
    if (source.Open(path.c_str(), size > 0 ? data[0] & 1 : 0) != 1) {
        source.Close();
        return;
    }
    for (int i = 0; i < 5000 && source.Idle() != 0; ++i) {
    }
    const std::int64_t length = source.GetLength();
    std::vector<double> doubles(kBlock * 2 + kGuard, 7.0);
    std::vector<std::int16_t> shorts(kBlock * 2 + kGuard, 7);
    auto check = [&] {
        for (std::size_t i = kBlock * 2; i < doubles.size(); ++i)
            if (doubles[i] != 7.0 || shorts[i] != 7) std::abort();
    };
    for (std::size_t i = 1; i + 4 <= size && i < 64; i += 4) {
        const std::uint32_t pick = data[i] | (data[i + 1] << 8) | (data[i + 2] << 16);
        const std::int64_t position = length > 0 ? static_cast<std::int64_t>(pick % (length + 3000)) - 1500 : pick;
        source.SetPosition(position);
        if (data[i + 3] & 1) source.ToggleReverse();
        const std::uint32_t channels = (data[i + 3] & 2) ? 1 : 2;
        source.ReadDouble(doubles.data(), kBlock, channels);
        source.ReadShort(shorts.data(), kBlock, channels);
        check();
    }
    source.SetPosition(0);
    for (std::int64_t at = 0; at < length && at < 400000; at += kBlock) source.ReadShort(shorts.data(), kBlock, 2);
    check();
    source.Close();
}

}  // namespace tavu::fuzz
