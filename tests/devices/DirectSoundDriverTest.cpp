/*
 * Runs the playback driver in its normal and multichannel modes against ALSA configurations
 * written for each test. The tests check which cards each family lists and in what order, device
 * selection and channel-range errors, and buffer sizes. They also check where each group's tone
 * lands on the device channels, reading them back from a file PCM, and check that a device
 * refusing writes is reported lost once. The remaining tests cover the ring's drift offset and
 * device-paced playback on a PulseAudio server.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DeviceTestSupport.h"
#include "MmeTestSupport.h"
#include "core/RealtimeGuard.h"
#include "devices/DeviceEnumerator.h"
#include "devices/DeviceErrors.h"
#include "devices/DeviceSpec.h"
#include "devices/DirectSoundDriver.h"

namespace tavu {
namespace {

using test::CountingSink;
using test::ToneStage;
using Mode = DirectSoundDriver::Mode;

// Builds an ALSA device string for the file plugin writing raw samples to path; SelectDevice takes
// it in place of a card id.
std::string FilePcm(const std::string& path) { return "file:FILE=" + path + ",FORMAT=raw"; }

// Calls Process once per tick inside a single ScopedAudioThread, with the driver passed as its own
// first argument.
void RunTicks(DirectSoundDriver& driver, int ticks) {
    ScopedAudioThread audioThread;
    for (int i = 0; i < ticks; ++i) driver.Process(driver, {});
}

// A configuration with a stand-in for the unit's card (a six-channel card whose sound lands in a
// file), a card whose name says it is emulated, and a plug-in PCM that is no card (no control).
std::string CardsConfig(const std::string& unitFile) {
    // The unit is a plug over a six-channel file PCM, so the multichannel family can list it. Its
    // description has two lines, and only the first shows in the listing. The emulated card is a
    // null PCM with a control, and the plugin PCM has no ctl entry, so it is not listed at all.
    return "pcm.tavu_unit { type plug slave { pcm { type file slave.pcm null file \"" + unitFile +
           "\" format raw } channels 6 } hint { show on description \"TAVU USB Controller\nUSB Audio\" } }\n"
           "ctl.tavu_unit { type hw card 0 }\n"
           "pcm.tavu_emul { type null hint { show on description \"Old emulated card\" } }\n"
           "ctl.tavu_emul { type hw card 0 }\n"
           "pcm.tavu_plugin { type null hint { show on description \"Some converter\" } }\n";
}

using Listing = std::vector<std::pair<std::string, std::string>>;

// Accepts every entry, returning 1, and keeps each spec and name in listing order.
Listing List(int mask) {
    Listing entries;
    EnumerateDevices(
        [&](const std::string& spec, const std::string& name) {
            entries.emplace_back(spec, name);
            return 1;
        },
        mask);
    return entries;
}

TEST(DirectSoundFamilies, ListOneDeviceAPerCardWithTheDefaultDeviceOnlyInNormal) {
    test::TempDir folder;
    test::AlsaTestConfig config(folder, CardsConfig(folder.File("unit.raw")));
    // The default device (empty id) and the emulated card appear only under Normal. Only the
    // six-channel unit appears under MultiChannel, under device type 4, and the control-less
    // plugin appears under neither.
    const Listing listed = List(kDeviceDirectSoundNormal | kDeviceDirectSoundMultiChannel);
    const Listing expected = {
        {"[dev]:0;[id]:No Sound;", "No Sound"},
        {"[dev]:2;[id]:;", "DX Default Device [Normal]"},
        {"[dev]:2;[id]:tavu_unit;", "DX TAVU USB Controller [Normal]"},
        {"[dev]:2;[id]:tavu_emul;", "DX Old emulated card [Normal]"},
        {"[dev]:4;[id]:tavu_unit;", "DX TAVU USB Controller [MultiChannel]"},
    };
    EXPECT_EQ(listed, expected);

    // The whole list keeps the families' order: No Sound, Normal, 3D Mode, MultiChannel, Record,
    // then MME. (ASIO, after No Sound, lists the JACK servers that other tests may have running.)
    const Listing all = List(0);
    // Collapses each run of entries of one family into a single value and skips ASIO. Each family
    // must therefore form one unbroken run, in the expected order.
    std::vector<int> families;
    for (const auto& entry : all) {
        const int type = static_cast<int>(ParseDeviceSpec(entry.first).type);
        if (type == kDeviceAsio) continue;
        if (families.empty() || families.back() != type) families.push_back(type);
    }
    EXPECT_EQ(families, (std::vector<int>{kDeviceNoSound, kDeviceDirectSoundNormal, kDeviceDirectSound3D,
                                          kDeviceDirectSoundMultiChannel, kDeviceDirectSoundRecord, kDeviceMme}));
}

TEST(DirectSoundDriver, SelectsACardThatIsThereAndKeepsGroupsInsideItsChannels) {
    test::TempDir folder;
    test::AlsaTestConfig config(folder, CardsConfig(folder.File("unit.raw")));
    CountingSink sink;
    DirectSoundDriver normal(&sink, Mode::kNormal);
    DirectSoundDriver multi(&sink, Mode::kMultiChannel);
    // A missing card returns 0 and leaves the driver unselected.
    EXPECT_EQ(normal.SelectDevice("tavu_no_such_card", nullptr), 0);
    EXPECT_FALSE(normal.IsSelected());
    ASSERT_EQ(multi.SelectDevice("tavu_unit", nullptr), 1);
    EXPECT_EQ(multi.GetCardId(), "tavu_unit");

    test::RecordingStage stage;
    // Normal's 3-4 and multichannel's 7 fall outside the channels, but 5-6 fits the six-channel
    // unit. The two refusals add kErrorChannelRange after the earlier kErrorDeviceOpen.
    EXPECT_EQ(normal.AssignOutput(3, 2, &stage), 0);
    EXPECT_EQ(multi.AssignOutput(7, 1, &stage), 0);
    EXPECT_EQ(multi.AssignOutput(5, 2, &stage), 1);
    EXPECT_EQ(sink.Codes(), (std::vector<int>{kErrorDeviceOpen, kErrorChannelRange, kErrorChannelRange}));

    const BufferSizes sizes = multi.GetBufferSizes();
    EXPECT_EQ(sizes.minimum, 128u);
    EXPECT_EQ(sizes.maximum, 8192u);
    EXPECT_EQ(sizes.preferred, 2048u);
    EXPECT_EQ(sizes.granularity, 64u);
}

// One output group: first is the 1-based first channel, count is how many channels it spans, and
// hz is the frequency of its tone.
struct Group {
    int first, count;
    double hz;
};

// deviceChannels is the channel count the driver must open the device with for these groups.
struct ChannelCase {
    const char* name;
    Mode mode;
    std::vector<Group> groups;
    std::uint32_t deviceChannels;
};

class DirectSoundChannelTest : public ::testing::TestWithParam<ChannelCase> {};

// Every group's samples land on its own channels of the ring; channels no group feeds stay silent.
TEST_P(DirectSoundChannelTest, PlacesEachGroupOnItsChannels) {
    const ChannelCase& c = GetParam();
    test::TempDir folder;
    const std::string path = folder.File("played.raw");
    CountingSink sink;
    DirectSoundDriver driver(&sink, c.mode);
    ASSERT_EQ(driver.SelectDevice(FilePcm(path).c_str(), nullptr), 1);
    std::vector<std::unique_ptr<ToneStage>> tones;
    for (const Group& g : c.groups) {
        tones.push_back(std::make_unique<ToneStage>(g.hz));
        ASSERT_EQ(driver.AssignOutput(g.first, g.count, tones.back().get()), 1) << g.first;
    }
    constexpr std::uint32_t kFrames = 448;
    ASSERT_EQ(driver.StartSelf(kFrames, 44100), 1);
    // The mode and groups decide the layout: 2 channels by default, 4 once channels 3-4 are used,
    // and 6 once 5-6 are used.
    EXPECT_EQ(driver.GetDeviceChannels(), c.deviceChannels);
    RunTicks(driver, 6);
    driver.Stop();

    const std::vector<std::int16_t> samples = test::ReadSamples(path);
    const std::size_t channels = c.deviceChannels;
    ASSERT_EQ(samples.size() % channels, 0u);
    const std::size_t frames = samples.size() / channels;
    // The ring starts with kRingBlocks blocks of silence, so frame n of the file holds tone sample
    // n - kPrefill.
    constexpr std::size_t kPrefill = DirectSoundDriver::kRingBlocks * kFrames;  // the ring's first silence
    // Six ticks must leave at least four whole 448-frame blocks after the silence.
    ASSERT_GE(frames, kPrefill + 4 * kFrames);
    for (std::size_t ch = 0; ch < channels; ++ch) {
        // A channel belongs to the group whose first ≤ channel < first + count, counting channels
        // from 1. In MainAndMonitor, for example, zero-based channels 2 and 3 belong to the 1000
        // Hz group.
        int owner = -1;
        for (std::size_t g = 0; g < c.groups.size(); ++g)
            if (static_cast<int>(ch) + 1 >= c.groups[g].first && static_cast<int>(ch) + 1 < c.groups[g].first + c.groups[g].count)
                owner = static_cast<int>(g);
        int largest = 0;
        // Compares from 32 frames past the silence, against the tone scaled by 32767 and rounded.
        // Channels no group owns must hold kSilence16 exactly, while owned channels may differ by
        // up to 8.
        for (std::size_t n = kPrefill + 32; n < frames; ++n) {
            const int actual = samples[n * channels + ch];
            const int expected = owner < 0 ? kSilence16
                                           : static_cast<int>(std::lround(tones[static_cast<std::size_t>(owner)]->Sample(0, n - kPrefill) * 32767.0));
            largest = std::max(largest, std::abs(actual - expected));
        }
        EXPECT_LE(largest, owner < 0 ? 0 : 8) << "channel " << ch + 1;
    }
    EXPECT_TRUE(sink.Codes().empty());
}

// The cases vary mode, group count and channel positions. With nothing assigned, the multichannel
// driver still opens two channels.
INSTANTIATE_TEST_SUITE_P(
    Routes, DirectSoundChannelTest,
    ::testing::Values(ChannelCase{"NormalStereo", Mode::kNormal, {{1, 2, 440.0}}, 2},
                      ChannelCase{"NormalTwoMono", Mode::kNormal, {{1, 1, 440.0}, {2, 1, 1000.0}}, 2},
                      ChannelCase{"MainAndMonitor", Mode::kMultiChannel, {{1, 2, 440.0}, {3, 2, 1000.0}}, 4},
                      ChannelCase{"MonoOnThree", Mode::kMultiChannel, {{3, 1, 440.0}}, 4},
                      // Centre and LFE alone still need the six-channel layout to reach them.
                      ChannelCase{"CentreAndLfeOnly", Mode::kMultiChannel, {{5, 2, 440.0}}, 6},
                      ChannelCase{"NothingAssigned", Mode::kMultiChannel, {}, 2}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(DirectSoundDriver, ADeviceThatStopsTakingSamplesIsReportedLostOnce) {
    CountingSink sink;
    DirectSoundDriver driver(&sink, Mode::kNormal);
    test::RecordingStage stage;
    // /dev/full rejects every write, so the file PCM fails as soon as the driver writes.
    ASSERT_EQ(driver.SelectDevice(FilePcm("/dev/full").c_str(), nullptr), 1);
    ASSERT_EQ(driver.AssignOutput(1, 2, &stage), 1);
    ASSERT_EQ(driver.StartSelf(256, 44100), 1);
    RunTicks(driver, 8);
    EXPECT_TRUE(driver.IsDeviceLost());
    // Once the device is lost, further ticks render no more blocks and add no second
    // kErrorDeviceLost.
    const auto rendered = driver.GetRenderedBlocks();
    RunTicks(driver, 4);
    EXPECT_EQ(sink.Codes(), std::vector<int>{kErrorDeviceLost});
    EXPECT_EQ(driver.GetRenderedBlocks(), rendered);
    driver.Stop();
}

// The offset is master minus slave, moved by the ring size into the range [-448, 447]. For
// example, 2 - 890 = -888 becomes -888 + 896 = 8. A difference of exactly half the ring comes out
// negative, as 0 vs 448 gives -448, while 447 stays positive.
TEST(DirectSoundDriver, DriftOffsetTakesTheNearerWayRoundTheRing) {
    struct Case {
        std::int64_t master, slave, offset;
    };
    // A ring of two 448-frame blocks: 896 frames.
    for (const Case& c : {Case{100, 90, 10}, Case{90, 100, -10}, Case{2, 890, 8}, Case{890, 2, -8}, Case{447, 0, 447},
                          Case{0, 448, -448}})
        EXPECT_EQ(DirectSoundDriver::DriftOffset(c.master, c.slave, 448), c.offset) << c.master << " " << c.slave;
}

// In real time: ALSA's pulse PCM on a headless PulseAudio server with a null sink, named as the
// card's id, paces the driver's own clock.
TEST(DirectSoundDriverPulse, PlaysInDeviceTimeWithoutUnderruns) {
    test::TempDir folder;
    test::PulseServer server(folder);
    const std::string reason = server.Start();
    // Start returns an empty string on success, or otherwise the reason the test is skipped.
    if (!reason.empty()) GTEST_SKIP() << reason;
    CountingSink sink;
    DirectSoundDriver driver(&sink, Mode::kMultiChannel);
    ToneStage main(440.0), monitor(1000.0);
    test::SingleDriverClient client(driver);
    ASSERT_EQ(driver.SelectDevice("pulse", nullptr), 1);
    ASSERT_EQ(driver.AssignOutput(1, 2, &main), 1);
    ASSERT_EQ(driver.AssignOutput(3, 2, &monitor), 1);
    constexpr std::uint32_t kFrames = 2048, kRate = 44100;
    constexpr double kSeconds = 2.0;
    // Start runs the driver with a client instead of the test's own ticks, so the device's clock
    // sets the pace and the test only waits.
    ASSERT_EQ(driver.Start(kFrames, kRate, &client), 1);
    EXPECT_EQ(driver.GetDeviceChannels(), 4u);
    // Waits for more than four blocks, so that start-up is not counted in the measured span.
    ASSERT_TRUE(test::WaitFor([&] { return driver.GetRenderedBlocks() > 4; }));
    const auto before = driver.GetRenderedBlocks();
    std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
    const auto after = driver.GetRenderedBlocks();
    driver.Stop();

    // Blocks times 2048 frames over 44100 Hz gives the seconds played. About 43 blocks fill the
    // 2-second sleep, and the result must land between 1 and 3 seconds.
    const double played = static_cast<double>(after - before) * kFrames / kRate;
    EXPECT_GT(played, 0.5 * kSeconds);
    EXPECT_LT(played, 1.5 * kSeconds) << "the device paces the clock";
    EXPECT_EQ(driver.GetUnderrunCount(), 0u);
    EXPECT_TRUE(sink.Codes().empty());
}

}  // namespace
}  // namespace tavu
