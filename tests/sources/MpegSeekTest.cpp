// Exact positioning in MP3 files: reading after SetPosition(p) gives frames p.. of a straight
// decode (CBR, VBR with and without an Info frame, a file behind a 4 KB ID3v2 tag), backwards
// reading, seeks past the part the background scan has reached, and a file that grows while it
// plays.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "MpegTestFiles.h"
#include "SoundFiles.h"
#include "core/ChannelProcessor.h"
#include "core/RealtimeGuard.h"
#include "sources/MpegSource.h"
#include "support/TempDir.h"

namespace tavu {
namespace {

// Frames p..p+n of the reference, as ReadDouble must give them (silence outside the file).
std::vector<double> Slice(const test::ReferenceDecode& ref, std::int64_t p, std::int64_t n, bool backwards = false) {
    std::vector<double> out;
    for (std::int64_t f = 0; f < n; ++f) {
        const std::int64_t frame = backwards ? p - 1 - f : p + f;
        for (int ch = 0; ch < ref.channels; ++ch)
            out.push_back(frame >= 0 && frame < ref.Frames() ? ref.samples[frame * ref.channels + ch] : kSilence);
    }
    return out;
}

class MpegSeekTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        const auto tones = test::TestTones(5 * 44100, 2, 44100);
        const std::vector<std::pair<std::string, std::string>> encodings = {
            {"cbr", "lame --quiet -b 128 {in} {out}"},
            {"vbr_xing", "lame --quiet -V 2 {in} {out}"},
            {"vbr_no_xing", "lame --quiet -V 2 -t {in} {out}"},
            {"id3v2", "lame --quiet -b 160 --add-id3v2 --pad-id3v2-size 4096 --tt Title {in} {out}"},
        };
        for (const auto& [name, command] : encodings) {
            const std::string path = dir_->File(name + ".mp3");
            ASSERT_TRUE(test::EncodeMp3(tones, 2, 44100, dir_->File("in.wav"), path, command));
            files_.push_back({name, path});
        }
        // Long enough (about 3400 frames) that a partial scan would not reach the end.
        const auto longTones = test::TestTones(90 * 44100, 1, 44100);
        longFile_ = dir_->File("long.mp3");
        ASSERT_TRUE(test::EncodeMp3(longTones, 1, 44100, dir_->File("long.wav"), longFile_,
                                    "lame --quiet -m m -V 7 -t --resample 44.1 {in} {out}"));
    }
    static void TearDownTestSuite() {
        delete dir_;
        files_.clear();
    }

    static test::TempDir* dir_;
    static std::vector<std::pair<std::string, std::string>> files_;
    static std::string longFile_;
};

test::TempDir* MpegSeekTest::dir_ = nullptr;
std::vector<std::pair<std::string, std::string>> MpegSeekTest::files_;
std::string MpegSeekTest::longFile_;

TEST_F(MpegSeekTest, ReadingAfterASeekGivesTheFramesOfAStraightDecode) {
    for (const auto& [name, path] : files_) {
        SCOPED_TRACE(name);
        const test::ReferenceDecode ref = test::DecodeWithMpg123(path);
        MpegSource source;
        source.Configure(4096, 2, 44100);
        ASSERT_EQ(source.Open(path.c_str(), 0), 1);
        while (source.Idle() != 0) {
        }
        ASSERT_EQ(source.GetLength(), ref.Frames());
        const std::int64_t end = ref.Frames();
        // Frame boundaries, inside the ring and far from it, backwards and forwards, the end.
        for (const std::int64_t p : {std::int64_t{150000}, std::int64_t{0}, std::int64_t{1}, std::int64_t{1151},
                                     std::int64_t{1152}, std::int64_t{11519}, std::int64_t{99999}, std::int64_t{98000},
                                     std::int64_t{20000}, end - 700, end, std::int64_t{-300}}) {
            SCOPED_TRACE(p);
            source.SetPosition(p);
            std::vector<double> out(3000 * 2);
            {
                ScopedAudioThread audioThread;  // reads of a scanned file allocate nothing
                source.ReadDouble(out.data(), 3000, 2);
            }
            ASSERT_EQ(out, Slice(ref, p, 3000));
            EXPECT_EQ(source.GetPosition(), p + 3000);
        }
    }
}

TEST_F(MpegSeekTest, ReadsBackwardsFromTheRingAndBeyondIt) {
    const auto& [name, path] = files_[1];  // VBR
    const test::ReferenceDecode ref = test::DecodeWithMpg123(path);
    MpegSource source;
    source.Configure(4096, 2, 44100);
    ASSERT_EQ(source.Open(path.c_str(), 0), 1);
    source.SetPosition(100000);
    std::vector<double> warm(2000 * 2);
    source.ReadDouble(warm.data(), 2000, 2);  // decodes up to 102000
    source.ToggleReverse();
    // 12 blocks of 1500 frames: the first few come from the ring, the later ones need new seeks.
    std::int64_t p = 102000;
    for (int block = 0; block < 12; ++block) {
        std::vector<double> out(1500 * 2);
        source.ReadDouble(out.data(), 1500, 2);
        ASSERT_EQ(out, Slice(ref, p, 1500, true)) << "block " << block;
        p -= 1500;
    }
    EXPECT_EQ(source.GetPosition(), p);
}

TEST_F(MpegSeekTest, VbrWithoutInfoFrameKnowsItsExactLengthAtOpenWithEitherFlag) {
    // Nothing in the file states its length: Open walks every frame, so a deck (flag 1, no
    // background scan), the library and a whole decode all get the real length, not an estimate.
    const test::ReferenceDecode ref = test::DecodeWithMpg123(longFile_);
    for (const int flag : {0, 1}) {
        SCOPED_TRACE(flag);
        MpegSource source;
        source.Configure(4096, 1, 44100);
        ASSERT_EQ(source.Open(longFile_.c_str(), flag), 1);
        EXPECT_EQ(source.GetLength(), ref.Frames());
        EXPECT_EQ(source.GetAvailableLength(), ref.Frames());
        EXPECT_EQ(source.Idle(), 0);

        // 85 s in (a seek whose preroll would start on an odd frame), and the last frames.
        for (const std::int64_t p : {std::int64_t{85 * 44100 + 17}, ref.Frames() - 1000}) {
            source.SetPosition(p);
            std::vector<double> out(4000);
            source.ReadDouble(out.data(), 4000, 1);
            EXPECT_EQ(out, Slice(ref, p, 4000));
        }
    }
}

TEST_F(MpegSeekTest, StreamingOpenRewindsAndStillPositionsExactly) {
    const auto& [name, path] = files_[0];
    const test::ReferenceDecode ref = test::DecodeWithMpg123(path);
    MpegSource source;
    source.Configure(4096, 2, 44100);
    ASSERT_EQ(source.Open(path.c_str(), 1), 1);
    EXPECT_EQ(source.Idle(), 0);  // no background scan
    std::vector<double> out(5000 * 2);
    source.ReadDouble(out.data(), 5000, 2);
    source.SetPosition(0);
    source.ReadDouble(out.data(), 5000, 2);
    EXPECT_EQ(out, Slice(ref, 0, 5000));
    source.SetPosition(123456);
    source.ReadDouble(out.data(), 5000, 2);
    EXPECT_EQ(out, Slice(ref, 123456, 5000));
}

TEST_F(MpegSeekTest, AFileThatIsStillBeingWrittenKeepsPlayingAsItGrows) {
    const auto& [name, path] = files_[0];  // CBR with an Info frame
    const test::ReferenceDecode ref = test::DecodeWithMpg123(path);
    const std::string bytes = test::ReadBytes(path);
    const std::string growing = dir_->File("growing.mp3");
    test::WriteBytes(growing, bytes.substr(0, bytes.size() / 2 + 101));  // cut inside a frame

    MpegSource source;
    source.Configure(4096, 2, 44100);
    ASSERT_EQ(source.Open(growing.c_str(), 0), 1);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(source.Idle(), 1);  // waiting for more data
    const std::int64_t before = source.GetAvailableLength();
    EXPECT_LT(before, ref.Frames() / 2 + 2000);
    std::vector<double> out(2000 * 2);
    source.SetPosition(before - 5000);
    source.ReadDouble(out.data(), 2000, 2);
    EXPECT_EQ(out, Slice(ref, before - 5000, 2000));

    {
        std::FILE* file = std::fopen(growing.c_str(), "ab");
        ASSERT_NE(file, nullptr);
        const std::string rest = bytes.substr(bytes.size() / 2 + 101);
        std::fwrite(rest.data(), 1, rest.size(), file);
        std::fclose(file);
    }
    while (source.GetAvailableLength() < source.GetLength() && source.Idle() != 0) {
    }
    EXPECT_EQ(source.GetLength(), ref.Frames());
    // Playback continues from where it was, across the old end.
    source.SetPosition(before - 1000);
    std::vector<double> across(6000 * 2);
    source.ReadDouble(across.data(), 6000, 2);
    EXPECT_EQ(across, Slice(ref, before - 1000, 6000));
}

TEST_F(MpegSeekTest, AFileCutInsideAFrameStopsWaitingAfterAWhile) {
    const auto& [name, path] = files_[2];
    const std::string bytes = test::ReadBytes(path);
    const std::string cut = dir_->File("cut.mp3");
    test::WriteBytes(cut, bytes.substr(0, bytes.size() * 2 / 3 + 55));
    MpegSource source;
    source.Configure(4096, 2, 44100);
    ASSERT_EQ(source.Open(cut.c_str(), 0), 1);
    int idles = 0;
    while (source.Idle() != 0) ASSERT_LT(++idles, 1000);
    EXPECT_EQ(source.GetLength(), source.GetAvailableLength());
    EXPECT_GT(source.GetLength(), 0);
}

}  // namespace
}  // namespace tavu
