#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/Notifier.h"
#include "engine/GainStage.h"
#include "engine/Mixer.h"
#include "StageTestSupport.h"

namespace tavu {
namespace {

constexpr std::uint32_t kFrames = 448;
constexpr std::uint32_t kRate = 44100;

double Rms(const std::vector<double>& block) {
    double sum = 0;
    for (double x : block) sum += x * x;
    return std::sqrt(sum / block.size());
}

// Reads one driver period: Main first, then Monitor, as a driver walks its channel groups.
struct Period {
    std::vector<double> main, monitor;
};
Period ReadPeriod(Mixer& mixer) {
    Period period{std::vector<double>(kFrames * 2), std::vector<double>(kFrames * 2)};
    ScopedAudioThread audio;
    mixer.GetMasterOutput().ReadDouble(period.main.data(), kFrames, 2);
    mixer.GetMonitorOutput().ReadDouble(period.monitor.data(), kFrames, 2);
    return period;
}

struct MixerFixture : ::testing::Test {
    MixerFixture() {
        mixer.SetChannelInput(1, &tone);
        mixer.GetMasterOutput().Configure(kFrames, 2, kRate);
        mixer.GetMonitorOutput().Configure(kFrames, 2, kRate);
    }
    void Value(int control, int value) { mixer.Post(4, (3 << 16) | control, value); }
    void Press(int control) { mixer.Post(1, (3 << 16) | control, 0); }
    void Release(int control) { mixer.Post(2, (3 << 16) | control, 0); }

    test::SineStage tone{1000.0, 0.25, kRate};
    Mixer mixer{3};
};

TEST_F(MixerFixture, ToneInStripOneReachesMainThroughFlatEqAndUnityFaderAsTheClipperShapesIt) {
    Value(1, 100);  // fader at unity
    Value(5, 100);  // Main level at unity
    ReadPeriod(mixer);  // settle the first block
    test::SineStage reference{1000.0, 0.25, kRate};
    std::vector<double> expected(kFrames * 2);
    reference.ReadDouble(expected.data(), kFrames, 2);  // block 1, skipped
    reference.ReadDouble(expected.data(), kFrames, 2);
    const Period period = ReadPeriod(mixer);
    // Flat bands and unity gains leave the tone exactly as it was; only the clipper shapes it.
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(period.main[i], GainStage::SoftClip(expected[i])) << "sample " << i;
    EXPECT_LT(Rms(period.monitor), 1e-100) << "the Monitor is silent until a cue press";
}

TEST_F(MixerFixture, FaderAndKnobsSetTheLevelTheyPromise) {
    ReadPeriod(mixer);
    const double unity = Rms(ReadPeriod(mixer).main);

    Value(1, 80);  // -10 dB
    ReadPeriod(mixer);
    const double down = Rms(ReadPeriod(mixer).main);
    // The clipper is not linear, so compare through its curve: fader -10 dB at the input.
    EXPECT_NEAR(20 * std::log10(down / unity), 20 * std::log10(
        std::fabs(GainStage::SoftClip(0.25 * std::pow(10.0, -0.5))) / std::fabs(GainStage::SoftClip(0.25))), 0.3);

    Value(1, 0);
    ReadPeriod(mixer);
    EXPECT_LT(Rms(ReadPeriod(mixer).main), 1e-4) << "fader 0 is -90 dB";

    Value(1, 100);
    Value(11, 0);  // mid band (1 kHz peaking) cut by 12 dB
    ReadPeriod(mixer);
    ReadPeriod(mixer);
    const double cut = Rms(ReadPeriod(mixer).main);
    EXPECT_LT(cut, unity * 0.5);
}

TEST_F(MixerFixture, CueSwitchFeedsOnlyTheMonitorAndStripOffOnlyTheMain) {
    Value(1, 100);
    Press(1);  // cue on for strip 1
    ReadPeriod(mixer);
    Period period = ReadPeriod(mixer);
    EXPECT_GT(Rms(period.monitor), 0.1);
    EXPECT_GT(Rms(period.main), 0.1);

    Press(5);  // strip 1 off: fades out of Main over one block, cue path untouched
    ReadPeriod(mixer);
    period = ReadPeriod(mixer);
    EXPECT_LT(Rms(period.main), 1e-100);
    EXPECT_GT(Rms(period.monitor), 0.1);

    Release(5);
    Release(1);
    ReadPeriod(mixer);
    ReadPeriod(mixer);
    period = ReadPeriod(mixer);
    EXPECT_GT(Rms(period.main), 0.1);
    EXPECT_LT(Rms(period.monitor), 1e-100);
}

TEST(MixerLaws, FaderAndKnobGains) {
    struct Case {
        int value, fader, knob;
    };
    const Case cases[] = {{100, 0, 67}, {127, 135, 118}, {1, -495, -118}, {0, -900, -120}, {64, -180, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(FaderGain(c.value), c.fader) << c.value;
        EXPECT_EQ(KnobGain(c.value), c.knob) << c.value;
    }
}

struct Meter : Listener {
    std::vector<Word> codes, values;
    void OnNotify(int, Word code, Word value, Word) override {
        codes.push_back(code);
        values.push_back(value);
    }
};

TEST(MixerTick, ReportsTheMainLevelWhenItChangesAndAcknowledges) {
    // A constant level of -20 dB is reported at the floor, -9.2 dB; +5 dB at the ceiling, +3.5 dB.
    struct Case {
        double amplitude;
        std::int16_t reported;
    };
    for (const Case c : {Case{0.1, -92}, Case{1.7783, 35}}) {
        test::ConstantStage level(c.amplitude);
        Mixer mixer(3);
        mixer.GetMasterOutput().SetClip(0);  // measure the meter, not the clipper
        mixer.SetChannelInput(1, &level);
        mixer.GetMasterOutput().Configure(kFrames, 2, kRate);
        mixer.GetMonitorOutput().Configure(kFrames, 2, kRate);
        for (int i = 0; i < 8; ++i) ReadPeriod(mixer);
        Meter meter;
        mixer.AddListener(&meter);
        mixer.Post(0, 0, 0);
        mixer.Post(0, 0, 0);
        ASSERT_EQ(meter.codes.size(), 3u) << "the second tick has nothing new to report";
        EXPECT_EQ(meter.codes[0], 999);
        EXPECT_EQ(static_cast<std::int16_t>(meter.values[0] >> 16), c.reported);
        EXPECT_EQ(static_cast<std::int16_t>(meter.values[0] & 0xFFFF), c.reported);
        EXPECT_EQ(meter.codes[1], 2);
        EXPECT_EQ(meter.codes[2], 2);
    }
}

}  // namespace
}  // namespace tavu
