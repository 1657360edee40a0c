// End to end through the Engine on the offline driver: a press of PLAY posted to the Engine as a
// control message starts Deck A's audio on Output 1 through the Mixer; what comes out is the file's
// samples (exactly when the rates agree, within the interpolation's error when the deck converts);
// a change of device rate keeps the deck's place and its millisecond clock; the trigger callback
// only posts, and the Engine sends a deck whose track has ended back to its start. Every period is
// rendered on a thread marked as the audio thread, so an allocation there aborts the test.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "DeckTestSupport.h"
#include "engine/GainStage.h"

namespace tavu::test {
namespace {

// The Main output's clipper shapes every sample; the expected values go through it too.
double ThroughMain(double x) { return GainStage::SoftClip(x); }

TEST(DeckRender, PlayPostedToTheEngineStartsTheFilesSamplesOnOutputOne) {
    DeckRig rig(44100, 448);
    const TestTrack track = WriteCodedTrack(rig.Path("song.wav"), 44100 * 3);
    auto record = rig.Record(track.path);
    rig.Load(rig.A(), record.get());
    rig.Render(448 * 4);
    const double* out = rig.Driver()->Block(1);
    for (std::uint32_t i = 0; i < 448 * 2; ++i) ASSERT_LT(std::fabs(out[i]), 1e-9) << "silent before PLAY";

    rig.engine().Post(deck::kPress, (1 << 16) | deck::kPlay, 127);
    rig.engine().Post(deck::kRelease, (1 << 16) | deck::kPlay, 0);
    rig.Settle();
    EXPECT_EQ(rig.A().IsPlaying(), 1);

    // The first block fades in over 64 frames; from the second one on the output is the file.
    std::int64_t frame = 0;
    double worst = 0.0;
    for (int block = 0; block < 40; ++block) {
        rig.RenderBlock();
        out = rig.Driver()->Block(1);
        const std::int16_t* pcm = rig.Driver()->Pcm();
        for (std::uint32_t f = 0; f < 448; ++f, ++frame) {
            if (frame < 64) continue;
            for (int c = 0; c < 2; ++c) {
                const double expected = ThroughMain(track.DoubleAt(frame, c));
                worst = std::max(worst, std::fabs(out[f * 2 + c] - expected));
                // The 16-bit samples the device gets are the same within the shaped dither's few steps.
                ASSERT_NEAR(pcm[f * DeckOfflineDriver::kChannels + c], expected * 32767.0, 10.0) << frame;
            }
        }
    }
    EXPECT_LT(worst, 1e-9) << "equal rates pass the file's samples through unchanged";
}

TEST(DeckRender, AConvertedRateMatchesTheFileWithinTheInterpolationsError) {
    DeckRig rig(48000, 448);
    const double frequency = 1000.0, amplitude = 0.25;
    const TestTrack track = WriteSineTrack(rig.Path("sine.wav"), 44100 * 2, frequency, amplitude);
    auto record = rig.Record(track.path);
    rig.Load(rig.A(), record.get());
    rig.Press(rig.A(), deck::kPlay);

    // Compare with the sine the file holds, at the time each output frame stands for; skip the
    // start, where the fade and the interpolation's lookahead settle.
    std::int64_t frame = 0;
    double errorPower = 0.0, signalPower = 0.0;
    for (int block = 0; block < 100; ++block) {
        rig.RenderBlock();
        const double* out = rig.Driver()->Block(1);
        for (std::uint32_t f = 0; f < 448; ++f, ++frame) {
            if (frame < 4800) continue;
            const double t = double(frame) / 48000.0;
            const double expected = ThroughMain(amplitude * std::sin(2.0 * std::numbers::pi * frequency * t));
            errorPower += std::pow(out[f * 2] - expected, 2);
            signalPower += expected * expected;
        }
    }
    // The converter's interpolation (24 taps, 64 phases per sample) leaves about 54 dB at this ratio;
    // a quarter of a frame off in time would leave 30 dB.
    const double snrDb = 10.0 * std::log10(signalPower / errorPower);
    EXPECT_GT(snrDb, 50.0);
}

TEST(DeckRender, ADeviceRateChangeKeepsThePlaceAndTheMilliseconds) {
    DeckRig rig(44100, 448);
    WriteCodedTrack(rig.Path("song.wav"), 44100 * 10);
    auto record = rig.Record(rig.Path("song.wav"));
    rig.Load(rig.A(), record.get());
    rig.Send(rig.A(), deck::kSeekMs, 4000, 0);
    EXPECT_EQ(rig.A().Chain().GetPosition(), 4 * 44100);

    rig.engine().Post(Engine::kSetSampleRate, 48000, 0);
    ASSERT_EQ(rig.engine().GetSampleRate(), 48000u);
    rig.Settle();
    EXPECT_NEAR(double(rig.A().Chain().GetPosition()), 4.0 * 48000, 2.0);

    rig.Press(rig.A(), deck::kPlay);
    rig.EventsA().Take();
    rig.Advance(500);
    std::int32_t lastMs = -1;
    for (const Event& e : rig.EventsA().Take())
        if (e.code == deck::kPosition) lastMs = std::int32_t(e.value);
    EXPECT_NEAR(lastMs, 4500, 30) << "positions in ms follow the new rate";
}

TEST(DeckRender, TheEndMarkPostsFromTheAudioThreadAndTheEngineReturnsTheDeckToItsStart) {
    DeckRig rig(44100, 448);
    WriteCodedTrack(rig.Path("song.wav"), 44100 * 2);
    auto record = rig.Record(rig.Path("song.wav"));
    rig.Load(rig.A(), record.get());
    TriggerSet::Trigger end;
    end.position = 44100;
    end.oneShot = true;
    rig.A().Chain().Triggers().SetTrigger(7, end);
    rig.Press(rig.A(), deck::kPlay);
    rig.EventsA().Take();

    rig.Render(44100 + 448 * 4);
    rig.Settle();
    rig.Settle();  // the Engine's press of back-to-start follows the end event
    const std::vector<Word> codes = TransportCodes(rig.EventsA());
    EXPECT_EQ(codes, (std::vector<Word>{deck::kEndOfTrack, deck::kAtStart, deck::kPosition}));
    EXPECT_FALSE(rig.A().Chain().Gate().IsRequestedPlaying());
    EXPECT_EQ(rig.A().Chain().GetPosition(), 0);
}

}  // namespace
}  // namespace tavu::test
