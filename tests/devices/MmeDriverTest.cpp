/*
 * Checks MmeDriver against ALSA PCMs the test sets up itself: a file PCM shows exactly which
 * 16-bit stereo samples reached the device, private ALSA configurations fix the device list, and a
 * headless PulseAudio server gives real-time pacing, underruns, loss and a hung server. Each test
 * follows the same order: SelectDevice, AssignOutput, then StartSelf with ticks run by hand or
 * Start with the driver's own clock, then Stop before the output is read back. The PulseAudio
 * tests skip when the server cannot be started.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "DeviceTestSupport.h"
#include "MmeTestSupport.h"
#include "core/RealtimeGuard.h"
#include "devices/DeviceEnumerator.h"
#include "devices/DeviceErrors.h"
#include "devices/MmeDeviceTable.h"
#include "devices/MmeDriver.h"

namespace tavu {
namespace {

using test::CountingSink;
using test::ToneStage;

// ALSA's file plugin writes raw interleaved samples straight to `path`, so the file holds exactly
// what the driver wrote to the device.
std::string FilePcm(const std::string& path) { return "file:FILE=" + path + ",FORMAT=raw"; }

// Runs `ticks` ticks by hand on a driver started with StartSelf. The file PCM never waits, so
// every tick fills the whole four-block ring.
void RunTicks(MmeDriver& driver, int ticks) {
    ScopedAudioThread audioThread;
    // Each call is one tick; the file test below expects 5 ticks to give 5 * kBlocks rendered
    // blocks.
    for (int i = 0; i < ticks; ++i) driver.Process(driver, {});
}

// Signed differences in 16-bit steps: the worst absolute one, their mean (a bias) and their root
// mean square.
struct Deviation {
    int largest = 0;
    double mean = 0.0;
    double rms = 0.0;
};

// How far the 16-bit samples of one side lie from the rounded source, past the dither gate's
// opening ramp.
Deviation Compare(const std::vector<std::int16_t>& samples, int side, const std::function<double(std::uint64_t)>& source) {
    constexpr std::uint64_t kRamp = 32;
    Deviation d;
    double sum = 0.0, squares = 0.0;
    std::uint64_t count = 0;
    // Samples are interleaved left, right, so side s of frame f sits at 2f + s; the bound keeps
    // both sides of the frame inside the file. With 17920 samples, frames 32 to 8959 are compared.
    for (std::uint64_t frame = kRamp; 2 * frame + 1 < samples.size(); ++frame) {
        // A half-scale tone peaks near 0.5 * 32767 = 16383.5, which rounds to 16384.
        const double expected = std::round(source(frame) * 32767.0);
        const double diff = samples[2 * frame + static_cast<std::uint64_t>(side)] - expected;
        d.largest = std::max(d.largest, static_cast<int>(std::abs(diff)));
        sum += diff;
        squares += diff * diff;
        ++count;
    }
    d.mean = sum / static_cast<double>(count);
    d.rms = std::sqrt(squares / static_cast<double>(count));
    return d;
}

// Rounding, the one-step rectangular noise and the shaped error feedback together stay within a
// few steps of the source; on average they cancel.
void ExpectCloseToSource(const Deviation& d, const char* side) {
    // Limits: at most 8 steps off anywhere, a bias under half a step, and an RMS under 3 steps.
    EXPECT_LE(d.largest, 8) << side;
    EXPECT_LT(std::abs(d.mean), 0.5) << side;
    EXPECT_LT(d.rms, 3.0) << side;
}

struct RoutingCase {
    const char* name;
    bool stereo;      // one stereo group on 1-2; else a mono group on 1 ...
    bool secondMono;  // ... and one on 2
};

// Runs the playback test once for each routing below, so one body covers a stereo group, two mono
// groups and one side without a group.
class MmeDriverFileTest : public ::testing::TestWithParam<RoutingCase> {};

TEST_P(MmeDriverFileTest, PlaysItsGroupsIntoTheDeviceAsSixteenBitStereo) {
    const RoutingCase& c = GetParam();
    test::TempDir folder;
    const std::string path = folder.File("played.raw");
    CountingSink sink;
    MmeDriver driver(&sink);
    // `pair` plays 440 Hz left and 1000 Hz right; a ToneStage given one frequency uses it on both
    // channels, so `left` and `right` are mono sources of 440 Hz and 1000 Hz.
    ToneStage pair(440.0, 1000.0), left(440.0), right(1000.0);
    ASSERT_EQ(driver.SelectDevice(FilePcm(path).c_str(), nullptr), 1);
    if (c.stereo) {
        ASSERT_EQ(driver.AssignOutput(1, 2, &pair), 1);
    } else {
        ASSERT_EQ(driver.AssignOutput(1, 1, &left), 1);
        if (c.secondMono) {
            ASSERT_EQ(driver.AssignOutput(2, 1, &right), 1);
        }
    }
    // With 448 frames a block, the ring is kBlocks * 448 frames.
    constexpr std::uint32_t kFrames = 448;
    ASSERT_EQ(driver.StartSelf(kFrames, 44100), 1);
    EXPECT_EQ(driver.GetRingFrames(), MmeDriver::kBlocks * kFrames);
    RunTicks(driver, 5);
    EXPECT_EQ(driver.GetRenderedBlocks(), 5u * MmeDriver::kBlocks);
    driver.Stop();

    const std::vector<std::int16_t> samples = test::ReadSamples(path);
    // Five ticks of kBlocks blocks of 448 frames, two samples per frame.
    ASSERT_EQ(samples.size(), 5u * MmeDriver::kBlocks * kFrames * 2) << "every rendered block reached the device";
    if (c.stereo) {
        ExpectCloseToSource(Compare(samples, 0, [&](std::uint64_t n) { return pair.Sample(0, n); }), "left");
        ExpectCloseToSource(Compare(samples, 1, [&](std::uint64_t n) { return pair.Sample(1, n); }), "right");
    } else {
        ExpectCloseToSource(Compare(samples, 0, [&](std::uint64_t n) { return left.Sample(0, n); }), "left");
        if (c.secondMono) {
            ExpectCloseToSource(Compare(samples, 1, [&](std::uint64_t n) { return right.Sample(0, n); }), "right");
        } else {
            // Only channel 1 has a group here, so every right-hand sample must equal kSilence16.
            for (std::size_t i = 1; i < samples.size(); i += 2)
                ASSERT_EQ(samples[i], kSilence16) << "a side without a group plays silence, frame " << i / 2;
        }
    }
    EXPECT_TRUE(sink.Codes().empty());
    EXPECT_EQ(driver.GetOverrunCount(), 0u);
}

// The name generator uses each case's name, so a run reports e.g.
// Routing/MmeDriverFileTest.PlaysItsGroupsIntoTheDeviceAsSixteenBitStereo/TwoMono.
INSTANTIATE_TEST_SUITE_P(Routing, MmeDriverFileTest,
                         ::testing::Values(RoutingCase{"StereoPair", true, false}, RoutingCase{"TwoMono", false, true},
                                           RoutingCase{"LeftOnly", false, false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(MmeDriver, TimerPeriodIsHalfABlockInWholeMilliseconds) {
    struct Case {
        std::uint32_t frames, rate, period;
    };
    // Half a block, rounded down but at least 1 ms: 2048 frames at 44100 Hz is 46.4 ms, half is
    // 23.2, giving 23; 8092 at 8000 gives 505.75, giving 505; 128 at 192000 gives 0.33, raised to
    // 1.
    for (const Case& c : {Case{2048, 44100, 23}, Case{448, 48000, 4}, Case{8092, 8000, 505}, Case{128, 192000, 1}})
        EXPECT_EQ(MmeDriver::TimerPeriodMs(c.frames, c.rate), c.period) << c.frames << " at " << c.rate;
}

TEST(MmeDriver, SelectsByNumberOrPcmNameAndRefusesWhatIsNotThere) {
    test::TempDir folder;
    CountingSink sink;
    MmeDriver driver(&sink);
    EXPECT_EQ(driver.GetDeviceIndex(), MmeDriver::kNoDevice);
    // "0" is below the first number, "999999" is past the list and the third is no PCM; each is
    // refused, leaves no device selected and reports kErrorDeviceOpen once.
    for (const char* id : {"0", "999999", "tavu_no_such_pcm"}) {
        EXPECT_EQ(driver.SelectDevice(id, nullptr), 0) << id;
        EXPECT_EQ(driver.GetDeviceIndex(), MmeDriver::kNoDevice) << id;
    }
    EXPECT_EQ(sink.Codes(), (std::vector<int>{kErrorDeviceOpen, kErrorDeviceOpen, kErrorDeviceOpen}));

    const std::string pcm = FilePcm(folder.File("out.raw"));
    ASSERT_EQ(driver.SelectDevice(pcm.c_str(), nullptr), 1);
    EXPECT_EQ(driver.GetPcmName(), pcm);
    // A device chosen by PCM name rather than by number takes the default device's index.
    EXPECT_EQ(driver.GetDeviceIndex(), MmeDriver::kDefaultDevice);
    driver.ResetDevice();
    EXPECT_EQ(driver.GetDeviceIndex(), MmeDriver::kNoDevice);
    EXPECT_TRUE(driver.GetPcmName().empty());

    // These bounds match the range the timer period test uses: 128 to 8092 frames, preferred 2048,
    // in steps of 64.
    const BufferSizes sizes = driver.GetBufferSizes();
    EXPECT_EQ(sizes.minimum, 128u);
    EXPECT_EQ(sizes.maximum, 8092u);
    EXPECT_EQ(sizes.preferred, 2048u);
    EXPECT_EQ(sizes.granularity, 64u);
}

TEST(MmeDevices, ListedInAlsaOrderNumberedFromOneAndKeptUntilTheNextListing) {
    test::TempDir folder;
    // Two PCMs the listing shows (the names of a sound server and of the default device, defined
    // afresh here) and one whose hint is hidden.
    const std::string first = "pcm.!pipewire { type null hint { show on description \"Tavu First\nFront output\" } }\n";
    const std::string hidden = "pcm.tavu_hidden { type null hint { show off description \"Tavu Hidden\" } }\n";
    const std::string second = "pcm.!default { type null hint { show on description \"Tavu Second\" } }\n";
    test::AlsaTestConfig config(folder, first + hidden + second);

    using Entry = std::pair<std::string, std::string>;
    // Collects (spec, name) pairs for the MME family only, in the order the enumerator reports
    // them.
    auto listMme = [] {
        std::vector<Entry> entries;
        EnumerateDevices(
            DriverFamilyRegistry::BuiltIn(),
            [&](const std::string& spec, const std::string& name) {
                entries.emplace_back(spec, name);
                return 1;
            },
            kDeviceMme);
        return entries;
    };
    const std::vector<Entry> listed = listMme();
    ASSERT_GE(listed.size(), 3u);
    // Entry 0 is not an ALSA PCM, so numbering starts at 1 with the entry after it.
    EXPECT_EQ(listed[0].second, "No Sound");
    int firstNumber = 0, secondNumber = 0;
    for (std::size_t i = 1; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].first, "[dev]:1;[id]:" + std::to_string(i) + ";") << "numbered from 1 in listing order";
        EXPECT_EQ(listed[i].second.rfind("MME ", 0), 0u) << listed[i].second;
        EXPECT_EQ(listed[i].second.find("Hidden"), std::string::npos);
        // The description's line break is shown as ", " after the first line.
        if (listed[i].second == "MME Tavu First, Front output") firstNumber = static_cast<int>(i);
        if (listed[i].second == "MME Tavu Second") secondNumber = static_cast<int>(i);
    }
    ASSERT_GT(firstNumber, 0);
    ASSERT_GT(secondNumber, firstNumber) << "ALSA's order is kept";
    EXPECT_EQ(listMme(), listed) << "the same devices list the same way every time";

    CountingSink sink;
    MmeDriver driver(&sink);
    ASSERT_EQ(driver.SelectDevice(std::to_string(secondNumber).c_str(), nullptr), 1);
    // Selecting by number resolves to the PCM's name; `pcm.!default` is named "default", and the
    // index is the listed number minus one.
    EXPECT_EQ(driver.GetPcmName(), "default");
    EXPECT_EQ(driver.GetDeviceIndex(), secondNumber - 1);

    {
        // The first PCM goes away (its card was unplugged): until the next listing the numbers
        // still mean what the list showed, so the second keeps its number.
        test::AlsaTestConfig without(folder, second, "asound-without-first.conf");
        ASSERT_EQ(driver.SelectDevice(std::to_string(secondNumber).c_str(), nullptr), 1);
        EXPECT_EQ(driver.GetPcmName(), "default");
        // This is the only failed open in the test, so it gives the single kErrorDeviceOpen
        // checked at the end.
        ASSERT_EQ(driver.SelectDevice(std::to_string(firstNumber).c_str(), nullptr), 0) << "gone, so it fails to open";
        ListMmeDevices();
        EXPECT_EQ(ResolveMmeDevice(secondNumber - 1), "default") << "a new listing numbers afresh";
    }
    // Lists again under the full configuration once the reduced one is out of force.
    ListMmeDevices();
    EXPECT_TRUE(sink.Codes() == std::vector<int>{kErrorDeviceOpen});
}

TEST(MmeDriver, ADeviceThatStopsTakingSamplesIsReportedLostOnce) {
    CountingSink sink;
    MmeDriver driver(&sink);
    test::RecordingStage stage;
    // Writes to /dev/full always fail for lack of space, so the device stops taking samples.
    ASSERT_EQ(driver.SelectDevice(FilePcm("/dev/full").c_str(), nullptr), 1);
    ASSERT_EQ(driver.AssignOutput(1, 2, &stage), 1);
    ASSERT_EQ(driver.StartSelf(256, 44100), 1);
    RunTicks(driver, 4);  // the file PCM holds a ring's worth before its first write fails
    EXPECT_TRUE(driver.IsDeviceLost());
    const auto rendered = driver.GetRenderedBlocks();
    // More ticks after the loss must neither report it again nor render blocks.
    RunTicks(driver, 4);
    EXPECT_EQ(sink.Codes(), std::vector<int>{kErrorDeviceLost});
    EXPECT_EQ(driver.GetRenderedBlocks(), rendered) << "nothing is rendered for a device that is gone";
    driver.Stop();
    EXPECT_FALSE(driver.IsStarted());
}

TEST(MmeDriver, TicksOnItsOwnClockAndStopLeavesNoTickRunning) {
    test::TempDir folder;
    const std::string path = folder.File("clocked.raw");
    CountingSink sink;
    MmeDriver driver(&sink);
    test::RecordingStage stage;
    test::SingleDriverClient client(driver);
    ASSERT_EQ(driver.SelectDevice(FilePcm(path).c_str(), nullptr), 1);
    ASSERT_EQ(driver.AssignOutput(1, 2, &stage), 1);
    // Start has the driver tick on its own timer, pulling from the stage on the audio thread
    // through the client.
    ASSERT_EQ(driver.Start(448, 48000, &client), 1);
    EXPECT_EQ(stage.configuredFrames, 448u);
    EXPECT_EQ(stage.configuredRate, 48000u);
    ASSERT_TRUE(test::WaitFor([&] { return stage.reads.load() >= 12; }));
    EXPECT_TRUE(stage.pulledOnAudioThread.load());
    driver.Stop();
    EXPECT_FALSE(driver.IsStarted());

    const int reads = stage.reads.load();
    // 448 frames at 48000 Hz give a 4 ms timer period, by the rule tested above.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));  // ten timer periods
    EXPECT_EQ(stage.reads.load(), reads) << "no tick after Stop";
    // Each read is one 448-frame block of two 16-bit channels, 4 bytes a frame.
    EXPECT_EQ(std::filesystem::file_size(path), static_cast<std::uintmax_t>(reads) * 448 * 4);
    EXPECT_TRUE(sink.Codes().empty());
}

// ---- in real time, through a PulseAudio null sink --------------------------------------------

class MmeDriverPulseTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string reason = server.Start();
        if (!reason.empty()) GTEST_SKIP() << reason;
    }

    // `folder` is declared before `server`, which holds a reference to it, so the server is
    // stopped before the folder goes.
    test::TempDir folder;
    test::PulseServer server{folder};
    CountingSink sink;
};

TEST_F(MmeDriverPulseTest, PlaysInDeviceTimeWithoutOverruns) {
    MmeDriver driver(&sink);
    ToneStage tone(440.0);
    test::SingleDriverClient client(driver);
    ASSERT_EQ(driver.SelectDevice("pulse", nullptr), 1);
    ASSERT_EQ(driver.AssignOutput(1, 2, &tone), 1);
    // A block lasts 4096 / 44100, about 93 ms, so two seconds is about 21.5 blocks.
    constexpr std::uint32_t kFrames = 4096, kRate = 44100;
    constexpr double kSeconds = 2.0;
    ASSERT_EQ(driver.Start(kFrames, kRate, &client), 1);
    // The server takes a moment before it starts to play; from then on it takes blocks as fast as
    // it plays them.
    ASSERT_TRUE(test::WaitFor([&] { return driver.GetRenderedBlocks() > MmeDriver::kBlocks; }));
    const auto before = driver.GetRenderedBlocks();
    std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
    const auto after = driver.GetRenderedBlocks();
    driver.Stop();

    // Blocks rendered in the window, turned into seconds of audio; the server's playback speed
    // bounds this, not the timer.
    const double played = static_cast<double>(after - before) * kFrames / kRate;
    EXPECT_GT(played, 0.5 * kSeconds);
    EXPECT_LT(played, 1.5 * kSeconds) << "the device paces the clock";
    EXPECT_EQ(driver.GetOverrunCount(), 0u);
    EXPECT_TRUE(sink.Codes().empty());
}

TEST_F(MmeDriverPulseTest, AnUnderrunIsCountedAndPlaybackGoesOn) {
    // A pulse PCM that reports an empty ring instead of papering over it.
    test::AlsaTestConfig config(folder, "pcm.tavu_strict { type pulse handle_underrun true }");
    MmeDriver driver(&sink);
    ToneStage tone(440.0);
    ASSERT_EQ(driver.SelectDevice("tavu_strict", nullptr), 1);
    ASSERT_EQ(driver.AssignOutput(1, 2, &tone), 1);
    ASSERT_EQ(driver.StartSelf(1024, 44100), 1);
    // Keep the ring full until the server plays.
    ASSERT_TRUE(test::WaitFor([&] {
        // Every attempt ticks once and sleeps 10 ms, so the ring is refilled while the server has
        // not yet begun to play.
        RunTicks(driver, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return driver.GetRenderedBlocks() > MmeDriver::kBlocks;
    }));
    ASSERT_EQ(driver.GetOverrun(), 0);
    const auto before = driver.GetRenderedBlocks();
    // Nothing ticks during the sleep, so the ring, about 93 ms at 4 blocks of 1024 frames, is
    // played out more than four times over.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the 93 ms ring runs dry
    RunTicks(driver, 1);
    // GetOverrun is a flag that stays set until ClearOverrun, while GetUnderrunCount keeps
    // counting.
    EXPECT_EQ(driver.GetOverrun(), 1);
    EXPECT_GE(driver.GetUnderrunCount(), 1u);
    EXPECT_GT(driver.GetRenderedBlocks(), before) << "the device was restarted and takes blocks again";
    EXPECT_FALSE(driver.IsDeviceLost());
    driver.ClearOverrun();
    EXPECT_EQ(driver.GetOverrun(), 0);
    driver.Stop();
    EXPECT_TRUE(sink.Codes().empty());
}

TEST_F(MmeDriverPulseTest, AServerThatGoesAwayIsReportedLostOnce) {
    MmeDriver driver(&sink);
    ToneStage tone(440.0);
    test::SingleDriverClient client(driver);
    ASSERT_EQ(driver.SelectDevice("pulse", nullptr), 1);
    ASSERT_EQ(driver.AssignOutput(1, 2, &tone), 1);
    ASSERT_EQ(driver.Start(1024, 44100, &client), 1);
    ASSERT_TRUE(test::WaitFor([&] { return driver.GetRenderedBlocks() >= 8; }));
    // SIGKILL ends the server without a goodbye, as when the device is pulled out.
    server.Kill();
    ASSERT_TRUE(test::WaitFor([&] { return driver.IsDeviceLost(); }));
    // The driver keeps ticking after the loss; the single code below shows it was reported only
    // once.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // several more ticks
    EXPECT_EQ(sink.Codes(), std::vector<int>{kErrorDeviceLost});
    driver.Stop();
    EXPECT_FALSE(driver.IsStarted());
}

TEST_F(MmeDriverPulseTest, StopReturnsWhileTheServerIsFrozen) {
    MmeDriver driver(&sink);
    ToneStage tone(440.0);
    test::SingleDriverClient client(driver);
    ASSERT_EQ(driver.SelectDevice("pulse", nullptr), 1);
    ASSERT_EQ(driver.AssignOutput(1, 2, &tone), 1);
    ASSERT_EQ(driver.Start(1024, 44100, &client), 1);
    ASSERT_TRUE(test::WaitFor([&] { return driver.GetRenderedBlocks() >= 8; }));

    // Stop closes the PCM, which would wait for the server to play out the ring and to answer.
    server.Freeze();
    // Stop runs on another thread so that a Stop hung on the frozen server cannot hold up the
    // test, which gives it 30 seconds.
    auto stopping = std::async(std::launch::async, [&] { driver.Stop(); });
    const bool returned = stopping.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // The server is thawed before the unbounded wait, so even a Stop that is still blocked can end
    // and the test does not hang.
    server.Thaw();
    stopping.wait();
    EXPECT_TRUE(returned) << "Stop waited for a frozen sound server";
    EXPECT_FALSE(driver.IsStarted());

    // The driver can be started again once the server answers.
    ASSERT_EQ(driver.Start(1024, 44100, &client), 1);
    // Rendering must move on again after the restart, proving the first Stop left nothing behind.
    const auto before = driver.GetRenderedBlocks();
    EXPECT_TRUE(test::WaitFor([&] { return driver.GetRenderedBlocks() >= before + 8; }));
    driver.Stop();
}

}  // namespace
}  // namespace tavu
