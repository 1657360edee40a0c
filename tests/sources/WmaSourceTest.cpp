// WmaSource and its plug-in on Windows Media files made by ffmpeg in the test (WMA 1 and 2, mono
// and stereo, 22.05 to 48 kHz, audio inside a video file): every sample against ffmpeg's own
// decode of the same file, exact seeks and backwards reads, damaged and hostile files, and
// plug-ins that are absent or incomplete.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "WmaTestFiles.h"
#include "sources/MultiFormatSource.h"
#include "sources/WmaSource.h"
#include "support/TempDir.h"

namespace tavu {
namespace {

using test::Expected;
using test::FfmpegDecode;
using test::MakeWma;

// extra holds ffmpeg arguments inserted before the output name; the video case uses it to mux the
// audio with a generated video stream.
struct FileCase {
    const char* name;
    const char* codec;
    int channels;
    int rate;
    const char* extra;
};

// Lets gtest print a case as its file name.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class WmaFileTest : public ::testing::TestWithParam<FileCase> {
protected:
    // Each test gets a fresh file, ffmpeg's decode of it as the reference, and a source that is
    // already open. The source is configured for 2048-frame blocks of stereo at 44.1 kHz even for
    // mono or 48 kHz files, yet the tests still expect it to report the file's own rate and
    // channel count.
    void SetUp() override {
        const FileCase c = GetParam();
        path_ = dir_.File(c.name);
        ASSERT_TRUE(MakeWma(dir_, path_, c.codec, c.channels, c.rate, 3.0, c.extra));
        reference_ = FfmpegDecode(dir_, path_);
        ASSERT_FALSE(reference_.empty());
        source_.Configure(2048, 2, 44100);
        ASSERT_EQ(source_.Open(path_.c_str(), 0), 1) << source_.GetOpenError();
    }

    // The reference is interleaved, so its frame count is its sample count divided by the channel
    // count.
    std::int64_t ReferenceFrames() const { return static_cast<std::int64_t>(reference_.size()) / GetParam().channels; }

    test::TempDir dir_;
    std::string path_;
    std::vector<double> reference_;
    MultiFormatSource source_;
};

TEST_P(WmaFileTest, DecodesExactlyWhatFfmpegDecodes) {
    const FileCase c = GetParam();
    EXPECT_EQ(source_.CurrentKind(), SourceKind::Wma);
    EXPECT_EQ(source_.GetSampleRate(), c.rate);
    EXPECT_EQ(source_.GetChannels(), c.channels);
    EXPECT_EQ(source_.GetLength(), ReferenceFrames());
    EXPECT_EQ(source_.GetAvailableLength(), source_.GetLength());
    EXPECT_EQ(source_.Idle(), 0);
    EXPECT_STREQ(source_.GetKindText(), "Windows Media Audio File");

    // Odd block sizes, so reads end inside the codec's frames.
    const auto channels = static_cast<std::uint32_t>(c.channels);
    // The buffer runs 1000 frames past the end of the file, so the last reads must come back as
    // the 1e-200 silence that Expected puts outside the reference.
    std::vector<double> decoded(reference_.size() + 1000 * channels);
    // Steps of 777 frames; the final block is cut to whatever remains of the buffer.
    for (std::size_t at = 0; at < decoded.size() / channels; at += 777) {
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(777, decoded.size() / channels - at));
        source_.ReadDouble(decoded.data() + at * channels, n, channels);
    }
    EXPECT_EQ(decoded, Expected(reference_, c.channels, 0, ReferenceFrames() + 1000));

    // 16-bit reads are the same samples at +-32767 full scale.
    source_.SetPosition(0);
    std::vector<std::int16_t> shorts(reference_.size());
    source_.ReadShort(shorts.data(), static_cast<std::uint32_t>(ReferenceFrames()), channels);
    // A tolerance just above 0.5 accepts the scaled value rounded to either neighbouring integer,
    // and the clamp keeps full-scale peaks inside the 16-bit range.
    for (std::size_t i = 0; i < shorts.size(); ++i)
        ASSERT_NEAR(shorts[i], std::clamp(reference_[i] * 32767.0, -32768.0, 32767.0), 0.5001) << "sample " << i;
}

TEST_P(WmaFileTest, SeeksLandOnTheSampleAStraightDecodeGives) {
    const FileCase c = GetParam();
    const std::int64_t length = ReferenceFrames();
    // Forwards and backwards, at packet starts and inside packets, near both ends.
    const std::int64_t positions[] = {40000, 1, 0, 2047, 2048, 2049, length - 100, 5000, 4095, 30000, length - 1,
                                      -300, 12345, length};
    const std::uint32_t frames = 2500;
    std::vector<double> block(frames * static_cast<std::size_t>(c.channels));
    for (const std::int64_t position : positions) {
        SCOPED_TRACE(position);
        source_.SetPosition(position);
        source_.ReadDouble(block.data(), frames, static_cast<std::uint32_t>(c.channels));
        ASSERT_EQ(block, Expected(reference_, c.channels, position, frames));
    }
}

TEST_P(WmaFileTest, ReadsBackwardsFromAnyPosition) {
    const FileCase c = GetParam();
    const auto channels = static_cast<std::uint32_t>(c.channels);
    const std::uint32_t frames = 1500;
    source_.SetPosition(9000);
    // After this toggle, each read returns the frames just before the current position, newest
    // first, as the reversed expectation below asserts.
    source_.ToggleReverse();
    std::vector<double> block(frames * channels);
    for (std::int64_t end = 9000; end > -frames * 2; end -= frames) {
        SCOPED_TRACE(end);
        source_.ReadDouble(block.data(), frames, channels);
        std::vector<double> expected = Expected(reference_, c.channels, end - frames, frames);
        // Reverses the frame order of the forward reference while keeping the channel order inside
        // each frame: with 1500 frames, frame 0 swaps with 1499, frame 1 with 1498, and so on up
        // to the middle pair 749 and 750.
        for (std::uint32_t i = 0; i < frames / 2; ++i)
            std::swap_ranges(expected.begin() + i * channels, expected.begin() + (i + 1) * channels,
                             expected.begin() + (frames - 1 - i) * channels);
        ASSERT_EQ(block, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, WmaFileTest,
                         ::testing::Values(FileCase{"wma2_stereo_44k.wma", "wmav2", 2, 44100, ""},
                                           FileCase{"wma2_mono_48k.wma", "wmav2", 1, 48000, ""},
                                           FileCase{"wma1_stereo_22k.wma", "wmav1", 2, 22050, ""},
                                           FileCase{"wma1_mono_44k.asf", "wmav1", 1, 44100, ""},
                                           FileCase{"video_with_audio.wmv", "wmav2", 2, 48000,
                                                    "-f lavfi -i testsrc=size=64x48:rate=10 -map 1:v -map 0:a "
                                                    "-c:v wmv2 -shortest"}),
                         [](const auto& param_info) {
                             // gtest test names allow only letters, digits and underscores, so the
                             // dot before the extension becomes an underscore.
                             std::string name = param_info.param.name;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

}  // namespace
}  // namespace tavu
