// A slave playback driver ticked by its master, on two simulated devices whose clocks differ: the
// machine has no pair of sound cards with clocks of their own, so the rings here play at a speed
// the test sets against a clock the test advances.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "MmeTestSupport.h"
#include "core/RealtimeGuard.h"
#include "devices/DirectSoundDriver.h"
#include "devices/PlaybackRing.h"

namespace tavu {
namespace {

using Mode = DirectSoundDriver::Mode;

// A device ring that plays `speed` x sampleRate frames per second of the shared simulated clock and
// keeps the left channel of what it played, in storage reserved up front.
class SimulatedRing : public PlaybackRing {
public:
    // `headStart` frames: how far the device has already played when it opens (a device that
    // started earlier than its master).
    SimulatedRing(const double& clockSeconds, double speed, std::vector<std::int16_t>* left, double headStart = 0.0)
        : clock_(clockSeconds), speed_(speed), left_(left), headStart_(headStart) {}

    bool CanOpen(const std::string&) override { return true; }
    int Open(const std::string&, std::uint32_t sampleRate, std::uint32_t channels, std::uint32_t ringFrames) override {
        rate_ = sampleRate;
        channels_ = channels;
        ring_ = ringFrames;
        start_ = clock_ - headStart_ / (rate_ * speed_);
        return 0;
    }
    void Close(bool) override {}
    long Space(bool& underrun) override {
        const std::int64_t due = Due();
        if (due > written_) {
            underrun = true;
            start_ += static_cast<double>(due - written_) / (rate_ * speed_);  // the device waited
        }
        return static_cast<long>(ring_ - (written_ - Played()));
    }
    long Write(const std::int16_t* samples, std::uint32_t frames, bool&) override {
        if (left_)
            for (std::uint32_t i = 0; i < frames && left_->size() < left_->capacity(); ++i)
                left_->push_back(samples[std::size_t{i} * channels_]);
        written_ += frames;
        return static_cast<long>(frames);
    }
    std::int64_t PlayedFrames() override { return Played(); }

private:
    std::int64_t Due() const { return static_cast<std::int64_t>(std::floor((clock_ - start_) * rate_ * speed_)); }
    std::int64_t Played() const { return std::min(Due(), written_); }

    const double& clock_;
    double speed_;
    std::vector<std::int16_t>* left_;
    double headStart_;
    double start_ = 0.0;
    double rate_ = 44100;
    std::uint32_t channels_ = 2;
    std::int64_t ring_ = 0;
    std::int64_t written_ = 0;
};

// Counts the frames it was asked for; a sine at half scale.
class CountingTone : public ChannelProcessor {
public:
    explicit CountingTone(double hz) : tone_(hz) {}
    void Configure(std::uint32_t frames, std::uint32_t channels, std::uint32_t rate) override {
        tone_.Configure(frames, channels, rate);
    }
    int ReadDouble(double* buffer, std::uint32_t frames, std::uint32_t channels) override {
        read += frames;
        return tone_.ReadDouble(buffer, frames, channels);
    }
    std::uint64_t read = 0;

private:
    test::ToneStage tone_;
};

TEST(SlaveDrift, ASlaveWhoseClockRunsFastStaysInStepWithItsMasterWithoutClicks) {
    constexpr std::uint32_t kFrames = 448, kRate = 44100;
    constexpr double kSpeed = 1.001;  // the slave's device runs 0.1 % fast
    constexpr double kSeconds = 60.0;
    double clock = 0.0;
    std::vector<std::int16_t> slaveLeft;
    slaveLeft.reserve(static_cast<std::size_t>(kSeconds * kRate * 1.01));

    test::CountingSink sink;
    DirectSoundDriver master(&sink, Mode::kNormal, [&] { return std::make_unique<SimulatedRing>(clock, 1.0, nullptr); });
    DirectSoundDriver slave(&sink, Mode::kNormal, [&] { return std::make_unique<SimulatedRing>(clock, kSpeed, &slaveLeft); });
    CountingTone masterTone(440.0), slaveTone(1000.0);
    ASSERT_EQ(master.SelectDevice("card0", nullptr), 1);
    ASSERT_EQ(slave.SelectDevice("card1", nullptr), 1);
    ASSERT_EQ(master.AssignOutput(1, 2, &masterTone), 1);
    ASSERT_EQ(slave.AssignOutput(1, 2, &slaveTone), 1);
    ASSERT_EQ(master.StartSelf(kFrames, kRate), 1);
    ASSERT_EQ(slave.Open(master), 1);  // a slave is opened with its master's format, never started
    test::SingleDriverClient slaveClient(slave);
    DriverClient* slaves[] = {&slaveClient};

    std::int64_t largestOffset = 0;
    std::int64_t largestLag = 0;
    int checks = 0;
    std::int64_t lastOffset = 0;
    {
        ScopedAudioThread audioThread;
        const double tick = kFrames / 2.0 / kRate;  // the own clock ticks twice a block
        for (clock = tick; clock < kSeconds; clock += tick) {
            master.Process(master, slaves);
            const std::int64_t offset = slave.GetLastDriftOffset();
            if (offset != lastOffset) ++checks;
            lastOffset = offset;
            largestOffset = std::max<std::int64_t>(largestOffset, std::llabs(offset));
            const auto lag = static_cast<std::int64_t>(masterTone.read) - static_cast<std::int64_t>(slaveTone.read);
            largestLag = std::max<std::int64_t>(largestLag, std::llabs(lag));
        }
    }
    master.Stop();
    slave.Close();

    EXPECT_GT(checks, 20) << "the slave looked at its master about twice a second";
    EXPECT_LT(largestOffset, kFrames / 4) << "within a quarter block of the master all along";
    // Without the correction the slave would have taken 0.1 % more, about 2650 frames, by now.
    EXPECT_LT(largestLag, 3 * kFrames) << "the slave renders as much as its master";
    EXPECT_NEAR(slave.GetPlaybackFrequency(), kRate / kSpeed, 25.0);
    EXPECT_EQ(master.GetOverrunCount(), 0u);
    EXPECT_EQ(slave.GetOverrunCount(), 0u);
    EXPECT_TRUE(sink.Codes().empty());

    // A 1 kHz sine at half scale moves at most about 2334 steps from one sample to the next; a
    // frame dropped or repeated where the ratio changes would show as a larger jump.
    int largestStep = 0;
    for (std::size_t i = 2 * kFrames + 1; i < slaveLeft.size(); ++i)
        largestStep = std::max(largestStep, std::abs(slaveLeft[i] - slaveLeft[i - 1]));
    EXPECT_LT(largestStep, 2450);
    EXPECT_GT(largestStep, 2200) << "the tone was played";
}

TEST(SlaveDrift, TheFirstCheckSetsTheFrequencyOnlyForOffsetsBetweenNoiseAndAQuarterBlock) {
    struct Case {
        double headStart;  // frames the slave's device is ahead of its master's
        double frequency;  // after the first check, at 44100 Hz and 448-frame blocks
    };
    for (const Case& c : {Case{0, 44100}, Case{10, 44095}, Case{-10, 44105}, Case{3, 44100}, Case{100, 44050},
                          Case{200, 44100}}) {
        SCOPED_TRACE(c.headStart);
        double clock = 0.0;
        test::CountingSink sink;
        DirectSoundDriver master(&sink, Mode::kNormal, [&] { return std::make_unique<SimulatedRing>(clock, 1.0, nullptr); });
        DirectSoundDriver slave(&sink, Mode::kNormal,
                                [&] { return std::make_unique<SimulatedRing>(clock, 1.0, nullptr, c.headStart); });
        CountingTone tone(440.0), slaveTone(440.0);
        ASSERT_EQ(master.SelectDevice("card0", nullptr), 1);
        ASSERT_EQ(slave.SelectDevice("card1", nullptr), 1);
        ASSERT_EQ(master.AssignOutput(1, 2, &tone), 1);
        ASSERT_EQ(slave.AssignOutput(1, 2, &slaveTone), 1);
        ASSERT_EQ(master.StartSelf(448, 44100), 1);
        ASSERT_EQ(slave.Open(master), 1);
        test::SingleDriverClient slaveClient(slave);
        DriverClient* slaves[] = {&slaveClient};
        {
            ScopedAudioThread audioThread;
            for (clock = 0.005; clock < 0.6; clock += 0.005) master.Process(master, slaves);
        }
        EXPECT_EQ(slave.GetPlaybackFrequency(), c.frequency);
    }
}

TEST(SlaveDrift, ASlaveIgnoresACallThatCarriesASlaveList) {
    double clock = 0.0;
    test::CountingSink sink;
    DirectSoundDriver master(&sink, Mode::kNormal, [&] { return std::make_unique<SimulatedRing>(clock, 1.0, nullptr); });
    DirectSoundDriver slave(&sink, Mode::kNormal, [&] { return std::make_unique<SimulatedRing>(clock, 1.0, nullptr); });
    CountingTone tone(440.0);
    ASSERT_EQ(slave.SelectDevice("card1", nullptr), 1);
    ASSERT_EQ(slave.AssignOutput(1, 2, &tone), 1);
    ASSERT_EQ(master.SelectDevice("card0", nullptr), 1);
    ASSERT_EQ(master.StartSelf(448, 44100), 1);
    ASSERT_EQ(slave.Open(master), 1);
    test::SingleDriverClient other(master);
    DriverClient* list[] = {&other};
    clock = 0.1;
    ScopedAudioThread audioThread;
    slave.Process(master, list);
    EXPECT_EQ(tone.read, 0u) << "its master ticks it";
    slave.Process(master, {});
    EXPECT_GT(tone.read, 0u);
}

}  // namespace
}  // namespace tavu
