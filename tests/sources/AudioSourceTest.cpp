// The AudioSource base: positions, reverse reading, silence outside the file, channel conversion,
// deferral and short deliveries, driven through a small in-memory decoder that decodes strictly
// from its own cursor, so that a missing or wrong seek in the base shows up as wrong audio.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "core/RealtimeGuard.h"
#include "sources/AudioSource.h"

namespace tavu {
namespace {

constexpr std::int64_t kSilent = -1;  // marks an expected frame of silence

// Samples of frame f, channel ch, chosen so that no sample equals silence and the two channels
// of a stereo frame differ (with an odd sum, which exercises the rounding of the mono average).
std::int16_t ShortSample(std::int64_t f, int ch) {
    return static_cast<std::int16_t>(ch == 0 ? 100 + 3 * f : -(40 + 2 * f));
}
double DoubleSample(std::int64_t f, int ch) { return ShortSample(f, ch) / 32768.0; }

// An in-memory decoder: `length` frames of the samples above, of which only the first
// `deliverable` can actually be decoded (a file whose data ends early).
class RampSource : public AudioSource {
public:
    RampSource(int channels, std::int64_t length, std::int64_t deliverable = -1)
        : channels_(channels), length_(length), deliverable_(deliverable < 0 ? length : deliverable) {}

    int Open(const char* path, int) override {
        cursor = 0;  // a freshly opened decoder stands at the first frame
        return StorePath(path) ? 1 : 0;
    }
    void Close() override { ResetState(); }
    std::int64_t GetLength() const override { return length_; }
    int GetSampleRate() const override { return 44100; }
    int GetChannels() const override { return channels_; }
    int GetPreferredReadFrames() const override { return 1024; }

    std::int64_t cursor = 0;
    int seeks = 0;
    int badSeeks = 0;      // seeks outside [0, length]
    int wrongStarts = 0;   // decode calls whose start differs from the cursor
    int directionChanges = 0;

protected:
    std::uint32_t DecodeShort(std::int16_t* out, std::uint32_t frames, std::int64_t start,
                              std::uint32_t channels) override {
        return Decode(out, frames, start, channels, ShortSample);
    }
    std::uint32_t DecodeDouble(double* out, std::uint32_t frames, std::int64_t start,
                               std::uint32_t channels) override {
        return Decode(out, frames, start, channels, DoubleSample);
    }
    void SeekDecoder(std::int64_t frame) override {
        ++seeks;
        if (frame < 0 || frame > length_) ++badSeeks;
        cursor = frame;
    }
    void OnDirectionChanged() override { ++directionChanges; }

private:
    template <typename Sample, typename Generator>
    std::uint32_t Decode(Sample* out, std::uint32_t frames, std::int64_t start, std::uint32_t channels,
                         Generator sample) {
        if (start != cursor) ++wrongStarts;
        EXPECT_EQ(channels, static_cast<std::uint32_t>(channels_));
        std::uint32_t got = 0;
        while (got < frames && cursor < deliverable_) {
            for (int ch = 0; ch < channels_; ++ch) out[got * channels_ + ch] = sample(cursor, ch);
            ++got;
            ++cursor;
        }
        return got;
    }

    int channels_;
    std::int64_t length_;
    std::int64_t deliverable_;
};

// What one output frame must hold for a source of `sourceChannels` read as `channels`.
template <typename Sample>
Sample Expected(std::int64_t frame, int ch, int sourceChannels, int channels) {
    constexpr bool isShort = std::is_same_v<Sample, std::int16_t>;
    if (frame == kSilent) return isShort ? Sample(kSilence16) : Sample(kSilence);
    if (sourceChannels == 2 && channels == 1) {
        if (isShort) return static_cast<Sample>(std::lround((ShortSample(frame, 0) + ShortSample(frame, 1)) / 2.0));
        return static_cast<Sample>((DoubleSample(frame, 0) + DoubleSample(frame, 1)) * 0.5);
    }
    const int sourceChannel = sourceChannels == 1 ? 0 : ch;
    return isShort ? static_cast<Sample>(ShortSample(frame, sourceChannel))
                   : static_cast<Sample>(DoubleSample(frame, sourceChannel));
}

// Frames start, start+1, ... (count of them); frames outside [0, length) are silence.
std::vector<std::int64_t> Run(std::int64_t start, std::int64_t count, std::int64_t length, int step = 1) {
    std::vector<std::int64_t> frames;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t f = start + i * step;
        frames.push_back(f >= 0 && f < length ? f : kSilent);
    }
    return frames;
}

std::vector<std::int64_t> Concat(std::vector<std::int64_t> a, const std::vector<std::int64_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct ReadCase {
    std::string name;
    int sourceChannels;
    int channels;
    std::int64_t length;
    std::int64_t deliverable;  // -1: all of length
    std::int64_t position;     // set before the first read
    bool reverse;
    std::vector<std::uint32_t> reads;  // consecutive reads of these sizes
    std::vector<std::int64_t> frames;  // the source frames expected in the output, in order
    std::int64_t positionAfter;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

const std::int64_t kLength = 1000;

std::vector<ReadCase> ReadCases() {
    return {
        {"BeforeStart", 2, 2, kLength, -1, -100, false, {300}, Run(-100, 300, kLength), 200},
        {"AcrossEnd", 2, 2, kLength, -1, 950, false, {100}, Run(950, 100, kLength), 1050},
        {"EntirelyPastEnd", 1, 1, kLength, -1, 5000, false, {10}, Run(5000, 10, kLength), 5010},
        {"ConsecutiveForward", 1, 1, kLength, -1, 0, false, {30, 30, 40}, Run(0, 100, kLength), 100},
        {"BackwardsToStartThenBeyond", 2, 2, kLength, -1, 4, true, {4, 4},
         Concat(Run(3, 4, kLength, -1), Run(-1, 4, kLength, -1)), -4},
        {"BackwardsAcrossStart", 1, 1, kLength, -1, 2, true, {4}, Run(1, 4, kLength, -1), -2},
        {"BackwardsFromPastEnd", 2, 2, kLength, -1, 1003, true, {6}, Run(1002, 6, kLength, -1), 997},
        {"BackwardsConsecutive", 2, 2, kLength, -1, 500, true, {7, 9}, Run(499, 16, kLength, -1), 484},
        // Conversion works in pieces of 16 frames (see the fixture's Configure).
        {"MonoToStereo", 1, 2, kLength, -1, 10, false, {50}, Run(10, 50, kLength), 60},
        {"MonoToStereoAcrossEnd", 1, 2, kLength, -1, 980, false, {45}, Run(980, 45, kLength), 1025},
        {"StereoToMono", 2, 1, kLength, -1, -5, false, {50, 37}, Run(-5, 87, kLength), 82},
        {"StereoToMonoBackwards", 2, 1, kLength, -1, 20, true, {50}, Run(19, 50, kLength, -1), -30},
        {"MonoToStereoBackwards", 1, 2, kLength, -1, 1010, true, {40}, Run(1009, 40, kLength, -1), 970},
        // A decoder whose data ends at frame 600 of a stated 1000: the missing frames are silence.
        {"ShortDelivery", 2, 2, kLength, 600, 550, false, {100}, Concat(Run(550, 50, kLength), Run(-1, 50, 0)), 650},
        {"ShortDeliveryMonoToStereo", 1, 2, kLength, 600, 560, false, {70},
         Concat(Run(560, 40, kLength), Run(-1, 30, 0)), 630},
        {"ShortDeliveryStereoToMono", 2, 1, kLength, 600, 570, false, {70},
         Concat(Run(570, 30, kLength), Run(-1, 40, 0)), 640},
        {"ShortDeliveryBackwards", 1, 1, kLength, 600, 620, true, {40}, Concat(Run(-1, 20, 0), Run(599, 20, kLength, -1)),
         580},
    };
}

class AudioSourceRead : public ::testing::TestWithParam<ReadCase> {
protected:
    template <typename Sample>
    void Check() {
        const ReadCase& c = GetParam();
        RampSource source(c.sourceChannels, c.length, c.deliverable);
        // Configured for two channels: reading one channel must still find its buffer.
        source.Configure(16, 2, 44100);
        ASSERT_EQ(source.Open("/music/ramp.wav", 0), 1);
        source.SetPosition(c.position);
        if (c.reverse) source.ToggleReverse();

        const std::size_t total = c.frames.size() * c.channels;
        // Stale content that must not survive a read.
        std::vector<Sample> out(total, static_cast<Sample>(12345));
        {
            ScopedAudioThread audioThread;
            std::size_t offset = 0;
            for (const std::uint32_t frames : c.reads) {
                if constexpr (std::is_same_v<Sample, std::int16_t>)
                    source.ReadShort(out.data() + offset, frames, c.channels);
                else
                    source.ReadDouble(out.data() + offset, frames, c.channels);
                offset += std::size_t{frames} * c.channels;
            }
        }
        for (std::size_t i = 0; i < c.frames.size(); ++i)
            for (int ch = 0; ch < c.channels; ++ch)
                ASSERT_EQ(out[i * c.channels + ch], Expected<Sample>(c.frames[i], ch, c.sourceChannels, c.channels))
                    << "output frame " << i << " channel " << ch << " (source frame " << c.frames[i] << ")";
        EXPECT_EQ(source.GetPosition(), c.positionAfter);
        EXPECT_EQ(source.badSeeks, 0);
        if (c.deliverable < 0) {
            EXPECT_EQ(source.wrongStarts, 0);
        }
    }
};

TEST_P(AudioSourceRead, Doubles) { Check<double>(); }
TEST_P(AudioSourceRead, Shorts) { Check<std::int16_t>(); }

INSTANTIATE_TEST_SUITE_P(Cases, AudioSourceRead, ::testing::ValuesIn(ReadCases()),
                         [](const auto& test) { return test.param.name; });

TEST(AudioSource, StereoToMonoShortsRoundHalvesAwayFromZero) {
    // Frame 1 holds 103 and -42: the average 30.5 must come out as 31.
    RampSource source(2, 10);
    source.Configure(4, 1, 44100);
    ASSERT_EQ(source.Open("/a.wav", 0), 1);
    source.SetPosition(1);
    std::int16_t sample = 0;
    source.ReadShort(&sample, 1, 1);
    EXPECT_EQ(sample, 31);
}

TEST(AudioSource, DeferralQueuesRequestsUntilTheNextRead) {
    RampSource source(1, 5000);
    source.Configure(64, 1, 44100);
    ASSERT_EQ(source.Open("/a.wav", 0), 1);
    source.BeginDeferral();
    EXPECT_EQ(source.IsDeferring(), 1);
    const int seeksBefore = source.seeks;

    source.SetPosition(1000);
    source.ToggleReverse();
    EXPECT_EQ(source.GetPosition(), 1000);
    EXPECT_EQ(source.IsReverse(), 1);
    EXPECT_EQ(source.DirectionParity(0), 0);  // the direction in force is still forwards
    EXPECT_EQ(source.seeks, seeksBefore);
    EXPECT_EQ(source.directionChanges, 0);

    // Ending the deferral does not apply the queued requests either.
    source.EndDeferral();
    EXPECT_EQ(source.seeks, seeksBefore);

    std::int16_t out[2];
    {
        ScopedAudioThread audioThread;
        source.ReadShort(out, 2, 1);
    }
    EXPECT_EQ(out[0], ShortSample(999, 0));
    EXPECT_EQ(out[1], ShortSample(998, 0));
    EXPECT_EQ(source.GetPosition(), 998);
    EXPECT_EQ(source.directionChanges, 1);
    EXPECT_EQ(source.DirectionParity(0), 1);
    EXPECT_EQ(source.DirectionParity(-2), -1);  // the sign of the sum is kept
}

TEST(AudioSource, RequestsApplyAtOnceWhenNotDeferring) {
    RampSource source(1, 100);
    ASSERT_EQ(source.Open("/a.wav", 0), 1);
    source.SetPosition(40);
    EXPECT_EQ(source.cursor, 40);
    source.SetPosition(-7);  // the decoder stands at the nearest frame; the position keeps -7
    EXPECT_EQ(source.cursor, 0);
    EXPECT_EQ(source.GetPosition(), -7);
    source.SetPosition(250);
    EXPECT_EQ(source.cursor, 100);
    source.ToggleReverse();
    EXPECT_EQ(source.directionChanges, 1);
    EXPECT_EQ(source.IsReverse(), 1);
}

TEST(AudioSource, EmptySourceKeepsPositionAndReadsSilence) {
    RampSource source(2, 0);
    source.Configure(8, 2, 44100);
    ASSERT_EQ(source.Open("/a.wav", 0), 1);
    source.SetPosition(300);
    EXPECT_EQ(source.seeks, 0);
    EXPECT_EQ(source.GetPosition(), 300);
    double out[8];
    source.ReadDouble(out, 4, 2);
    for (double sample : out) EXPECT_EQ(sample, kSilence);
    EXPECT_EQ(source.GetPosition(), 304);
}

TEST(AudioSource, ConversionWithoutConfigureGivesSilenceInsteadOfOverrunning) {
    RampSource source(2, 100);
    ASSERT_EQ(source.Open("/a.wav", 0), 1);
    double out[4] = {5, 5, 5, 5};
    source.ReadDouble(out, 4, 1);
    for (double sample : out) EXPECT_EQ(sample, kSilence);
}

TEST(AudioSource, PathBufferRefusesPathsThatDoNotFit) {
    RampSource source(1, 10);
    const std::string fits = "/" + std::string(AudioSource::kPathBufferSize - 2, 'a');  // PATH_MAX - 1 characters
    const std::string tooLong = fits + "b";
    EXPECT_EQ(source.Open(tooLong.c_str(), 0), 0);
    EXPECT_STREQ(source.GetPath(), "");
    EXPECT_EQ(source.Open(nullptr, 0), 0);
    ASSERT_EQ(source.Open(fits.c_str(), 0), 1);
    EXPECT_EQ(source.GetPath(), fits);
}

TEST(AudioSource, CloseClearsPathPositionDirectionAndRequests) {
    RampSource source(1, 100);
    ASSERT_EQ(source.Open("/a.wav", 0), 1);
    source.SetPosition(50);
    source.ToggleReverse();
    source.BeginDeferral();
    source.SetPosition(70);
    source.ToggleReverse();
    source.Close();
    EXPECT_STREQ(source.GetPath(), "");
    EXPECT_EQ(source.GetPosition(), 0);
    EXPECT_EQ(source.IsReverse(), 0);
    EXPECT_EQ(source.IsDeferring(), 0);

    // Nothing queued before Close is applied by the next read.
    ASSERT_EQ(source.Open("/a.wav", 0), 1);
    std::int16_t out = 0;
    source.ReadShort(&out, 1, 1);
    EXPECT_EQ(out, ShortSample(0, 0));
}

}  // namespace
}  // namespace tavu
