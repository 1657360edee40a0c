/*
 * Writes test audio through libsndfile and moves raw bytes to and from disk. The four public
 * WriteSoundFile overloads all forward to one template, which opens the file for writing with the
 * requested format, channel count and rate. Overload resolution of WriteFrames then picks the
 * libsndfile call matching the sample type. WriteBytes and ReadBytes skip libsndfile for hand-made
 * or damaged content.
 */
#include "SoundFiles.h"

#include <sndfile.h>

#include <fstream>
#include <iterator>

namespace tavu::test {

namespace {

// Each overload maps one element type to the libsndfile frame-writing call of that type and
// returns the number of frames written.
sf_count_t WriteFrames(SNDFILE* file, const std::int16_t* samples, sf_count_t frames) {
    return sf_writef_short(file, samples, frames);
}
sf_count_t WriteFrames(SNDFILE* file, const std::int32_t* samples, sf_count_t frames) {
    return sf_writef_int(file, samples, frames);
}
sf_count_t WriteFrames(SNDFILE* file, const float* samples, sf_count_t frames) {
    return sf_writef_float(file, samples, frames);
}
sf_count_t WriteFrames(SNDFILE* file, const double* samples, sf_count_t frames) {
    return sf_writef_double(file, samples, frames);
}

template <typename Sample>
bool Write(const std::string& path, int format, int channels, int sampleRate, const std::vector<Sample>& samples) {
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sampleRate;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    // Integer division drops any trailing partial frame: 7 samples over 2 channels gives 3 frames,
    // and the seventh sample is never written.
    const sf_count_t frames = static_cast<sf_count_t>(samples.size() / channels);
    const bool written = WriteFrames(file, samples.data(), frames) == frames;
    // The file is closed even after a short write, and success needs both a full write and a clean
    // close.
    return sf_close(file) == 0 && written;
}

}  // namespace

bool WriteSoundFile(const std::string& path, int format, int channels, int sampleRate,
                    const std::vector<std::int16_t>& samples) {
    return Write(path, format, channels, sampleRate, samples);
}
bool WriteSoundFile(const std::string& path, int format, int channels, int sampleRate,
                    const std::vector<std::int32_t>& samples) {
    return Write(path, format, channels, sampleRate, samples);
}
bool WriteSoundFile(const std::string& path, int format, int channels, int sampleRate,
                    const std::vector<float>& samples) {
    return Write(path, format, channels, sampleRate, samples);
}
bool WriteSoundFile(const std::string& path, int format, int channels, int sampleRate,
                    const std::vector<double>& samples) {
    return Write(path, format, channels, sampleRate, samples);
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace tavu::test
