// Runs the tempo analysis on files the tests write, and reads back what it wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/TempoAnalyzer.h"
#include "support/BeatTrack.h"
#include "support/TempDir.h"

namespace tavu::test {

// Holds a beat file as ParseBeatFile splits it: the 64-bit entries from the front, and the text of
// the 256-byte trailer up to its first NUL.
struct BeatFileContents {
    std::vector<std::int64_t> entries;
    std::string header;  // the text before the NUL padding
};

inline std::string FileBytes(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened gives an empty string, the same as an empty file, so
    // AnalysisResult keeps separate exists flags to tell them apart.
    if (file == nullptr) return {};
    std::string bytes;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    std::fclose(file);
    return bytes;
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // ASSERT_NE returns from this void function on failure, so nothing is written through a null
    // file.
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// A 16-bit WAV of the samples (interleaved when channels is 2).
inline bool WriteWav16(const std::string& path, int rate, int channels, const std::vector<std::int16_t>& samples) {
    SF_INFO info{};
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    info.channels = channels;
    info.samplerate = rate;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    // Frames, not samples: 60 interleaved stereo samples make 30 frames.
    const auto frames = sf_count_t(samples.size() / std::size_t(channels));
    const bool written = sf_writef_short(file, samples.data(), frames) == frames;
    // The file is closed even when the write fell short; the result is true only when every frame
    // was written and the close succeeded.
    return sf_close(file) == 0 && written;
}

inline BeatFileContents ParseBeatFile(const std::string& bytes) {
    BeatFileContents contents;
    // Anything shorter than the 256-byte trailer, or not a whole number of 8-byte words, gives
    // empty contents. For 272 bytes, count is (272 - 256) / 8 = 2 entries and the header starts at
    // byte 16.
    if (bytes.size() < 256 || bytes.size() % 8 != 0) return contents;
    const std::size_t count = (bytes.size() - 256) / 8;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint64_t bits = 0;
        // Byte 7 is taken first and shifted up, so byte 0 lands in the lowest bits: each entry is
        // little-endian.
        for (int b = 7; b >= 0; --b) bits = (bits << 8) | static_cast<unsigned char>(bytes[i * 8 + std::size_t(b)]);
        contents.entries.push_back(static_cast<std::int64_t>(bits));
    }
    // Reads from the end of the entries up to the first NUL; the terminator from c_str stops it
    // even when the trailer holds no NUL.
    contents.header = std::string(bytes.c_str() + count * 8);
    return contents;
}

// One analysis with the results kept in a test folder.
struct AnalysisResult {
    int status = 0;
    AnalysisReport report;
    bool beatExists = false;
    std::string beatBytes;
    bool peakExists = false;
    std::string peakBytes;
    BeatFileContents Beats() const { return ParseBeatFile(beatBytes); }
};

inline AnalysisResult Analyze(TempoAnalyzer& analyzer, const std::string& track, const TempDir& dir,
                              const TempoAnalyzer::CancelCheck& cancel = {}, std::int64_t audioStart = 0) {
    const std::string beat = dir.File("beats.bin"), peak = dir.File("peaks.bin");
    // Earlier outputs are removed first so the exists flags and bytes describe this run only;
    // remove does nothing when a file is absent.
    std::filesystem::remove(beat);
    std::filesystem::remove(peak);
    AnalysisResult result;
    result.status = analyzer.AnalyzeTrack(cancel, track, beat, peak, audioStart);
    result.report = analyzer.LastReport();
    result.beatExists = std::filesystem::exists(beat);
    result.beatBytes = FileBytes(beat);
    result.peakExists = std::filesystem::exists(peak);
    result.peakBytes = FileBytes(peak);
    return result;
}

// Files whose names start with "vxl" in a folder: the analysis's temporary files left behind.
inline int LeftoverTempFiles(const std::filesystem::path& folder) {
    int count = 0;
    // directory_iterator throws if the folder does not exist.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("vxl")) ++count;
    return count;
}

// Points TMPDIR at a folder for the life of the object.
class ScopedTmpDir {
public:
    explicit ScopedTmpDir(const std::string& folder) {
        // Remembers whether TMPDIR was set at all, so the destructor can tell an empty old value
        // from no value.
        if (const char* old = std::getenv("TMPDIR")) saved_ = old, had_ = true;
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~ScopedTmpDir() {
        if (had_) setenv("TMPDIR", saved_.c_str(), 1);
        else unsetenv("TMPDIR");
    }

private:
    std::string saved_;
    bool had_ = false;
};

}  // namespace tavu::test
