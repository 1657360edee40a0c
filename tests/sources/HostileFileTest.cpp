// Files whose headers lie, and paths of every length the system allows, through every decoder
// behind MultiFormatSource: implausible sample rates are refused with the playable range as the
// reason, stated lengths end where the audio does, long paths open, too long ones are refused
// with a reason, and reading a file's properties hands out the same reasons.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "MpegTestFiles.h"
#include "SoundFiles.h"
#include "library/AudioProperties.h"
#include "sources/MultiFormatSource.h"
#include "support/TempDir.h"

namespace tavu {
namespace {

constexpr int kRate = 44100;
constexpr std::int64_t kFrames = 30000;

std::vector<std::int16_t> Ramp(std::int64_t frames, int channels) {
    std::vector<std::int16_t> samples;
    for (std::int64_t i = 0; i < frames * channels; ++i)
        samples.push_back(static_cast<std::int16_t>((i * 37) % 20000 - 10000));
    return samples;
}

void Patch(std::string& bytes, std::size_t at, std::initializer_list<unsigned> values) {
    for (const unsigned value : values) bytes[at++] = static_cast<char>(value);
}

std::size_t Find(const std::string& bytes, const std::string& what) {
    const std::size_t at = bytes.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    return at;
}

// STREAMINFO follows "fLaC" and its block header: the sample rate is the top 20 bits of byte 18
// on, the 36-bit total the low bits of bytes 21 to 25.
void PatchFlacRate(std::string& flac, unsigned rate) {
    flac[18] = static_cast<char>(rate >> 12);
    flac[19] = static_cast<char>((rate >> 4) & 0xFF);
    flac[20] = static_cast<char>((flac[20] & 0x0F) | ((rate & 0x0F) << 4));
}

class HostileFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        const auto samples = Ramp(kFrames, 2);
        ASSERT_TRUE(test::WriteSoundFile(dir_->File("clean.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, kRate, samples));
        ASSERT_TRUE(test::WriteSoundFile(dir_->File("clean.aiff"), SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, kRate, samples));
        ASSERT_TRUE(test::WriteSoundFile(dir_->File("clean.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, kRate, samples));
        ASSERT_TRUE(test::EncodeMp3(test::TestTones(3 * kRate, 2, kRate), 2, kRate, dir_->File("in.wav"),
                                    dir_->File("clean.mp3"), "lame --quiet -b 128 {in} {out}"));
    }
    static void TearDownTestSuite() { delete dir_; }

    static std::string Bytes(const std::string& name) { return test::ReadBytes(dir_->File(name)); }
    static std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = dir_->File(name);
        test::WriteBytes(path, bytes);
        return path;
    }

    static test::TempDir* dir_;
};

test::TempDir* HostileFileTest::dir_ = nullptr;

TEST_F(HostileFileTest, SampleRatesTheEngineCannotPlayAreRefusedWithTheRange) {
    std::string wavHuge = Bytes("clean.wav");
    Patch(wavHuge, 24, {0xFF, 0xFF, 0xFF, 0x7F});  // 2147483647 Hz
    std::string wavLow = Bytes("clean.wav");
    Patch(wavLow, 24, {0xA0, 0x0F, 0, 0});  // 4000 Hz
    // AIFF keeps its rate as an 80-bit float at byte 8 of the COMM chunk's data.
    std::string aiffZero = Bytes("clean.aiff");
    Patch(aiffZero, Find(aiffZero, "COMM") + 16, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    std::string aiffNan = Bytes("clean.aiff");
    Patch(aiffNan, Find(aiffNan, "COMM") + 16, {0x7F, 0xFF, 0xC0, 0, 0, 0, 0, 0, 0, 0});
    std::string flacHigh = Bytes("clean.flac");
    PatchFlacRate(flacHigh, 384000);
    std::string flacLow = Bytes("clean.flac");
    PatchFlacRate(flacLow, 1000);

    const struct {
        const char* name;
        const std::string& bytes;
    } cases[] = {
        {"huge.wav", wavHuge}, {"low.wav", wavLow},     {"zero.aiff", aiffZero},
        {"nan.aiff", aiffNan}, {"high.flac", flacHigh}, {"low.flac", flacLow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.name, c.bytes);
        MultiFormatSource source;
        source.Configure(1024, 2, kRate);
        EXPECT_EQ(source.Open(path.c_str(), 1), 0);
        EXPECT_NE(std::string(source.GetOpenError()).find("8000-192000 Hz"), std::string::npos)
            << source.GetOpenError();
        source.Close();

        library::AudioProperties properties;
        std::string reason;
        EXPECT_FALSE(library::ReadAudioProperties(path, 1, properties, &reason));
        EXPECT_NE(reason.find("8000-192000 Hz"), std::string::npos) << reason;
        EXPECT_EQ(properties.sampleRate, 0);
    }
}

TEST_F(HostileFileTest, StatedLengthsEndWhereTheAudioDoes) {
    // A FLAC header claiming 2^36 - 1 samples.
    std::string flac = Bytes("clean.flac");
    flac[21] = static_cast<char>(flac[21] | 0x0F);
    Patch(flac, 22, {0xFF, 0xFF, 0xFF, 0xFF});
    const std::string flacPath = Write("huge-total.flac", flac);

    // An MP3 whose Info frame counts 0xFFFFFFFF frames: lame's Info tag sits 36 bytes into the
    // first frame of an MPEG-1 stereo stream, the frame count after its flags.
    std::string mp3 = Bytes("clean.mp3");
    const std::size_t info = Find(mp3, "Info");
    ASSERT_EQ(info, 36u);
    Patch(mp3, info + 8, {0xFF, 0xFF, 0xFF, 0xFF});
    const std::string mp3Path = Write("huge-count.mp3", mp3);
    const std::int64_t mp3Frames = test::DecodeWithMpg123(dir_->File("clean.mp3")).Frames();

    // Whatever follows the last frame (an ID3v1 tag, padding, another program's tag) costs no
    // audio.
    const std::string clean = Bytes("clean.flac");
    const std::string id3v1 = "TAG" + std::string(125, 'x');
    for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"id3v1.flac", clean + id3v1},
                                      {"zeros.flac", clean + std::string(3000, '\0')},
                                      {"huge-total-and-tag.flac", flac + id3v1}}) {
        SCOPED_TRACE(name);
        MultiFormatSource source;
        source.Configure(4096, 2, kRate);
        ASSERT_EQ(source.Open(Write(name, bytes).c_str(), 1), 1);
        EXPECT_EQ(source.GetLength(), kFrames);
    }

    for (const int flag : {0, 1}) {
        SCOPED_TRACE(flag);
        MultiFormatSource source;
        source.Configure(4096, 2, kRate);
        ASSERT_EQ(source.Open(flacPath.c_str(), flag), 1);
        EXPECT_EQ(source.GetLength(), kFrames);
        std::vector<std::int16_t> out(4096 * 2);
        source.SetPosition(kFrames - 10);
        source.ReadShort(out.data(), 4096, 2);
        const auto written = Ramp(kFrames, 2);
        EXPECT_EQ(std::vector<std::int16_t>(out.begin(), out.begin() + 20),
                  std::vector<std::int16_t>(written.end() - 20, written.end()));
        EXPECT_EQ(out[20], kSilence16);
        source.Close();

        // The count cannot be used, and with it the encoder's padding: the length is every frame
        // the file holds, less the encoder's delay.
        ASSERT_EQ(source.Open(mp3Path.c_str(), flag), 1);
        EXPECT_GE(source.GetLength(), mp3Frames);
        EXPECT_LT(source.GetLength(), mp3Frames + 1152);
        EXPECT_EQ(source.GetAvailableLength(), source.GetLength());
        source.Close();
    }
    library::AudioProperties properties;
    ASSERT_TRUE(library::ReadAudioProperties(mp3Path, 1, properties));
    EXPECT_LT(properties.length, mp3Frames + 1152);
    EXPECT_EQ(properties.bitRate, 128000);
}

TEST_F(HostileFileTest, EveryDecoderOpensPathsUpToThePlatformLimitAndSaysWhyOthersFail) {
    // Folders of 200-byte names until the path nears PATH_MAX; each file is opened on the way
    // down, past libsndfile's own 1024-byte limit and past 2080 bytes.
    const std::string names[] = {"clean.wav", "clean.aiff", "clean.flac", "clean.mp3"};
    std::filesystem::path folder = dir_->path();
    bool tried[3] = {false, false, false};
    while (folder.string().size() + 220 < PATH_MAX) {
        folder /= std::string(200, 'd');
        std::filesystem::create_directory(folder);
        const std::size_t length = folder.string().size() + 12;
        const int band = length > 3500 ? 2 : length > 2080 ? 1 : length > 1024 ? 0 : -1;
        if (band < 0 || tried[band]) continue;
        tried[band] = true;
        for (const std::string& name : names) {
            const std::string path = (folder / name).string();
            SCOPED_TRACE(path.size());
            SCOPED_TRACE(name);
            test::WriteBytes(path, Bytes(name));
            MultiFormatSource source;
            source.Configure(1024, 2, kRate);
            EXPECT_EQ(source.Open(path.c_str(), 1), 1) << source.GetOpenError();
            EXPECT_EQ(source.GetPath(), path);
            source.Close();
            library::AudioProperties properties;
            EXPECT_TRUE(library::ReadAudioProperties(path, 1, properties));
        }
    }
    EXPECT_TRUE(tried[0] && tried[1] && tried[2]);

    const std::string tooLong = "/" + std::string(PATH_MAX, 'x') + ".wav";
    std::filesystem::create_directory(dir_->File("folder.wav"));
    const struct {
        std::string path;
        const char* reason;
    } refusals[] = {
        {tooLong, "the path is"},
        {dir_->File("missing.wav"), "No such file or directory"},
        {dir_->File("missing.flac"), "No such file or directory"},
        {dir_->File("missing.mp3"), "No such file or directory"},
        {dir_->File("folder.wav"), "regular file"},
        {dir_->File("music.ogg"), "no decoder reads files with the extension .ogg"},
        {"a.b", "too short"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.path.substr(0, 120));
        MultiFormatSource source;
        source.Configure(1024, 2, kRate);
        EXPECT_EQ(source.Open(refusal.path.c_str(), 1), 0);
        EXPECT_NE(std::string(source.GetOpenError()).find(refusal.reason), std::string::npos) << source.GetOpenError();
        source.Close();
        library::AudioProperties properties;
        std::string reason;
        EXPECT_FALSE(library::ReadAudioProperties(refusal.path, 1, properties, &reason));
        EXPECT_NE(reason.find(refusal.reason), std::string::npos) << reason;
    }
}

TEST_F(HostileFileTest, PropertiesComeFromTheOneDecoderAndMatchAFullSource) {
    for (const std::string name : {"clean.wav", "clean.aiff", "clean.flac", "clean.mp3"}) {
        SCOPED_TRACE(name);
        const std::string path = dir_->File(name);
        library::AudioProperties properties;
        std::string reason = "stale";
        ASSERT_TRUE(library::ReadAudioProperties(path, 1, properties, &reason));
        EXPECT_EQ(reason, "");
        MultiFormatSource source;
        source.Configure(2048, 2, kRate);
        ASSERT_EQ(source.Open(path.c_str(), 1), 1);
        EXPECT_EQ(properties.sampleRate, source.GetSampleRate());
        EXPECT_EQ(properties.length, source.GetLength());
        EXPECT_EQ(properties.channels, source.GetChannels());
        EXPECT_EQ(properties.bitRate, source.GetBitRate());
        EXPECT_EQ(properties.kindText, source.GetKindText());
        EXPECT_EQ(properties.formatText, source.GetFormatText());
    }
}

}  // namespace
}  // namespace tavu
