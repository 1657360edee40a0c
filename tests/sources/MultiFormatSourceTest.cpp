// MultiFormatSource: which paths it opens, that a failed Open keeps the decoder current until
// Close, and that every call reaches the current decoder (or is harmless with none).
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

#include "SoundFiles.h"
#include "core/RealtimeGuard.h"
#include "sources/MultiFormatSource.h"
#include "support/TempDir.h"

namespace tavu {
namespace {

class MultiFormatSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::int16_t> samples;
        for (int frame = 0; frame < 500; ++frame) {
            samples.push_back(static_cast<std::int16_t>(10 * frame + 3));
            samples.push_back(static_cast<std::int16_t>(-10 * frame));
        }
        ASSERT_TRUE(test::WriteSoundFile(wav_, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, samples));
        source_.Configure(128, 2, 44100);
    }

    test::TempDir dir_;
    const std::string wav_ = dir_.File("take.wav");
    MultiFormatSource source_;
};

TEST_F(MultiFormatSourceTest, RefusesPathsNoFamilyCanRead) {
    for (const char* path : {static_cast<const char*>(nullptr), "", "a.w", "abc", "/music/song.ogg", "/music/clip.mp4"}) {
        SCOPED_TRACE(path ? path : "(null)");
        EXPECT_EQ(source_.Open(path, 0), 0);
        EXPECT_EQ(source_.CurrentKind(), SourceKind::None);
    }
    // Nothing became current, so a readable file opens right after.
    EXPECT_EQ(source_.Open(wav_.c_str(), 0), 1);
}

TEST_F(MultiFormatSourceTest, FailedOpenKeepsTheDecoderCurrentUntilClose) {
    EXPECT_EQ(source_.Open(dir_.File("missing.wav").c_str(), 0), 0);
    EXPECT_EQ(source_.CurrentKind(), SourceKind::PcmFile);
    EXPECT_EQ(source_.Open(wav_.c_str(), 0), 0);  // refused: a decoder is current
    source_.Close();
    EXPECT_EQ(source_.CurrentKind(), SourceKind::None);

    // Families whose decoders do not exist yet fail cleanly the same way.
    EXPECT_EQ(source_.Open("/music/song.MP3", 0), 0);
    EXPECT_EQ(source_.CurrentKind(), SourceKind::Mpeg);
    EXPECT_EQ(source_.IsMp3Pro(), 0);
    EXPECT_EQ(source_.GetBitRate(), 0);
    source_.Close();
    for (const char* path : {"/music/a.flac", "/cd/Track01.cda"}) {
        EXPECT_EQ(source_.Open(path, 0), 0) << path;
        EXPECT_NE(source_.CurrentKind(), SourceKind::None) << path;
        source_.Close();
    }

    EXPECT_EQ(source_.Open(wav_.c_str(), 0), 1);
}

TEST_F(MultiFormatSourceTest, ForwardsToTheOpenDecoder) {
    ASSERT_EQ(source_.Open(wav_.c_str(), 1), 1);
    EXPECT_EQ(source_.CurrentKind(), SourceKind::PcmFile);
    EXPECT_EQ(source_.GetSampleRate(), 48000);
    EXPECT_EQ(source_.GetChannels(), 2);
    EXPECT_EQ(source_.GetLength(), 500);
    EXPECT_EQ(source_.GetAvailableLength(), 500);
    EXPECT_EQ(source_.GetPreferredReadFrames(), 20480);
    EXPECT_EQ(source_.Idle(), 0);
    EXPECT_EQ(source_.GetPath(), wav_);
    EXPECT_STREQ(source_.GetKindText(), "Wave Audio File");
    EXPECT_STREQ(source_.GetFormatText(), "Uncompressed Wave");
    EXPECT_EQ(source_.IsMp3Pro(), 0);

    source_.BeginDeferral();
    EXPECT_EQ(source_.IsDeferring(), 1);
    source_.SetPosition(100);
    source_.ToggleReverse();
    EXPECT_EQ(source_.GetPosition(), 100);
    EXPECT_EQ(source_.IsReverse(), 1);
    source_.StopHook();  // the chain's stop hook ends the deferral
    EXPECT_EQ(source_.IsDeferring(), 0);

    std::int16_t mono[2];
    {
        ScopedAudioThread audioThread;
        source_.ReadShort(mono, 2, 1);  // frames 99 and 98, averaged to one channel
    }
    EXPECT_EQ(mono[0], 2);  // (993 + -990) / 2 = 1.5, rounded away from zero
    EXPECT_EQ(mono[1], 2);  // (983 + -980) / 2
    EXPECT_EQ(source_.GetPosition(), 98);
    EXPECT_EQ(source_.DirectionParity(0), 1);

    source_.Close();
    EXPECT_EQ(source_.CurrentKind(), SourceKind::None);
    EXPECT_EQ(source_.GetLength(), 0);
    EXPECT_STREQ(source_.GetPath(), "");
    EXPECT_STREQ(source_.GetKindText(), "");
}

TEST_F(MultiFormatSourceTest, ClosedSourceReadsSilenceAndAnswersZero) {
    double out[4] = {3, 3, 3, 3};
    {
        ScopedAudioThread audioThread;
        source_.ReadDouble(out, 2, 2);
    }
    for (double sample : out) EXPECT_EQ(sample, kSilence);
    source_.SetPosition(10);
    source_.ToggleReverse();
    EXPECT_EQ(source_.GetPosition(), 0);
    EXPECT_EQ(source_.IsReverse(), 0);
    EXPECT_EQ(source_.GetSampleRate(), 0);
    EXPECT_EQ(source_.GetPreferredReadFrames(), 0);
}

TEST_F(MultiFormatSourceTest, ConfigureSurvivesCloseAndReopen) {
    ASSERT_EQ(source_.Open(wav_.c_str(), 0), 1);
    source_.Close();
    ASSERT_EQ(source_.Open(wav_.c_str(), 0), 1);
    // Stereo read as mono needs the conversion buffer sized by the Configure before the first Open.
    std::int16_t mono[300];
    {
        ScopedAudioThread audioThread;
        source_.ReadShort(mono, 300, 1);
    }
    EXPECT_EQ(mono[0], 2);    // (3 + 0) / 2 = 1.5
    EXPECT_EQ(mono[299], 2);  // (2993 + -2990) / 2
}

}  // namespace
}  // namespace tavu
