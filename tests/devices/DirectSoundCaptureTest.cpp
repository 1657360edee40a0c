/*
 * Writes a file of known stereo frames, exposes it to ALSA as a capture card through a per-test
 * configuration, and drives the capture driver over it. Each test selects the card, assigns input
 * groups, starts the driver, runs it a few ticks on an audio thread, stops it, and then checks
 * what reached each group's processor and which error codes the sink received. Further checks
 * cover starting with no group assigned, refused devices and channel ranges, the chunk-size table
 * and the record listing.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "DeviceTestSupport.h"
#include "MmeTestSupport.h"
#include "core/RealtimeGuard.h"
#include "devices/DeviceEnumerator.h"
#include "devices/DeviceErrors.h"
#include "devices/DirectSoundCaptureDriver.h"

namespace tavu {
namespace {

using test::CountingSink;

// Keeps every sample it is handed, in storage reserved up front.
class CaptureStage : public ChannelProcessor {
public:
    // ReadDouble stops appending once capacity is reached, so push_back never reallocates while
    // the driver is running; the store holds at most 65536 values and drops the rest.
    CaptureStage() { samples.reserve(1 << 16); }
    void Configure(std::uint32_t frames, std::uint32_t channels, std::uint32_t) override {
        configuredFrames = frames;
        configuredChannels = channels;
    }
    // Copies frames * channels interleaved values. std::size_t{frames} widens the count before the
    // multiply, so the product cannot overflow 32 bits.
    int ReadDouble(double* buffer, std::uint32_t frames, std::uint32_t channels) override {
        for (std::size_t i = 0; i < std::size_t{frames} * channels && samples.size() < samples.capacity(); ++i)
            samples.push_back(buffer[i]);
        return 0;
    }
    std::vector<double> samples;
    std::uint32_t configuredFrames = 0, configuredChannels = 0;
};

// A card that captures the stereo frames of a file: left n * 3, right -n * 5 for frame n.
struct CaptureCard {
    // Writes 8000 frames of two int16 values each. The casts wrap values outside int16: frame
    // 7000's right side, -35000, is stored as 30536. The checks at the end of the first test apply
    // the same casts, so they expect the wrapped values too.
    explicit CaptureCard(const test::TempDir& folder) : input(folder.File("input.raw")) {
        std::ofstream out(input, std::ios::binary);
        for (std::int16_t n = 0; n < 8000; ++n) {
            const std::int16_t frame[2] = {static_cast<std::int16_t>(n * 3), static_cast<std::int16_t>(-n * 5)};
            out.write(reinterpret_cast<const char*>(frame), sizeof frame);
        }
    }
    // The file PCM reads the raw input file and sends its playback side to /dev/null. The hint's
    // description becomes the "Tavu Mic" name in the record listing, and the ctl entry gives the
    // device a control, as a card has.
    std::string Config() const {
        return "pcm.tavu_mic { type file slave.pcm null file \"/dev/null\" infile \"" + input +
               "\" format raw hint { show on description \"Tavu Mic\" } }\nctl.tavu_mic { type hw card 0 }\n";
    }
    std::string input;
};

// Calls Process once per tick, with the driver as its own first argument, inside a
// ScopedAudioThread that lasts for the whole run.
void RunTicks(DirectSoundCaptureDriver& driver, int ticks) {
    ScopedAudioThread audioThread;
    for (int i = 0; i < ticks; ++i) driver.Process(driver, {});
}

TEST(DirectSoundCapture, PairAndSingleGroupsReceiveTheirSidesOfWhatTheCardCaptured) {
    test::TempDir folder;
    CaptureCard card(folder);
    test::AlsaTestConfig config(folder, card.Config());
    constexpr std::uint32_t kFrames = 256;
    // Each pass builds a fresh sink and driver, so the stereo-pair run and the two-mono run share
    // nothing but the card.
    for (const bool pair : {true, false}) {
        SCOPED_TRACE(pair ? "pair on 1-2" : "single groups on 1 and 2");
        CountingSink sink;
        DirectSoundCaptureDriver driver(&sink);
        ASSERT_EQ(driver.SelectDevice("tavu_mic", nullptr), 1);
        CaptureStage both, left, right;
        if (pair) {
            AudioDriver::ChannelGroup* group = driver.AssignInput(1, 2);
            ASSERT_NE(group, nullptr);
            group->processor = &both;
        } else {
            AudioDriver::ChannelGroup* first = driver.AssignInput(1, 1);
            ASSERT_NE(first, nullptr);
            first->processor = &left;
            AudioDriver::ChannelGroup* second = driver.AssignInput(2, 1);
            ASSERT_NE(second, nullptr);
            second->processor = &right;
        }
        // Starting reports capture because at least one input group exists; the next test shows
        // that with no group the driver opens but does not capture.
        ASSERT_EQ(driver.StartSelf(kFrames, 44100), 1);
        ASSERT_TRUE(driver.IsCapturing());
        RunTicks(driver, 12);
        driver.Stop();
        EXPECT_TRUE(sink.Codes().empty());

        // A pair interleaves left and right, so its frame count is half its sample count; with
        // single groups the left group's count is used.
        auto frameCount = [&] { return pair ? both.samples.size() / 2 : left.samples.size(); };
        // Twelve ticks must bring at least 4 × 256 = 1024 frames, and only whole 256-frame blocks
        // may arrive.
        ASSERT_GE(frameCount(), 4 * kFrames) << "whole blocks reach the groups";
        EXPECT_EQ(frameCount() % kFrames, 0u);
        for (std::size_t n = 0; n < frameCount(); ++n) {
            const double l = pair ? both.samples[2 * n] : left.samples[n];
            const double r = pair ? both.samples[2 * n + 1] : right.samples[n];
            // Samples are int16 / 32768, exactly, because dividing by a power of two loses
            // nothing. Frame 10, for example, expects 30/32768 on the left and -50/32768 on the
            // right.
            ASSERT_EQ(l, static_cast<double>(static_cast<std::int16_t>(n * 3)) / 32768.0) << "frame " << n;
            ASSERT_EQ(r, static_cast<double>(static_cast<std::int16_t>(-static_cast<int>(n) * 5)) / 32768.0) << "frame " << n;
        }
    }
}

TEST(DirectSoundCapture, WithNoInputAssignedItOpensAndCapturesNothing) {
    test::TempDir folder;
    CaptureCard card(folder);
    test::AlsaTestConfig config(folder, card.Config());
    CountingSink sink;
    DirectSoundCaptureDriver driver(&sink);
    ASSERT_EQ(driver.SelectDevice("tavu_mic", nullptr), 1);
    ASSERT_EQ(driver.StartSelf(512, 44100), 1);
    // With no input group, StartSelf still succeeds but nothing is captured and no error is
    // raised.
    EXPECT_FALSE(driver.IsCapturing());
    RunTicks(driver, 3);
    EXPECT_EQ(driver.GetCapturedFrames(), 0u);
    driver.Stop();
    EXPECT_TRUE(sink.Codes().empty());
}

TEST(DirectSoundCapture, ChannelRulesSizesAndListing) {
    test::TempDir folder;
    CaptureCard card(folder);
    test::AlsaTestConfig config(folder, card.Config());
    CountingSink sink;
    DirectSoundCaptureDriver driver(&sink);
    // Each refused call adds one code to the sink, in call order: a missing card gives
    // kErrorDeviceOpen, channel 3 and the 2-3 span give kErrorChannelRange.
    EXPECT_EQ(driver.SelectDevice("tavu_no_such_card", nullptr), 0);
    EXPECT_EQ(driver.AssignInput(3, 1), nullptr);
    EXPECT_EQ(driver.AssignInput(2, 2), nullptr);
    EXPECT_EQ(sink.Codes(), (std::vector<int>{kErrorDeviceOpen, kErrorChannelRange, kErrorChannelRange}));
    const BufferSizes sizes = driver.GetBufferSizes();
    // The sum is zero when all four sizes are zero, as the driver reports here with no device
    // selected.
    EXPECT_EQ(sizes.minimum + sizes.maximum + sizes.preferred + sizes.granularity, 0u);
    struct Chunk {
        std::uint32_t frames, blocks;
    };
    // Blocks per chunk shrink as blocks grow: 8 up to 256 frames, 4 from 257 to 512, 2 at 1024 and
    // 1500, and 1 from 2048 on.
    for (const Chunk& c : {Chunk{128, 8}, Chunk{256, 8}, Chunk{257, 4}, Chunk{512, 4}, Chunk{1024, 2}, Chunk{1500, 2},
                           Chunk{2048, 1}, Chunk{8192, 1}})
        EXPECT_EQ(DirectSoundCaptureDriver::ChunkBlocks(c.frames), c.blocks) << c.frames;

    std::vector<std::string> names;
    EnumerateDevices([&](const std::string&, const std::string& name) { names.push_back(name); return 1; },
                     kDeviceDirectSoundRecord);
    // The record family lists No Sound first, then the default device, then each card under its
    // hint's description.
    EXPECT_EQ(names, (std::vector<std::string>{"No Sound", "DX Default Device [Record]", "DX Tavu Mic [Record]"}));
}

}  // namespace
}  // namespace tavu
