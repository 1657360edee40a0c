// 3D Mode through OpenAL Soft writing its mix into a WAV file (its "wave" output, chosen by a
// configuration file the test writes), so that where each stream was placed can be heard back.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "ChildTest.h"
#include "DeviceTestSupport.h"
#include "MmeTestSupport.h"
#include "devices/DeviceEnumerator.h"
#include "devices/DeviceErrors.h"
#include "devices/DeviceSpec.h"
#include "devices/DirectSound3dDriver.h"
#include "support/TempDir.h"

namespace tavu {
namespace {

using test::CountingSink;
using test::TempDir;

class Sine : public ChannelProcessor {
public:
    void Configure(std::uint32_t, std::uint32_t, std::uint32_t rate) override { step_ = 2.0 * M_PI * 440.0 / rate; }
    int ReadDouble(double* buffer, std::uint32_t frames, std::uint32_t channels) override {
        for (std::uint32_t i = 0; i < frames; ++i) {
            for (std::uint32_t c = 0; c < channels; ++c) buffer[std::size_t{i} * channels + c] = 0.5 * std::sin(phase_);
            phase_ += step_;
        }
        return 0;
    }

private:
    double step_ = 0.0;
    double phase_ = 0.0;
};

class Silent : public ChannelProcessor {
public:
    void Configure(std::uint32_t, std::uint32_t, std::uint32_t) override {}
    int ReadDouble(double* buffer, std::uint32_t frames, std::uint32_t channels) override {
        FillSilence(buffer, std::uint64_t{frames} * channels);
        return 0;
    }
};

struct Levels {
    double left = 0.0;
    double right = 0.0;
};

// OpenAL reads its configuration once per process, so every test of this file shares one output
// file, written anew each time a device opens.
class DirectSound3d : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new TempDir();
        const std::string conf = folder_->File("alsoft.conf");
        std::ofstream(conf) << "[general]\ndrivers = wave\n[wave]\nfile = " << folder_->File("mix.wav") << "\n";
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        setenv("ALSOFT_LOGLEVEL", "0", 1);
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }

    // Plays on the driver's own clock for a while, closes the device and measures the mix's RMS on each side.
    Levels PlayAndMeasure(DirectSound3dDriver& driver) {
        test::SingleDriverClient client(driver);
        EXPECT_EQ(driver.Start(512, 44100, &client), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        driver.Stop();
        SF_INFO info{};
        SNDFILE* file = sf_open(folder_->File("mix.wav").c_str(), SFM_READ, &info);
        if (file == nullptr || info.channels != 2) {
            ADD_FAILURE() << "no stereo mix was written";
            if (file) sf_close(file);
            return {};
        }
        std::vector<double> samples(static_cast<std::size_t>(info.frames) * 2);
        const sf_count_t frames = sf_readf_double(file, samples.data(), info.frames);
        sf_close(file);
        Levels levels;
        for (sf_count_t i = 0; i < frames; ++i) {
            levels.left += samples[static_cast<std::size_t>(2 * i)] * samples[static_cast<std::size_t>(2 * i)];
            levels.right += samples[static_cast<std::size_t>(2 * i + 1)] * samples[static_cast<std::size_t>(2 * i + 1)];
        }
        if (frames > 0) {
            levels.left = std::sqrt(levels.left / static_cast<double>(frames));
            levels.right = std::sqrt(levels.right / static_cast<double>(frames));
        }
        return levels;
    }

    static TempDir* folder_;
};

TempDir* DirectSound3d::folder_ = nullptr;

TEST_F(DirectSound3d, SourcesArePlacedAroundTheListenerByHowTheBackChannelsAreGrouped) {
    struct Case {
        bool backPair;
        float backZ;  // OpenAL's z: the back sources sit behind the listener, at +z
    };
    for (const Case c : {Case{true, 50.0f}, Case{false, 1.0f}}) {
        CountingSink sink;
        DirectSound3dDriver driver(&sink);
        ASSERT_EQ(driver.SelectDevice(nullptr, nullptr), 1);
        Silent front, back1, back2;
        ASSERT_EQ(driver.AssignOutput(1, 2, &front), 1);
        if (c.backPair) {
            ASSERT_EQ(driver.AssignOutput(3, 2, &back1), 1);
        } else {
            ASSERT_EQ(driver.AssignOutput(3, 1, &back1), 1);
            ASSERT_EQ(driver.AssignOutput(4, 1, &back2), 1);
        }
        ASSERT_EQ(driver.StartSelf(512, 44100), 1);
        const std::array<float, 3> expected[] = {
            {-6.0f, 0.0f, -1.0f}, {6.0f, 0.0f, -1.0f}, {-6.0f, 0.0f, c.backZ}, {6.0f, 0.0f, c.backZ}};
        for (int s = 0; s < DirectSound3dDriver::kSources; ++s) {
            ASSERT_TRUE(driver.HasSource(s)) << s;
            EXPECT_EQ(driver.SourcePosition(s), expected[s]) << "source " << s << " back pair " << c.backPair;
        }
        driver.Stop();
        EXPECT_TRUE(sink.Codes().empty());
    }
}

TEST_F(DirectSound3d, OnlyTheChannelsInUseGetASourceButFrontLeftAlwaysDoes) {
    CountingSink sink;
    DirectSound3dDriver driver(&sink);
    ASSERT_EQ(driver.SelectDevice(nullptr, nullptr), 1);
    Silent right;
    ASSERT_EQ(driver.AssignOutput(2, 1, &right), 1);
    ASSERT_EQ(driver.StartSelf(512, 44100), 1);
    EXPECT_TRUE(driver.HasSource(0));
    EXPECT_TRUE(driver.HasSource(1));
    EXPECT_FALSE(driver.HasSource(2));
    EXPECT_FALSE(driver.HasSource(3));
    driver.Stop();
    EXPECT_EQ(driver.AssignOutput(4, 2, &right), 0);
    EXPECT_EQ(sink.Codes(), std::vector<int>{kErrorChannelRange});
}

TEST_F(DirectSound3d, EachSideOfTheMixComesFromItsSourceAndSingleChannelGroupsPlay) {
    // A pair on 1-2 with sound only on the left, then single channels: each one must be heard,
    // on its own side.
    struct Case {
        const char* what;
        int first;
        int count;
        bool louderLeft;
    };
    for (const Case c : {Case{"mono 1", 1, 1, true}, Case{"mono 2", 2, 1, false}, Case{"stereo 1-2", 1, 2, true}}) {
        CountingSink sink;
        DirectSound3dDriver driver(&sink);
        ASSERT_EQ(driver.SelectDevice(nullptr, nullptr), 1);
        Sine sine;
        ASSERT_EQ(driver.AssignOutput(c.first, c.count, &sine), 1);
        const Levels levels = PlayAndMeasure(driver);
        SCOPED_TRACE(c.what);
        EXPECT_GT(std::max(levels.left, levels.right), 0.01) << "the group must be heard";
        if (c.count == 1) {
            EXPECT_EQ(levels.left > levels.right, c.louderLeft) << levels.left << " " << levels.right;
            EXPECT_GT(std::max(levels.left, levels.right), 1.5 * std::min(levels.left, levels.right));
        }
        EXPECT_TRUE(sink.Codes().empty());
    }
}

TEST(DirectSound3dQueue, QueuesEnoughBlocksToOutlastOneMixerUpdate) {
    struct Case {
        std::uint32_t block, update;
        int depth;
    };
    for (const Case& c : {Case{448, 1024, 4}, Case{512, 1024, 3}, Case{2048, 1024, 2}, Case{448, 448, 2},
                          Case{64, 4096, DirectSound3dDriver::kMaxQueuedBlocks}, Case{0, 1024, 2}})
        EXPECT_EQ(DirectSound3dDriver::QueueDepth(c.block, c.update), c.depth) << c.block << " " << c.update;
}

// OpenAL mixes 1024 frames at a time unless told otherwise; with only two 448-frame blocks queued
// each update drained the sources, which stopped and had to be started again about every other
// block.
TEST_F(DirectSound3d, SmallBlocksPlayWithoutTheSourcesRunningDry) {
    CountingSink sink;
    DirectSound3dDriver driver(&sink);
    ASSERT_EQ(driver.SelectDevice(nullptr, nullptr), 1);
    Sine sine;
    ASSERT_EQ(driver.AssignOutput(1, 2, &sine), 1);
    test::SingleDriverClient client(driver);
    ASSERT_EQ(driver.Start(448, 44100, &client), 1);
    EXPECT_GE(driver.GetQueuedBlocks(), 4);
    ASSERT_TRUE(test::WaitFor([&] { return driver.GetRenderedBlocks() >= 100; }));
    driver.Stop();
    // A late tick on a busy machine may still let a source run dry now and then; the fault was
    // one restart for every two blocks.
    EXPECT_LT(driver.GetOverrunCount(), driver.GetRenderedBlocks() / 10);
    EXPECT_TRUE(sink.Codes().empty());
}

TEST_F(DirectSound3d, ACardThatDoesNotExistIsRefused) {
    CountingSink sink;
    auto driver = OpenDriver(DriverFamilyRegistry::BuiltIn(), "[dev]:8;[id]:NoSuchCard;", nullptr, &sink);
    EXPECT_EQ(driver, nullptr);
    EXPECT_EQ(sink.Codes(), std::vector<int>{kErrorDeviceOpen});
}

TEST_F(DirectSound3d, ListsEveryCardThatPlaysButNeitherTheDefaultDeviceNorAnEmulatedCard) {
    TempDir folder;
    test::AlsaTestConfig config(
        folder, "pcm.tavu_unit { type plug slave { pcm { type file slave.pcm null file \"" + folder.File("unit.raw") +
                    "\" format raw } channels 6 } hint { show on description \"TAVU USB Controller\" } }\n"
                    "ctl.tavu_unit { type hw card 0 }\n"
                    "pcm.tavu_emul { type null hint { show on description \"Old emulated card\" } }\n"
                    "ctl.tavu_emul { type hw card 0 }\n");
    std::vector<std::pair<std::string, std::string>> listed;
    EnumerateDevices(
        [&](const std::string& spec, const std::string& name) {
            if (ParseDeviceSpec(spec).type == kDeviceDirectSound3D) listed.emplace_back(spec, name);
            return 1;
        },
        kDeviceDirectSound3D);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"[dev]:8;[id]:tavu_unit;", "DX TAVU USB Controller [3D Mode]"}};
    EXPECT_EQ(listed, expected);

    // OpenAL (writing a file here) names no device after the card, so its default device plays.
    CountingSink sink;
    auto driver = OpenDriver(DriverFamilyRegistry::BuiltIn(), expected[0].first, nullptr, &sink);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(static_cast<DirectSound3dDriver&>(*driver).GetOpenAlDevice(), "");
    Sine sine;
    ASSERT_EQ(driver->AssignOutput(1, 2, &sine), 1);
    ASSERT_EQ(driver->StartSelf(512, 44100), 1);
    driver->Stop();
    EXPECT_TRUE(sink.Codes().empty());
}

TEST(DirectSound3dCards, AnOpenAlDeviceBelongsToTheCardWhoseWholeIdItCarries) {
    // Names as OpenAL's ALSA output lists the cards it finds.
    const std::vector<std::string> devices = {
        "ALSA Default",
        "HDA Intel PCH, ALC892 Analog (CARD=PCH,DEV=0)",
        "HDA Intel PCH, ALC892 Digital (CARD=PCH,DEV=1)",
        "USB Audio, USB Audio (CARD=PCH2,DEV=0)",
        "TAVU USB Controller, USB Audio (CARD=Controller,DEV=0)",
    };
    struct Case {
        const char* card;
        const char* device;
    };
    for (const Case& c : {Case{"PCH", "HDA Intel PCH, ALC892 Analog (CARD=PCH,DEV=0)"},
                          Case{"PCH2", "USB Audio, USB Audio (CARD=PCH2,DEV=0)"},
                          Case{"Controller", "TAVU USB Controller, USB Audio (CARD=Controller,DEV=0)"},
                          Case{"PC", ""}, Case{"CH", ""}, Case{"DEV", ""}, Case{"", ""}})
        EXPECT_EQ(DirectSound3dDriver::FindCardDevice(devices, c.card), c.device) << "card " << c.card;
}

// Run in a child process by the test below, whose OpenAL configuration allows one source.
TEST(DirectSound3dChild, DISABLED_WithOneSourceAllowed) {
    if (std::getenv("TAVU_TEST_ONE_SOURCE") == nullptr) GTEST_SKIP() << "run by DirectSound3dCards";
    for (const int channels : {1, 2, 1}) {
        SCOPED_TRACE(channels);
        CountingSink sink;
        DirectSound3dDriver driver(&sink);
        ASSERT_EQ(driver.SelectDevice(nullptr, nullptr), 1);
        Sine sine;
        ASSERT_EQ(driver.AssignOutput(1, channels, &sine), 1);
        // Front left alone fits; a pair needs a second source, which OpenAL refuses.
        const int started = driver.StartSelf(512, 44100);
        driver.Stop();
        EXPECT_EQ(started, channels == 1 ? 1 : 0);
        EXPECT_EQ(sink.Codes(), channels == 1 ? std::vector<int>{} : std::vector<int>{kErrorSpatialBuffer});
    }
}

TEST(DirectSound3dCards, ASourceOpenAlRefusesFailsTheStartWith112AndTheNextStartWorks) {
    TempDir folder;
    const std::string conf = folder.File("alsoft.conf");
    std::ofstream(conf) << "[general]\ndrivers = wave\nsources = 1\n[wave]\nfile = " << folder.File("mix.wav") << "\n";
    test::ChildTest child("DirectSound3dChild.DISABLED_WithOneSourceAllowed",
                          {"ALSOFT_CONF=" + conf, "ALSOFT_LOGLEVEL=0", "TAVU_TEST_ONE_SOURCE=1"}, folder.File("child.log"));
    ASSERT_TRUE(child.Started());
    EXPECT_TRUE(child.Passed()) << child.Output();
}

}  // namespace
}  // namespace tavu
