// FlacSource on FLAC files written by libsndfile and the flac encoder in the test: samples of
// each bit depth against the samples written, exact seeking and backwards reading, the largest
// frame FLAC allows, and damaged or unsupported files.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "MpegTestFiles.h"
#include "SoundFiles.h"
#include "core/RealtimeGuard.h"
#include "sources/FlacSource.h"
#include "sources/MultiFormatSource.h"
#include "support/TempDir.h"

namespace tavu {
namespace {

using test::WriteSoundFile;

// A test signal as integers of `bits` bits, full scale included.
std::vector<std::int32_t> Signal(std::int64_t frames, int channels, int bits) {
    // Builds interleaved integer samples, frames times channels values. `full` is 2^(bits-1) - 1,
    // for example 32767 at 16 bits.
    std::vector<std::int32_t> values;
    const double full = std::ldexp(1.0, bits - 1) - 1;
    for (std::int64_t i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch) {
            // Channel-dependent frequencies make the channels differ. The peak of 0.8 + 0.15 stays
            // inside full scale.
            double v = 0.8 * std::sin(0.011 * static_cast<double>(i) * (ch + 1)) + 0.15 * std::sin(0.37 * i);
            // Frame 7 is driven to +full on channel 0 and -full on the other channels, so the
            // extremes of each depth are checked.
            if (i == 7) v = ch == 0 ? 1.0 : -1.0;
            values.push_back(static_cast<std::int32_t>(std::lround(v * full)));
        }
    return values;
}

// Writes `values` (of `bits` bits) as FLAC through libsndfile, whose int samples are 32-bit words.
bool WriteFlac(const std::string& path, const std::vector<std::int32_t>& values, int channels, int bits) {
    // Any depth other than 8 or 16 is written as 24-bit.
    const int subtype = bits == 8 ? SF_FORMAT_PCM_S8 : bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24;
    std::vector<std::int32_t> words;
    // Shifts each value into the top `bits` of a 32-bit word, the scale libsndfile expects for int
    // samples. Casting to unsigned first keeps the shift defined for negatives. For example, -1 at
    // 16 bits becomes 0xFFFF0000.
    for (const std::int32_t v : values) words.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << (32 - bits)));
    return WriteSoundFile(path, SF_FORMAT_FLAC | subtype, channels, 44100, words);
}

struct DepthCase {
    int bits;
    int channels;
};

void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.bits << " bits, " << c.channels << " channels"; }

class FlacDepthTest : public ::testing::TestWithParam<DepthCase> {};

// Writes 20000 frames at the given depth, opens them through MultiFormatSource, and checks the
// detected kind, texts, length, rate and channels before comparing every sample.
TEST_P(FlacDepthTest, DecodesEverySampleAsWritten) {
    const DepthCase c = GetParam();
    test::TempDir dir;
    const std::string path = dir.File("track.flac");
    const std::int64_t frames = 20000;
    const auto values = Signal(frames, c.channels, c.bits);
    ASSERT_TRUE(WriteFlac(path, values, c.channels, c.bits));

    MultiFormatSource source;
    source.Configure(4096, 2, 44100);
    ASSERT_EQ(source.Open(path.c_str(), 0), 1);
    EXPECT_EQ(source.CurrentKind(), SourceKind::Flac);
    EXPECT_STREQ(source.GetKindText(), "FLAC Audio File");
    EXPECT_STREQ(source.GetFormatText(), "FLAC Lossless");
    EXPECT_EQ(source.GetLength(), frames);
    EXPECT_EQ(source.GetSampleRate(), 44100);
    EXPECT_EQ(source.GetChannels(), c.channels);
    EXPECT_EQ(source.GetPreferredReadFrames(), 20480);

    const auto channels = static_cast<std::uint32_t>(c.channels);
    std::vector<std::int16_t> shorts(values.size());
    std::vector<double> doubles(values.size());
    // Reads shorts in consecutive 3000-frame calls, with the last one covering 2000 frames (6 *
    // 3000 + 2000 = 20000). It then rewinds and reads all doubles in a single call.
    for (std::int64_t at = 0; at < frames; at += 3000) {
        const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(3000, frames - at));
        ScopedAudioThread audioThread;
        source.ReadShort(shorts.data() + at * c.channels, n, channels);
    }
    source.SetPosition(0);
    source.ReadDouble(doubles.data(), static_cast<std::uint32_t>(frames), channels);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::int32_t v = values[i];
        // 8-bit samples scale up by 256 and 16-bit samples pass through unchanged. 24-bit samples
        // scale by 32767 / 8388608 and are rounded, so 8388607 becomes 32767.
        const std::int16_t expectedShort =
            c.bits == 8 ? static_cast<std::int16_t>(v * 256)
            : c.bits == 16 ? static_cast<std::int16_t>(v)
                           : static_cast<std::int16_t>(std::lround(v * 32767.0 / 8388608.0));
        ASSERT_EQ(shorts[i], expectedShort) << "sample " << i;
        // Doubles must be exact: v / 2^(bits-1). For example, 16384 at 16 bits becomes 0.5.
        ASSERT_EQ(doubles[i], std::ldexp(static_cast<double>(v), -(c.bits - 1))) << "sample " << i;
    }
}

// Covers stereo at 16 and 24 bits and mono at 8 and 24 bits.
INSTANTIATE_TEST_SUITE_P(Depths, FlacDepthTest,
                         ::testing::Values(DepthCase{16, 2}, DepthCase{24, 2}, DepthCase{8, 1}, DepthCase{24, 1}));

class FlacSourceTest : public ::testing::Test {
protected:
    // Each test gets 50000 stereo 16-bit frames in a fresh temporary FLAC file and a source
    // configured for 4096 frames.
    void SetUp() override {
        values_ = Signal(kFrames, 2, 16);
        ASSERT_TRUE(WriteFlac(path_, values_, 2, 16));
        source_.Configure(4096, 2, 44100);
    }

    // Frames p..p+n (or the n before p, last first) of what was written, silence outside.
    std::vector<std::int16_t> Expected(std::int64_t p, std::int64_t n, bool backwards = false) const {
        std::vector<std::int16_t> out;
        for (std::int64_t f = 0; f < n; ++f) {
            // Backwards runs list p-1, p-2 and so on, the order a reverse read from position p
            // delivers. Frames outside [0, kFrames) are expected as silence.
            const std::int64_t frame = backwards ? p - 1 - f : p + f;
            for (int ch = 0; ch < 2; ++ch)
                out.push_back(frame >= 0 && frame < kFrames ? static_cast<std::int16_t>(values_[frame * 2 + ch])
                                                            : kSilence16);
        }
        return out;
    }

    static constexpr std::int64_t kFrames = 50000;
    test::TempDir dir_;
    std::string path_ = dir_.File("seek.flac");
    std::vector<std::int32_t> values_;
    FlacSource source_;
};

TEST_F(FlacSourceTest, SeeksToTheExactFrameAndReadsBackwards) {
    ASSERT_EQ(source_.Open(path_.c_str(), 0), 1);
    std::vector<std::int16_t> out(3000 * 2);
    // Seeks in arbitrary order, including backwards to 0, to just before, at and after 4096, to
    // the end itself and before the start. Each 3000-frame read must match exactly.
    for (const std::int64_t p : {std::int64_t{40000}, std::int64_t{0}, std::int64_t{4095}, std::int64_t{4096},
                                 std::int64_t{4097}, std::int64_t{12345}, kFrames - 100, kFrames, std::int64_t{-10}}) {
        source_.SetPosition(p);
        source_.ReadShort(out.data(), 3000, 2);
        ASSERT_EQ(out, Expected(p, 3000)) << "position " << p;
    }
    source_.SetPosition(30000);
    source_.ToggleReverse();
    // Four reverse reads of 2500 frames from 30000. Each read yields frames p-1 down to p-2500,
    // ending at position 20000.
    for (std::int64_t p = 30000; p > 20000; p -= 2500) {
        source_.ReadShort(out.data(), 2500, 2);
        ASSERT_EQ(std::vector<std::int16_t>(out.begin(), out.begin() + 5000), Expected(p, 2500, true)) << p;
    }
    EXPECT_EQ(source_.GetPosition(), 20000);
}

TEST_F(FlacSourceTest, AFrameOf65535SamplesFitsTheBuffer) {
    const std::string wav = dir_.File("big.wav");
    const std::string flac = dir_.File("big.flac");
    std::vector<std::int16_t> shorts(values_.begin(), values_.end());
    ASSERT_TRUE(WriteSoundFile(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, shorts));
    // --lax lets flac use a 65535-sample block, and the whole file is then read in one call.
    ASSERT_TRUE(test::RunQuiet("flac --silent --force --lax --blocksize=65535 -o '" + flac + "' '" + wav + "'"));
    ASSERT_EQ(source_.Open(flac.c_str(), 0), 1);
    std::vector<std::int16_t> out(kFrames * 2);
    source_.ReadShort(out.data(), kFrames, 2);
    EXPECT_EQ(out, Expected(0, kFrames));
}

TEST_F(FlacSourceTest, DamagedAndUnsupportedFiles) {
    const std::string good = test::ReadBytes(path_);
    // A fixed seed makes the noise and the damage the same on every run.
    std::mt19937 random(3);
    std::string noise(50000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    std::vector<std::int16_t> six(6 * 1000, 100);
    const std::string sixPath = dir_.File("six.flac");
    ASSERT_TRUE(WriteSoundFile(sixPath, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 6, 44100, six));
    const std::string wavPath = dir_.File("wave.flac");
    ASSERT_TRUE(WriteSoundFile(wavPath, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, six));
    // Encoded to a pipe, the encoder cannot go back to write the total sample count.
    const std::string unknownLength = dir_.File("unknown.flac");
    ASSERT_TRUE(test::RunQuiet("flac --silent --force-raw-format --endian=little --sign=signed --channels=1 "
                               "--bps=16 --sample-rate=44100 -c - < /dev/zero 2>/dev/null | head -c 20000 > '" +
                               unknownLength + "'"));

    // Empty, random, 4-byte and 60-byte files must each fail to open and leave the length at 0.
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"empty", ""}, {"random", noise}, {"header only", good.substr(0, 4)}, {"metadata only", good.substr(0, 60)}}) {
        SCOPED_TRACE(name);
        const std::string path = dir_.File("bad.flac");
        test::WriteBytes(path, bytes);
        EXPECT_EQ(source_.Open(path.c_str(), 0), 0);
        EXPECT_EQ(source_.GetLength(), 0);
    }
    // Six channels, WAV data under a .flac name, and a stream without a total sample count are all
    // refused.
    for (const std::string& path : {sixPath, wavPath, unknownLength}) EXPECT_EQ(source_.Open(path.c_str(), 0), 0) << path;

    // Truncated: the length ends with the last complete frame, all of which plays; reading past
    // it is silence.
    const std::string truncated = dir_.File("truncated.flac");
    // Half of the file keeps some complete frames. The checks only bound the surviving length
    // between 10000 and 50000 frames.
    test::WriteBytes(truncated, good.substr(0, good.size() / 2));
    ASSERT_EQ(source_.Open(truncated.c_str(), 0), 1);
    const std::int64_t held = source_.GetLength();
    EXPECT_GT(held, 10000);
    EXPECT_LT(held, kFrames);
    std::vector<std::int16_t> out(kFrames * 2);
    source_.ReadShort(out.data(), kFrames, 2);
    EXPECT_EQ(std::vector<std::int16_t>(out.begin(), out.begin() + held * 2), Expected(0, held));
    EXPECT_EQ(out[held * 2], kSilence16);
    EXPECT_EQ(out.back(), kSilence16);

    // Damage in the middle: frames after it decode as written.
    std::string damaged = good;
    // Overwrites 200 bytes in the middle with random bytes. The first 10000 frames, the last 8000
    // frames and a fresh seek to kFrames - 5000 must all decode as written.
    for (int k = 0; k < 200; ++k) damaged[good.size() / 2 + k] = static_cast<char>(random());
    const std::string damagedPath = dir_.File("damaged.flac");
    test::WriteBytes(damagedPath, damaged);
    ASSERT_EQ(source_.Open(damagedPath.c_str(), 0), 1);
    source_.ReadShort(out.data(), kFrames, 2);
    EXPECT_EQ(std::vector<std::int16_t>(out.begin(), out.begin() + 10000 * 2), Expected(0, 10000));
    EXPECT_EQ(std::vector<std::int16_t>(out.end() - 8000 * 2, out.end()), Expected(kFrames - 8000, 8000));
    source_.SetPosition(kFrames - 5000);
    source_.ReadShort(out.data(), 5000, 2);
    EXPECT_EQ(std::vector<std::int16_t>(out.begin(), out.begin() + 5000 * 2), Expected(kFrames - 5000, 5000));
}

}  // namespace
}  // namespace tavu
