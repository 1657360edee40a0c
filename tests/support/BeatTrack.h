// Drum tracks with a known tempo, for the tempo analysis tests and benchmark: a kick on the beats,
// a hi-hat on the half beats between them, and each bar's first beat accented; or a bare click
// track, which gives the analysis far less to go on. Styles vary the
// pattern the way real music does; `introSeconds` of a quiet pad come before the first beat.
// Header-only, so the benchmark programs can use it too.
#pragma once

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace tavu::test {

enum class BeatStyle {
    FourOnTheFloor,  // kick every beat, hat between, accent on the bar
    Breakbeat,       // kick on 1 and the "and" of 2, snare on 2 and 4, hats on every half beat
    Swung,           // kick every beat, the hat late (two thirds of the beat)
    Sparse,          // kick on 1 and 3 only, quiet hat on the beats between
    WithBass,        // four on the floor under a sustained bass line
    Click,           // a short click on every beat, the bar's first louder; nothing else
};

struct BeatTrackSpec {
    double bpm = 120.0;
    double seconds = 30.0;
    int sampleRate = 44100;
    int channels = 2;
    double introSeconds = 0.0;
    BeatStyle style = BeatStyle::FourOnTheFloor;
};

// The position of beat k in seconds.
inline double BeatSeconds(const BeatTrackSpec& spec, int k) { return spec.introSeconds + k * 60.0 / spec.bpm; }

inline std::vector<std::int16_t> MakeBeatTrack(const BeatTrackSpec& spec) {
    const auto frames = std::int64_t(spec.seconds * spec.sampleRate);
    std::vector<double> mono(std::size_t(frames), 0.0);
    const double rate = spec.sampleRate;
    std::uint32_t noise = 12345;
    auto random = [&noise]() {
        noise = noise * 1664525u + 1013904223u;
        return double(noise >> 8) / double(1u << 24) * 2.0 - 1.0;
    };
    auto kick = [&](double at, double gain) {
        const auto first = std::int64_t(at * rate);
        const auto length = std::int64_t(0.15 * rate);
        double phase = 0.0;
        for (std::int64_t i = 0; i < length && first + i < frames; ++i) {
            const double t = i / rate;
            phase += 2.0 * std::numbers::pi * (50.0 + 100.0 * std::exp(-t * 40.0)) / rate;
            mono[std::size_t(first + i)] += gain * std::sin(phase) * std::exp(-t * 18.0);
        }
    };
    auto noiseBurst = [&](double at, double gain, double decay, double seconds) {
        const auto first = std::int64_t(at * rate);
        const auto length = std::int64_t(seconds * rate);
        double previous = 0.0;
        for (std::int64_t i = 0; i < length && first + i < frames; ++i) {
            const double white = random();
            const double high = white - previous;  // first difference: a bright hiss
            previous = white;
            mono[std::size_t(first + i)] += gain * high * 0.5 * std::exp(-(i / rate) * decay);
        }
    };
    // A metronome's click: a 1.5 kHz tone that starts at full level and dies away within 15 ms.
    auto click = [&](double at, double gain) {
        const auto first = std::int64_t(at * rate);
        const auto length = std::int64_t(0.015 * rate);
        for (std::int64_t i = 0; i < length && first + i < frames; ++i) {
            const double t = i / rate;
            mono[std::size_t(first + i)] += gain * std::sin(2.0 * std::numbers::pi * 1500.0 * t) * std::exp(-t * 300.0);
        }
    };
    const double beat = 60.0 / spec.bpm;
    for (int k = 0;; ++k) {
        const double at = BeatSeconds(spec, k);
        if (at >= spec.seconds) break;
        const int inBar = k % 4;
        const double accent = inBar == 0 ? 0.9 : 0.55;
        switch (spec.style) {
            case BeatStyle::FourOnTheFloor:
            case BeatStyle::WithBass:
                kick(at, accent);
                noiseBurst(at + beat / 2, 0.25, 60.0, 0.04);
                break;
            case BeatStyle::Breakbeat:
                if (inBar == 0) kick(at, accent);
                if (inBar == 1) kick(at + beat / 2, 0.5);
                if (inBar == 1 || inBar == 3) noiseBurst(at, 0.6, 25.0, 0.12);
                noiseBurst(at, 0.15, 80.0, 0.03);
                noiseBurst(at + beat / 2, 0.15, 80.0, 0.03);
                break;
            case BeatStyle::Swung:
                kick(at, accent);
                noiseBurst(at + beat * 2.0 / 3.0, 0.25, 60.0, 0.04);
                break;
            case BeatStyle::Sparse:
                if (inBar == 0 || inBar == 2) kick(at, accent);
                else noiseBurst(at, 0.12, 60.0, 0.03);
                break;
            case BeatStyle::Click:
                click(at, inBar == 0 ? 0.9 : 0.6);
                break;
        }
    }
    if (spec.style == BeatStyle::WithBass) {
        const double notes[4] = {55.0, 55.0, 65.41, 49.0};
        for (std::int64_t i = 0; i < frames; ++i) {
            const double t = i / rate;
            if (t < spec.introSeconds) continue;
            const int bar = int((t - spec.introSeconds) / (4 * beat));
            mono[std::size_t(i)] += 0.2 * std::sin(2.0 * std::numbers::pi * notes[bar % 4] * t);
        }
    }
    if (spec.introSeconds > 0.0) {
        // A quiet pad before the beat starts.
        for (std::int64_t i = 0; i < frames && i < std::int64_t(spec.introSeconds * rate); ++i)
            mono[std::size_t(i)] += 0.05 * std::sin(2.0 * std::numbers::pi * 220.0 * i / rate);
    }
    std::vector<std::int16_t> out(std::size_t(frames * spec.channels));
    for (std::int64_t i = 0; i < frames; ++i) {
        const double clipped = std::fmax(-1.0, std::fmin(1.0, mono[std::size_t(i)]));
        for (int c = 0; c < spec.channels; ++c)
            out[std::size_t(i * spec.channels + c)] = std::int16_t(std::lround(clipped * 32000.0));
    }
    return out;
}

// Writes the track as a 16-bit WAV; false when libsndfile refuses.
inline bool WriteBeatTrack(const std::string& path, const BeatTrackSpec& spec) {
    const std::vector<std::int16_t> samples = MakeBeatTrack(spec);
    SF_INFO info{};
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    info.channels = spec.channels;
    info.samplerate = spec.sampleRate;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    const auto frames = sf_count_t(samples.size() / std::size_t(spec.channels));
    const bool written = sf_writef_short(file, samples.data(), frames) == frames;
    return sf_close(file) == 0 && written;
}

}  // namespace tavu::test
