// Test tracks for the read-ahead and deck-chain tests: WAV files written with libsndfile into a
// test's temporary folder and read back through the real decoders, plus small helpers for reading
// on a thread marked as the audio thread and for waiting until the refill thread has caught up.
#pragma once

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "core/RealtimeGuard.h"
#include "engine/ReadAheadSource.h"

namespace tavu::test {

struct TestTrack {
    std::string path;
    int channels = 2;
    int rate = 44100;
    std::int64_t frames = 0;
    std::vector<std::int16_t> samples;  // interleaved, what the file holds

    std::int16_t At(std::int64_t frame, int channel) const {
        if (frame < 0 || frame >= frames) return kSilence16;
        return samples[std::size_t(frame) * channels + channel];
    }
    double DoubleAt(std::int64_t frame, int channel) const {
        if (frame < 0 || frame >= frames) return kSilence;
        return At(frame, channel) * (1.0 / 32767.0);
    }
};

// Writes a 16-bit WAV whose sample for (frame, channel) is value(frame, channel).
inline TestTrack WriteTrack(const std::string& path, std::int64_t frames, int channels, int rate,
                            const std::function<std::int16_t(std::int64_t, int)>& value) {
    TestTrack track{path, channels, rate, frames, {}};
    track.samples.resize(std::size_t(frames) * channels);
    for (std::int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) track.samples[std::size_t(f) * channels + c] = value(f, c);
    SF_INFO info{};
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    info.channels = channels;
    info.samplerate = rate;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file != nullptr) {
        sf_writef_short(file, track.samples.data(), frames);
        sf_close(file);
    }
    return track;
}

// Every frame's samples are distinct from its neighbours' and never the silence value 1, so a
// reader can tell which frame it got and whether it got one at all.
inline TestTrack WriteCodedTrack(const std::string& path, std::int64_t frames, int channels = 2, int rate = 44100) {
    return WriteTrack(path, frames, channels, rate, [](std::int64_t f, int c) {
        const std::int64_t v = ((f * (13 + 4 * c) + 977 * c) % 60001) - 30000;
        return std::int16_t(v == 1 ? 2 : v);
    });
}

inline TestTrack WriteSineTrack(const std::string& path, std::int64_t frames, double frequency, double amplitude,
                                int channels = 2, int rate = 44100) {
    return WriteTrack(path, frames, channels, rate, [=](std::int64_t f, int) {
        const double v = amplitude * 32767.0 * std::sin(2.0 * std::numbers::pi * frequency * double(f) / rate);
        const auto s = std::int16_t(std::lround(v));
        return s == 1 ? std::int16_t(2) : s;
    });
}

// Polls until the ring holds [position, position + frames) (the refill thread caught up).
inline bool WaitForRange(const ReadAheadSource& source, std::int64_t position, std::int64_t frames,
                         int timeoutMs = 5000) {
    for (int waited = 0; waited < timeoutMs; ++waited) {
        if (source.HasRange(position, frames) != 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

template <typename Source>
std::vector<double> ReadOnAudioThread(Source& source, std::uint32_t frames, std::uint32_t channels = 2) {
    std::vector<double> block(std::size_t{frames} * channels);
    ScopedAudioThread audio;
    source.ReadDouble(block.data(), frames, channels);
    return block;
}

}  // namespace tavu::test
