// The track the deck benchmarks play: a 60 s stereo 16-bit WAV of two detuned sines at 44.1 kHz,
// written once per run into the temporary folder under `name`, how a benchmark loads it, and the
// two-deck session and the 25 ms ticks the real-time benchmarks run.
#pragma once

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "engine/Deck.h"
#include "engine/DeckMessages.h"
#include "engine/Engine.h"
#include "library/FileUrl.h"
#include "library/TrackRecord.h"

namespace tavu::bench {

inline constexpr std::uint32_t kBenchTrackRate = 44100;

inline std::string WriteBenchTrack(const std::string& name) {
    const auto file = std::filesystem::temp_directory_path() / name;
    SF_INFO info{};
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    info.channels = 2;
    info.samplerate = kBenchTrackRate;
    SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
    if (out == nullptr) return {};
    constexpr int kBlock = 4410;
    std::vector<short> block(kBlock * 2);
    std::int64_t n = 0;
    for (int b = 0; b < 600; ++b) {
        for (int i = 0; i < kBlock; ++i, ++n) {
            const double t = double(n) / kBenchTrackRate;
            block[2 * i] = short(12000 * std::sin(2 * std::numbers::pi * 440.0 * t));
            block[2 * i + 1] = short(12000 * std::sin(2 * std::numbers::pi * 443.0 * t));
        }
        sf_writef_short(out, block.data(), kBlock);
    }
    sf_close(out);
    return file.string();
}

// Loads the file at `path` on `deck` and waits until the deck has taken it.
inline void LoadBenchTrack(Deck& deck, const std::string& path) {
    auto* record = new library::WaveTrackRecord;
    record->SetUrl(library::PathToFileUrl(path));
    deck.Post(Deck::kLoadTrack, PointerToWord(record), deck.SenderId());  // hands our reference over
    deck.WaitUntilIdle();
}

// Both decks play the track, Deck B pitched (so it goes through the sinc interpolation), PLAY
// pressed through the Engine; returns once both decks have taken it.
inline void PlayBothDecks(Engine& engine, const std::string& path) {
    Deck& a = *engine.GetDeckA();
    Deck& b = *engine.GetDeckB();
    LoadBenchTrack(a, path);
    LoadBenchTrack(b, path);
    b.Post(deck::kSetPitchRatio, FloatToWord(1.0731f), 0);
    engine.Post(deck::kPress, (Word(Engine::kDeckA) << 16) | deck::kPlay, 127);
    engine.Post(deck::kPress, (Word(Engine::kDeckB) << 16) | deck::kPlay, 127);
    a.WaitUntilIdle();
    b.WaitUntilIdle();
}

// Ticks the Engine every 25 ms for `seconds`, as the program's timer does (the ticks keep the decks
// reading ahead); returns the seconds it took.
inline double TickEngineFor(Engine& engine, double seconds) {
    const auto started = std::chrono::steady_clock::now();
    const auto end = started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(seconds));
    while (std::chrono::steady_clock::now() < end) {
        engine.Post(Engine::kTick, 0, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

}  // namespace tavu::bench
