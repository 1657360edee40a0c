// 3D Mode through OpenAL Soft writing its mix into a WAV file (its "wave" output, chosen by a
// configuration file the test writes), so that where each stream was placed can be heard back.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "DeviceTestSupport.h"
#include "MmeTestSupport.h"
#include "devices/DeviceEnumerator.h"
#include "devices/DeviceErrors.h"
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

TEST_F(DirectSound3d, ACardThatDoesNotExistIsRefused) {
    CountingSink sink;
    auto driver = OpenDriver(DriverFamilyRegistry::BuiltIn(), "[dev]:8;[id]:NoSuchCard;", nullptr, &sink);
    EXPECT_EQ(driver, nullptr);
    EXPECT_EQ(sink.Codes(), std::vector<int>{kErrorDeviceOpen});
}

}  // namespace
}  // namespace tavu
