// The rack's views on the frame's 25 ms refresh: deck A, the mixer and deck B drawn offscreen
// into their back buffers, as the frame's timer does. Each case reports its time per refresh and,
// as `share_of_25ms`, that time as a share of the refresh period.
//
// BM_RefreshIdle: nothing changed since the last refresh (the walk over the control trees that
// finds nothing dirty). BM_RefreshPlaying: both decks playing: each refresh brings 25 ms more of
// position (time readouts and, every few refreshes, the seek bar), new deck levels and a new main
// output level, stored by the listeners as the decks and the mixer would report them.
// BM_RefreshFull: every control of the three views drawn again (the first show, or a view
// uncovered after a resize).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <memory>

#include "engine/Deck.h"
#include "engine/DeckMessages.h"
#include "engine/Engine.h"
#include "engine/Mixer.h"
#include "gui/MixerView.h"
#include "gui/PlayerView.h"
#include "gui/Skin.h"
#include "library/TrackRecord.h"

namespace {

using namespace tavu;
using namespace tavu::gui;

constexpr double kRefreshSeconds = 0.025;

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench_gui_views";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication* app = new QApplication(argc, argv);  // outlives every Qt global it uses
    return *app;
}

// An Engine that keeps the views' commands to itself (none are sent here).
class QuietEngine : public Engine {
public:
    void Post(Word, Word, Word) override {}
};

struct Rack {
    Rack() : skin(false), deckA(skin, engine, 0, nullptr), mixer(skin, engine, nullptr), deckB(skin, engine, 1, nullptr) {
        for (auto* track : {&trackA, &trackB}) {
            track->SetArtist("Artist");
            track->SetName("Title of a track");
            track->SetUrl("file:///music/track.mp3");
        }
        for (Deck* deck : {engine.GetDeckA(), engine.GetDeckB()}) {
            deck->Broadcast(deck::kLoaded, PointerToWord(deck == engine.GetDeckA() ? &trackA : &trackB), 0);
            deck->Broadcast(deck::kLength, 300000, 0);
            deck->Broadcast(deck::kCurrentBpm, FloatToWord(128.0f), 0);
        }
        Refresh();
    }
    void Refresh() {
        deckA.Refresh();
        mixer.Refresh();
        deckB.Refresh();
    }
    QuietEngine engine;
    Skin skin;
    PlayerView deckA;
    MixerView mixer;
    PlayerView deckB;
    library::WaveTrackRecord trackA, trackB;
};

void ReportShare(benchmark::State& state) {
    state.counters["share_of_25ms"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRefreshSeconds,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RefreshIdle(benchmark::State& state) {
    App();
    Rack rack;
    for (auto _ : state) rack.Refresh();
    ReportShare(state);
}
BENCHMARK(BM_RefreshIdle);

void BM_RefreshPlaying(benchmark::State& state) {
    App();
    Rack rack;
    std::int64_t ms = 10000;
    int step = 0;
    for (auto _ : state) {
        ms += 25;
        ++step;
        const Word levels = ((40 + step % 80) << 16) | (30 + (step * 7) % 90);
        for (Deck* deck : {rack.engine.GetDeckA(), rack.engine.GetDeckB()}) {
            deck->Broadcast(deck::kPosition, ms, 0);
            deck->Broadcast(deck::kLevel, levels, 0);
        }
        rack.engine.GetMixer()->Broadcast(Mixer::kEventMainLevel, levels, 0);
        rack.Refresh();
    }
    ReportShare(state);
}
BENCHMARK(BM_RefreshPlaying);

void BM_RefreshFull(benchmark::State& state) {
    App();
    Rack rack;
    for (auto _ : state) {
        rack.deckA.InvalidateAll();
        rack.mixer.InvalidateAll();
        rack.deckB.InvalidateAll();
        rack.Refresh();
    }
    ReportShare(state);
}
BENCHMARK(BM_RefreshFull);

}  // namespace
