/*
 * Tests the driver base through ManualDriver, whose clock ticks the test runs by hand, and
 * NoSoundDriver, which ticks on its own thread. The tests cover which output groups a six-channel
 * device accepts and when the sink gets the channel-range error. They also check that a start
 * configures each stage, that a tick pulls stages in rising channel order, and that Stop closes
 * the device and frees buffers. Further cases cover repeated Close, input claiming and overrun
 * counting.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "DeviceTestSupport.h"
#include "devices/DeviceErrors.h"
#include "devices/NoSoundDriver.h"
#include "support/WaitUntil.h"

namespace tavu {
namespace {

using test::ManualDriver;
using test::RecordingSink;
using test::RecordingStage;
using test::WaitUntil;


// Each case runs on a fresh six-channel driver. `result` is AssignOutput's return: 1 when
// accepted, 0 when refused.
struct AssignCase {
    const char* what;
    std::vector<std::pair<int, int>> before;  // groups assigned first (first channel, count)
    int first, count;
    int result;
    bool reports104;
};

TEST(AudioDriver, AssignOutputKeepsGroupsInsideTheDeviceAndApart) {
    // A pair must start on an odd channel, so 2,2 is refused without an error. Overlapping groups
    // are also refused silently. A pair at 5 uses channels 5-6 and fits, but a pair at 6 would
    // need channel 7, so it reports the range error.
    const AssignCase cases[] = {
        {"pair on an odd channel", {}, 1, 2, 1, false},
        {"pair on an even channel", {}, 2, 2, 0, false},
        {"mono inside an assigned pair", {{1, 2}}, 2, 1, 0, false},
        {"pair over an assigned mono", {{2, 1}}, 1, 2, 0, false},
        {"same mono twice", {{3, 1}}, 3, 1, 0, false},
        {"pair next to a pair", {{1, 2}}, 3, 2, 1, false},
        {"two neighbouring monos", {{3, 1}}, 4, 1, 1, false},
        {"last pair", {}, 5, 2, 1, false},
        {"pair past the last channel", {}, 6, 2, 0, true},
        {"channel 0", {}, 0, 1, 0, true},
        {"channel past the device", {}, 7, 1, 0, true},
    };
    for (const auto& c : cases) {
        RecordingSink sink;
        ManualDriver driver(&sink, 6);
        RecordingStage stage;
        // These setup assignments must succeed, otherwise the case would not test what its
        // description says.
        for (auto [first, count] : c.before) ASSERT_EQ(driver.AssignOutput(first, count, &stage), 1) << c.what;
        EXPECT_EQ(driver.AssignOutput(c.first, c.count, &stage), c.result) << c.what;
        // Only refusals past the device's channels reach the sink; overlaps report nothing.
        EXPECT_EQ(sink.Codes(), c.reports104 ? std::vector<int>{kErrorChannelRange} : std::vector<int>{}) << c.what;
    }
}

TEST(AudioDriver, RemovedGroupFreesItsChannels) {
    ManualDriver driver(nullptr, 2);
    RecordingStage stage;
    ASSERT_EQ(driver.AssignOutput(1, 2, &stage), 1);
    EXPECT_EQ(driver.OutputChannelsInUse(), 2);
    // A group is removed by its first channel.
    driver.RemoveOutput(1);
    EXPECT_EQ(driver.OutputChannelsInUse(), 0);
    // Channel 2 lay inside the removed pair, so this succeeds only because removal freed it.
    EXPECT_EQ(driver.AssignOutput(2, 1, &stage), 1);
}

TEST(AudioDriver, OpenConfiguresStagesAndTheRenderStepPullsThemInChannelOrder) {
    // Each pull writes its stage's tag into the next slot given by `count`.
    std::array<std::atomic<int>, 64> order{};
    std::atomic<int> count{0};
    RecordingStage five(5, &order, &count), one(1, &order, &count), three(3, &order, &count);
    ManualDriver driver(nullptr, 6);
    // Assigning out of channel order shows that the pull order comes from sorting by first
    // channel, not from assignment order.
    ASSERT_EQ(driver.AssignOutput(5, 2, &five), 1);
    ASSERT_EQ(driver.AssignOutput(1, 2, &one), 1);
    ASSERT_EQ(driver.AssignOutput(3, 1, &three), 1);

    // Each stage is configured with its own group's channel count, which is 1 for the mono on
    // channel 3.
    ASSERT_EQ(driver.StartSelf(448, 48000), 1);
    EXPECT_EQ(one.configuredFrames, 448u);
    EXPECT_EQ(three.configuredChannels, 1u);
    EXPECT_EQ(five.configuredRate, 48000u);

    driver.Tick();  // on a thread marked as the audio thread: any allocation would abort the test
    ASSERT_EQ(count.load(), 3);
    EXPECT_EQ(order[0].load(), 1);
    EXPECT_EQ(order[1].load(), 3);
    EXPECT_EQ(order[2].load(), 5);
    EXPECT_EQ(driver.GetRenderedBlocks(), 1u);
    EXPECT_EQ(driver.GetBufferIndex(), 1);
    // 0.25 is what RecordingStage writes, so the group buffer holds the stage's output.
    EXPECT_EQ(driver.OutputGroup(1).buffer[0], 0.25);
    driver.Stop();
    EXPECT_EQ(driver.OutputGroup(1).buffer, nullptr) << "Stopped closes the driver and frees its buffers";
    EXPECT_EQ(driver.GetBlockFrames(), 0u);
}

TEST(AudioDriver, CloseIsSafeToRepeatAndAfterAFailedOpen) {
    RecordingStage stage;
    ManualDriver driver(nullptr, 2);
    ASSERT_EQ(driver.AssignOutput(1, 2, &stage), 1);
    ASSERT_EQ(driver.StartSelf(64, 44100), 1);
    driver.Stop();  // closes once
    driver.Close();
    driver.Close();
    // Stop has already closed, so the two Close calls after it do not close again.
    EXPECT_EQ(driver.deviceOpens, 1);
    EXPECT_EQ(driver.deviceCloses, 1);

    driver.failOpen = true;
    EXPECT_EQ(driver.StartSelf(64, 44100), 0);
    driver.Stop();  // the caller's clean-up after a failed start closes again
    driver.Close();
    // The count is still the 1 from the first run.
    EXPECT_EQ(driver.deviceCloses, 1) << "a device that never opened is not closed";
    EXPECT_EQ(driver.OutputGroup(1).buffer, nullptr);
    EXPECT_FALSE(driver.IsStarted());
}

TEST(AudioDriver, InputGroupsAreClaimedInRisingOrder) {
    ManualDriver driver(nullptr, 2, 4);
    // With four inputs, channels 1-2 go to the pair, 2 is then taken, 3 is free and 5 lies past
    // the device.
    EXPECT_EQ(driver.AssignInput(2, 2), nullptr) << "a pair may not start at a multiple of its size";
    ASSERT_NE(driver.AssignInput(1, 2), nullptr);
    EXPECT_EQ(driver.AssignInput(2, 1), nullptr) << "taken";
    EXPECT_NE(driver.AssignInput(3, 1), nullptr);
    EXPECT_EQ(driver.AssignInput(5, 1), nullptr);
}

TEST(NoSoundDriver, ClockPullsTheAttachedStageUntilStopped) {
    RecordingSink sink;
    NoSoundDriver driver(&sink);
    RecordingStage stage;
    ASSERT_EQ(driver.AssignOutput(1, 2, &stage), 1);
    ASSERT_EQ(driver.StartSelf(64, 48000), 1);
    EXPECT_EQ(stage.configuredFrames, 64u);
    EXPECT_EQ(stage.configuredChannels, 2u);
    // Ticks run on the clock thread, so the test polls until at least five pulls have happened.
    ASSERT_TRUE(WaitUntil([&] { return stage.reads.load() >= 5; }));
    EXPECT_TRUE(stage.pulledOnAudioThread.load()) << "the clock thread marks itself around each tick";

    driver.Stop();
    const int readsAtStop = stage.reads.load();
    // A 64-frame block at 48000 Hz lasts about 1.3 ms, so 20 ms spans about fifteen periods in
    // which no pull may occur.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(stage.reads.load(), readsAtStop) << "no tick runs after Stop";
    EXPECT_GE(driver.GetRenderedBlocks(), 5u);
    EXPECT_TRUE(sink.Codes().empty());
}

// A stage that takes longer than a block period once.
class SlowStage : public RecordingStage {
public:
    int ReadDouble(double* buffer, std::uint32_t frames, std::uint32_t channels) override {
        // Only the first pull sleeps; its 10 ms lasts about seven block periods.
        if (reads.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return RecordingStage::ReadDouble(buffer, frames, channels);
    }
};

TEST(NoSoundDriver, ABlockLongerThanItsPeriodCountsAsOverrun) {
    NoSoundDriver driver(nullptr);
    SlowStage stage;
    ASSERT_EQ(driver.AssignOutput(1, 2, &stage), 1);
    ASSERT_EQ(driver.StartSelf(64, 48000), 1);  // a period of 1.3 ms
    ASSERT_TRUE(WaitUntil([&] { return stage.reads.load() >= 2; }));
    driver.Stop();
    // After Stop the overrun flag is still set; ClearOverrun resets the flag.
    EXPECT_EQ(driver.GetOverrun(), 1);
    EXPECT_GE(driver.GetOverrunCount(), 1u);
    driver.ClearOverrun();
    EXPECT_EQ(driver.GetOverrun(), 0);
}

}  // namespace
}  // namespace tavu
