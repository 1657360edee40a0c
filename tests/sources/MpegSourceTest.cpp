// MpegSource on MP3 (and MP2) files that lame and ffmpeg make in the test: stream properties,
// length, decoded samples against a bare libmpg123 decode of the same file (which must match
// exactly, gapless trimming included) and against the encoder's input (within codec error).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "MpegTestFiles.h"
#include "sources/MpegSource.h"
#include "sources/MultiFormatSource.h"
#include "support/TempDir.h"

namespace tavu {
namespace {

using test::EncodeMp3;

// One encoder run per test case: the command template with {in} and {out}, plus the rate and
// channel count of the input, which the decoded stream must report back.
struct Encoding {
    std::string name;
    std::string command;
    int sampleRate;
    int channels;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const Encoding& e, std::ostream* os) { *os << e.name; }

const std::vector<Encoding>& Encodings() {
    // Each entry varies one thing: bitrate mode, header or tag layout, channel count, sample rate,
    // encoder or layer.
    static const std::vector<Encoding> encodings = {
        {"cbr128", "lame --quiet -b 128 {in} {out}", 44100, 2},
        {"vbr_xing", "lame --quiet -V 2 {in} {out}", 44100, 2},
        {"vbr_no_xing", "lame --quiet -V 2 -t {in} {out}", 44100, 2},
        {"id3v2_4k_and_id3v1", "lame --quiet -b 128 --add-id3v2 --pad-id3v2-size 4096 --tt Title --ta Artist {in} {out}",
         44100, 2},
        {"mono", "lame --quiet -m m -b 64 {in} {out}", 44100, 1},
        {"mpeg2_22khz", "lame --quiet -b 64 {in} {out}", 22050, 2},
        {"ffmpeg", "ffmpeg -loglevel error -y -i {in} -c:a libmp3lame -b:a 160k {out}", 48000, 2},
        {"layer2", "ffmpeg -loglevel error -y -i {in} -c:a mp2 -b:a 192k -f mp2 {out}", 44100, 2},
    };
    return encodings;
}

class MpegDecodeTest : public ::testing::TestWithParam<Encoding> {
protected:
    // Input length; for example, 4 s at 48000 Hz is 192000 frames.
    static constexpr std::int64_t kSeconds = 4;
    test::TempDir dir_;
};

// Best correlation of the decoded left channel with the input's over encoder/decoder delays.
double BestCorrelation(const std::vector<double>& input, const std::vector<double>& decoded) {
    // The window starts a third of the way in, away from encoder start-up, and spans 8192 samples;
    // even 4 s at 22050 Hz (88200 samples) leaves room.
    const std::int64_t from = static_cast<std::int64_t>(input.size()) / 3;
    const std::vector<double> window(input.begin() + from, input.begin() + from + 8192);
    double best = -1;
    // Correlation pairs window[i] with decoded[from + lag + i]; the best value over lags 0 to 2500
    // absorbs the delay the codec adds, and -1 is the lowest Pearson value.
    for (std::int64_t lag = 0; lag <= 2500; ++lag) best = std::max(best, test::Correlation(window, decoded, from + lag));
    return best;
}

TEST_P(MpegDecodeTest, DecodesLikeTheBareLibraryAndLikeTheInput) {
    const Encoding& e = GetParam();
    const std::int64_t inputFrames = kSeconds * e.sampleRate;
    const auto input = test::TestTones(inputFrames, e.channels, e.sampleRate);
    const std::string path = dir_.File("track.mp3");
    ASSERT_TRUE(EncodeMp3(input, e.channels, e.sampleRate, dir_.File("in.wav"), path, e.command));
    // The bare decode fixes both the expected length and the exact samples.
    const test::ReferenceDecode reference = test::DecodeWithMpg123(path);
    ASSERT_GT(reference.Frames(), 0);

    MultiFormatSource source;
    source.Configure(4096, 2, 44100);
    ASSERT_EQ(source.Open(path.c_str(), 0), 1);
    // Idle is called until the whole length is available or it reports nothing left to do; the
    // empty body is intended, since the calls are the work.
    while (source.GetAvailableLength() < source.GetLength() && source.Idle() != 0) {
    }
    EXPECT_EQ(source.CurrentKind(), SourceKind::Mpeg);
    EXPECT_STREQ(source.GetKindText(), "MPEG Audio File");
    EXPECT_STREQ(source.GetFormatText(), "MPEG-1, Layer 3");
    EXPECT_EQ(source.IsMp3Pro(), 0);
    EXPECT_GT(source.GetBitRate(), 0);
    EXPECT_EQ(source.GetSampleRate(), e.sampleRate);
    EXPECT_EQ(source.GetChannels(), e.channels);
    // Equal to the bare library's frame count, so the source must trim the file exactly as
    // libmpg123 does.
    EXPECT_EQ(source.GetLength(), reference.Frames());
    EXPECT_EQ(source.GetAvailableLength(), source.GetLength());
    EXPECT_EQ(source.Idle(), 0);

    // Straight through in blocks that do not line up with MPEG frames.
    const std::int64_t length = source.GetLength();
    std::vector<double> decoded(static_cast<std::size_t>(length * e.channels));
    // For 176400 frames this makes 58 blocks of 3001 frames and a last block of 2342.
    for (std::int64_t at = 0; at < length; at += 3001) {
        const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(3001, length - at));
        // The offset is multiplied by the channel count because the buffer is interleaved.
        source.ReadDouble(decoded.data() + at * e.channels, n, static_cast<std::uint32_t>(e.channels));
    }
    std::int64_t mismatches = 0;
    // Exact equality: each float sample must arrive unchanged as a double.
    for (std::size_t i = 0; i < decoded.size(); ++i)
        if (decoded[i] != static_cast<double>(reference.samples[i])) ++mismatches;
    EXPECT_EQ(mismatches, 0);

    std::vector<double> inputLeft, decodedLeft;
    // Only the left channel is compared, taking every channels-th sample; the input is scaled to
    // ±1.
    for (std::int64_t i = 0; i < inputFrames; ++i) inputLeft.push_back(input[i * e.channels] / 32768.0);
    for (std::int64_t i = 0; i < length; ++i) decodedLeft.push_back(decoded[i * e.channels]);
    EXPECT_GT(BestCorrelation(inputLeft, decodedLeft), 0.98);
    // Gapless files are as long as the input and in step with it.
    if (e.name == "cbr128" || e.name == "vbr_xing" || e.name == "id3v2_4k_and_id3v1") {
        EXPECT_EQ(length, inputFrames);
        // Lag 0 with no search: any leftover encoder delay would lower this correlation.
        EXPECT_GT(test::Correlation(inputLeft, decodedLeft, 0), 0.98);
    }
}

// Test names come from Encoding::name.
INSTANTIATE_TEST_SUITE_P(Encodings, MpegDecodeTest, ::testing::ValuesIn(Encodings()),
                         [](const auto& param) { return param.param.name; });

TEST(MpegSourceTest, ShortSamplesTruncateAndSaturateAndAvoidExactZero) {
    test::TempDir dir;
    const std::string path = dir.File("loud.mp3");
    // A square wave at full scale decodes with overshoot beyond 32767.
    std::vector<std::int16_t> square;
    for (int i = 0; i < 44100; ++i) {
        // Full-scale square wave with a 100-sample period (50 high, 50 low), whose encoded form
        // overshoots.
        const std::int16_t v = (i / 50) % 2 ? 32767 : -32767;
        square.push_back(v);
        // The right channel is silent for the first half second, so decoded zeros exercise the
        // rule that turns a zero into 1.
        square.push_back(i < 22050 ? 0 : v);
    }
    ASSERT_TRUE(EncodeMp3(square, 2, 44100, dir.File("in.wav"), path, "lame --quiet -b 320 {in} {out}"));
    const test::ReferenceDecode reference = test::DecodeWithMpg123(path);

    MpegSource source;
    source.Configure(4096, 2, 44100);
    ASSERT_EQ(source.Open(path.c_str(), 0), 1);
    std::vector<std::int16_t> shorts(static_cast<std::size_t>(source.GetLength()) * 2);
    source.ReadShort(shorts.data(), static_cast<std::uint32_t>(source.GetLength()), 2);
    bool sawSaturation = false;
    for (std::size_t i = 0; i < shorts.size(); ++i) {
        const float scaled = reference.samples[i] * 32768.0f;
        // Expected value: scale by 32768, clamp to ±32767, truncate toward zero; for example,
        // 0.99999 gives 32767, 0.5 gives 16384 and -0.00002 (-0.655) truncates to 0 and becomes 1.
        std::int16_t expected = scaled >= 32767.0f    ? 32767
                                : scaled <= -32767.0f ? -32767
                                                      : static_cast<std::int16_t>(scaled);
        if (expected == 0) expected = 1;
        // Checks that the clamp was really exercised, not only the ordinary range.
        sawSaturation |= std::fabs(scaled) > 32767.0f;
        ASSERT_EQ(shorts[i], expected) << "sample " << i;
    }
    EXPECT_TRUE(sawSaturation);
}

}  // namespace
}  // namespace tavu
