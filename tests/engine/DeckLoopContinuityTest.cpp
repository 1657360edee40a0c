// Loop wraps are continuous: at pitch 1.0 and equal rates the Main output is the file's 16-bit
// samples, and each wrap is the trigger set's linear 64-frame crossfade from the audio after the
// loop end into the loop start, whatever the block size; no step at a wrap exceeds the largest
// step elsewhere. Rendered offline on a thread marked as the audio thread, and once in real time on
// the No Sound clock with a loop longer than the read-ahead ring.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <new>
#include <thread>

#include "DeckLoopTestSupport.h"
#include "devices/DriverFamily.h"
#include "devices/NoSoundDriver.h"

namespace tavu::test {
namespace {

struct Case {
    int beats;
    bool backwards;
    std::uint32_t block;
};

// Renders with the loop set, then walks the output against a model of the stream: file frames in
// the reading direction, and at each loop end 64 frames of old x (1 - j/64) + new x j/64.
void CheckWraps(const Case& c) {
    SCOPED_TRACE(::testing::Message() << c.beats << " beats " << (c.backwards ? "backwards" : "forwards")
                                      << ", blocks of " << c.block);
    const AnalysedTrack& track = LoopTracks::Get().beats;
    LoopRig rig(c.block);
    rig.LoadTrack(track, 120.0);
    rig.SeekTo(c.backwards ? 36.0 : 3.0);
    rig.Press(rig.A(), deck::kPlay);
    if (c.backwards) {
        rig.Press(rig.A(), deck::kReverse);
        // The rate slews to -1.0; the wraps are checked at exactly -1.0.
        ASSERT_TRUE(rig.RenderUntil([&] { return rig.A().Chain().Rate().GetCurrentRate() == -Deck::kUnity; }, 44100 * 2));
    }
    rig.Render(c.block * 4);
    rig.Command(deck::kBeatLoop, c.beats);
    ASSERT_TRUE(rig.Armed());
    const std::int64_t in = rig.In(), out = rig.Out(), length = out - in;

    // Two wraps and a bit.
    const std::int64_t reading = rig.Position();
    std::vector<double> left;
    const std::int64_t frames = 2 * length + LoopRig::At(0.2);
    for (std::int64_t done = 0; done < frames; done += c.block) {
        rig.RenderBlock();
        const double* block = rig.Driver()->Block(1);
        for (std::uint32_t f = 0; f < c.block; ++f) left.push_back(block[f * 2]);
        if (!rig.A().IsIdle()) rig.Settle();
    }

    const LoopWalk walk = WalkLoopOutput(left, track, in, out, c.backwards, reading);
    EXPECT_EQ(walk.wraps, 2);
    EXPECT_LE(walk.largestWrapStep, walk.largestOtherStep) << "no click at a wrap";
}

TEST(DeckLoopContinuity, EachWrapIsTheCrossfadeOfTheFilesSamples) {
    const Case cases[] = {
        {1, false, 96}, {8, false, 96},  {3, false, 448}, {16, false, 448}, {32, false, 2048},
        {2, true, 96},  {32, true, 96},  {16, true, 448}, {1, true, 2048},  {5, true, 2048},
    };
    for (const Case& c : cases) CheckWraps(c);
}

// The No Sound driver on its own real-time clock, keeping Output 1's left channel while asked to.
class TappedNoSound final : public NoSoundDriver {
public:
    // Sized before the clock starts: the audio thread only copies.
    static std::vector<double>& Tape() {
        static std::vector<double> tape(std::size_t(44100) * 40);
        return tape;
    }
    static std::atomic<bool> recording;
    static std::atomic<std::size_t> taped;

    explicit TappedNoSound(ErrorSink* sink) : NoSoundDriver(sink) {}
    void Process(DriverInfo& info, std::span<DriverClient* const> slaves) override {
        NoSoundDriver::Process(info, slaves);
        if (!recording.load()) return;
        const double* block = OutputGroup(1).buffer.get();
        std::vector<double>& tape = Tape();
        std::size_t at = taped.load();
        for (std::uint32_t f = 0; f < GetBlockFrames() && at < tape.size(); ++f) tape[at++] = block[f * 2];
        taped.store(at);
    }
};
std::atomic<bool> TappedNoSound::recording{false};
std::atomic<std::size_t> TappedNoSound::taped{0};

const DriverFamilyRegistry& TappedNoSoundOnly() {
    static const DriverFamilyRegistry families = [] {
        DriverFamilyRegistry registry;
        DriverFamily family = NoSoundFamily();
        family.create = [](ErrorSink* sink) -> std::unique_ptr<AudioDriver> {
            return std::unique_ptr<AudioDriver>(new (std::nothrow) TappedNoSound(sink));
        };
        registry.Register(family);
        return registry;
    }();
    return families;
}

TEST(DeckLoopContinuity, ALoopLongerThanTheRingWrapsInRealTimeWithoutAGap) {
    const AnalysedTrack& track = LoopTracks::Get().beats;
    TappedNoSound::Tape();  // allocated here, before the clock runs
    TappedNoSound::taped.store(0);
    TempDir folder;
    Engine engine{TappedNoSoundOnly()};
    ASSERT_EQ(engine.Open(nullptr, (folder.path() / "TAVU Music Library.vlb").string()), 1);
    engine.Post(Engine::kSetFrameSize, 448, 0);
    engine.Post(Engine::kSetSampleRate, 44100, 0);
    Deck& deck = *engine.GetDeckA();
    auto record = Ref<library::TrackRecord>::Adopt(new library::WaveTrackRecord(nullptr));
    record->ReadFromFile(track.path);
    record->SetBpm(120.0);
    record->SetBeatGrid(track.grid);
    record->AddRef();
    deck.Post(deck::kLoad, PointerToWord(record.get()), deck.SenderId());
    ASSERT_TRUE(deck.WaitUntilIdle());
    deck.Post(deck::kSeekMs, 3000, 0);
    deck.Post(deck::kPress, deck::kPlay, 127);
    ASSERT_TRUE(deck.WaitUntilIdle());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // 16 beats are 8 s, longer than the 5 s the ring holds: every wrap lands outside it.
    deck.Post(deck::kBeatLoop, 16, 0);
    ASSERT_TRUE(deck.WaitUntilIdle());
    const std::int64_t in = deck.Chain().Triggers().GetTrigger(0).position;
    const std::int64_t out = deck.Chain().Triggers().GetTrigger(1).position;
    ASSERT_EQ(out - in, 352799);
    const std::int64_t reading = deck.Chain().GetPosition();
    TappedNoSound::recording.store(true);
    const std::size_t wanted = std::size_t(3 * (out - in) + 44100 / 2);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (TappedNoSound::taped.load() < wanted && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    TappedNoSound::recording.store(false);
    engine.Close();

    std::vector<double>& tape = TappedNoSound::Tape();
    ASSERT_GE(TappedNoSound::taped.load(), wanted);
    const std::vector<double> left(tape.begin(), tape.begin() + std::ptrdiff_t(wanted));
    const LoopWalk walk = WalkLoopOutput(left, track, in, out, false, reading);
    EXPECT_EQ(walk.wraps, 3);
    EXPECT_LE(walk.largestWrapStep, walk.largestOtherStep);
}

}  // namespace
}  // namespace tavu::test
