// Sound files for the source tests, written with libsndfile into a test's temporary folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavu::test {

// Writes interleaved samples as a file of libsndfile `format` (container | sample format).
// Returns false when libsndfile refuses.
bool WriteSoundFile(const std::string& path, int format, int channels, int sampleRate,
                    const std::vector<std::int16_t>& samples);
bool WriteSoundFile(const std::string& path, int format, int channels, int sampleRate,
                    const std::vector<std::int32_t>& samples);
bool WriteSoundFile(const std::string& path, int format, int channels, int sampleRate,
                    const std::vector<float>& samples);
bool WriteSoundFile(const std::string& path, int format, int channels, int sampleRate,
                    const std::vector<double>& samples);

// Writes raw bytes (damaged or hand-made files).
void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);

}  // namespace tavu::test
