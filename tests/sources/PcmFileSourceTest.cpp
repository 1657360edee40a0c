// PcmFileSource on WAV and AIFF files the tests write with libsndfile: decoded samples against the
// samples written, seeking, and damaged or unsupported files.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "SoundFiles.h"
#include "core/RealtimeGuard.h"
#include "sources/PcmFileSource.h"
#include "support/TempDir.h"

namespace tavu {
namespace {

using test::WriteSoundFile;

// Sample rate written into every file and expected back.
constexpr int kRate = 44100;
// 3000 frames, so three 1000-frame reads cover each file exactly.
constexpr std::int64_t kFrames = 3000;

// A signal that covers both polarities, full scale and exact zeros.
double Signal(std::int64_t frame, int ch) {
    // Frames 0, 97, 194 and so on are exact zeros.
    if (frame % 97 == 0) return 0.0;
    // Frame 5 reaches full scale, +1 on channel 0 and -1 on the others.
    if (frame == 5) return ch == 0 ? 1.0 : -1.0;
    // Amplitude 0.9 with a frequency and phase that differ per channel, so a swap of channels
    // would show.
    return 0.9 * std::sin(0.013 * static_cast<double>(frame) * (ch + 1) + ch);
}

// 16-bit value of a float sample as the system converts it: full scale 32767, rounded to
// nearest, an exact zero becoming the silence value 1.
std::int16_t FloatTo16(float value) {
    // Clamp, then scale by 32767 and round halves away from zero; for example, 0.5f gives 16383.5,
    // which becomes 16384.
    const long rounded = std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0);
    return rounded == 0 ? kSilence16 : static_cast<std::int16_t>(rounded);
}

// Picks the sample type written to the file and the branch that computes the expectation.
enum class Coding { Pcm16, Pcm24, Float };

struct DecodeCase {
    std::string name;
    int container;  // SF_FORMAT_WAV or SF_FORMAT_AIFF
    Coding coding;
    int channels;
    // Case and spelling vary across cases (wav, WAV, wave, aif, aiff), so extension matching is
    // tested too.
    std::string extension;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

// Writes the case's file and returns the samples ReadShort and ReadDouble must deliver.
struct Expectation {
    std::vector<std::int16_t> shorts;
    std::vector<double> doubles;
};

// Index i runs over interleaved samples: i / channels is the frame and i % channels the channel.
Expectation WriteCase(const DecodeCase& c, const std::string& path) {
    Expectation expected;
    const std::size_t count = static_cast<std::size_t>(kFrames) * c.channels;
    std::vector<std::int16_t> pcm16;
    std::vector<std::int32_t> pcm24;
    std::vector<float> floats;
    for (std::size_t i = 0; i < count; ++i) {
        const double v = Signal(static_cast<std::int64_t>(i) / c.channels, static_cast<int>(i) % c.channels);
        switch (c.coding) {
            case Coding::Pcm16: {
                // 16-bit integer codings keep exact zeros as 0; only the float path turns zero
                // into silence.
                const auto s = static_cast<std::int16_t>(std::lround(v * 32767));
                pcm16.push_back(s);
                expected.shorts.push_back(s);
                // Doubles are expected at s/32768, so full-scale 32767 reads as just under 1.0.
                expected.doubles.push_back(s / 32768.0);
                break;
            }
            case Coding::Pcm24: {
                const auto s24 = static_cast<std::int32_t>(std::lround(v * 8388607));
                const std::int32_t word = s24 * 256;  // libsndfile's int samples are 32-bit
                pcm24.push_back(word);
                // The expected short is the top 16 bits via an arithmetic shift, i.e. s24 >> 8
                // rounded toward minus infinity: s24 = -1 gives word -256 and then -1.
                expected.shorts.push_back(static_cast<std::int16_t>(word >> 16));
                expected.doubles.push_back(s24 / 8388608.0);
                break;
            }
            case Coding::Float: {
                const auto f = static_cast<float>(v);
                floats.push_back(f);
                // Float files go through the same rounding and zero substitution as FloatTo16.
                expected.shorts.push_back(FloatTo16(f));
                expected.doubles.push_back(f);
                break;
            }
        }
    }
    bool written = false;
    switch (c.coding) {
        case Coding::Pcm16:
            written = WriteSoundFile(path, c.container | SF_FORMAT_PCM_16, c.channels, kRate, pcm16);
            break;
        case Coding::Pcm24:
            written = WriteSoundFile(path, c.container | SF_FORMAT_PCM_24, c.channels, kRate, pcm24);
            break;
        case Coding::Float:
            written = WriteSoundFile(path, c.container | SF_FORMAT_FLOAT, c.channels, kRate, floats);
            break;
    }
    // EXPECT rather than ASSERT because gtest's ASSERT macros need a function returning void.
    EXPECT_TRUE(written) << path;
    return expected;
}

class PcmFileDecode : public ::testing::TestWithParam<DecodeCase> {
protected:
    test::TempDir dir_;
};

TEST_P(PcmFileDecode, DeliversTheWrittenSamples) {
    const DecodeCase& c = GetParam();
    const std::string path = dir_.File("signal." + c.extension);
    const Expectation expected = WriteCase(c, path);

    PcmFileSource source;
    source.Configure(512, 2, kRate);  // blocks of 1000 below cross the 512-frame pieces
    ASSERT_EQ(source.Open(path.c_str(), 0), 1);
    EXPECT_EQ(source.GetLength(), kFrames);
    EXPECT_EQ(source.GetChannels(), c.channels);
    EXPECT_EQ(source.GetSampleRate(), kRate);
    // Every file in these cases gives the same preferred read size.
    EXPECT_EQ(source.GetPreferredReadFrames(), 20480);

    std::vector<std::int16_t> shorts(expected.shorts.size());
    std::vector<double> doubles(expected.doubles.size());
    {
        ScopedAudioThread audioThread;
        for (std::int64_t frame = 0; frame < kFrames; frame += 1000)
            source.ReadShort(shorts.data() + frame * c.channels, 1000, c.channels);
        // The short pass left the position at the end, so this rewinds before the double pass.
        source.SetPosition(0);
        for (std::int64_t frame = 0; frame < kFrames; frame += 1000)
            source.ReadDouble(doubles.data() + frame * c.channels, 1000, c.channels);
    }
    // Exact equality, so the conversion's rounding is tested as well as the data.
    EXPECT_EQ(shorts, expected.shorts);
    EXPECT_EQ(doubles, expected.doubles);
    if (c.coding == Coding::Float) {
        // Float data read as 16-bit must be audio, not the near-silence of unscaled rounding.
        EXPECT_EQ(*std::max_element(shorts.begin(), shorts.end()), 32767);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, PcmFileDecode,
    ::testing::Values(DecodeCase{"Wav16Mono", SF_FORMAT_WAV, Coding::Pcm16, 1, "wav"},
                      DecodeCase{"Wav16Stereo", SF_FORMAT_WAV, Coding::Pcm16, 2, "WAV"},
                      DecodeCase{"Wav24Stereo", SF_FORMAT_WAV, Coding::Pcm24, 2, "wave"},
                      DecodeCase{"WavFloatMono", SF_FORMAT_WAV, Coding::Float, 1, "wav"},
                      DecodeCase{"WavFloatStereo", SF_FORMAT_WAV, Coding::Float, 2, "wav"},
                      DecodeCase{"Aiff16Stereo", SF_FORMAT_AIFF, Coding::Pcm16, 2, "aiff"},
                      DecodeCase{"Aiff24Mono", SF_FORMAT_AIFF, Coding::Pcm24, 1, "aif"},
                      DecodeCase{"AiffFloatStereo", SF_FORMAT_AIFF, Coding::Float, 2, "aiff"}),
    [](const auto& test) { return test.param.name; });

// Codings whose 16-bit reads libsndfile would not deliver at full scale go through float
// conversion: the result follows libsndfile's float samples, and digital silence becomes 1.
TEST(PcmFileSource, OtherCodingsReadAsShortThroughFloat) {
    test::TempDir dir;
    // Values exactly on 1/8 steps plus an exact zero at index 0 for the silence check.
    const std::vector<double> written = {0.0, 0.5, -0.5, 0.25, -0.75, 0.0, 0.125, -1.0};
    const struct {
        const char* name;
        int format;
    } codings[] = {
        {"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
        {"s8.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8},
        {"s32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32},
        {"double.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE},
    };
    for (const auto& coding : codings) {
        SCOPED_TRACE(coding.name);
        const std::string path = dir.File(coding.name);
        ASSERT_TRUE(WriteSoundFile(path, coding.format, 1, kRate, written));

        SF_INFO info{};
        // Reading the same file directly gives libsndfile's own floats, which already include each
        // coding's quantization, and they serve as the reference.
        SNDFILE* direct = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(direct, nullptr);
        std::vector<float> floats(written.size());
        ASSERT_EQ(sf_readf_float(direct, floats.data(), static_cast<sf_count_t>(floats.size())),
                  static_cast<sf_count_t>(floats.size()));
        sf_close(direct);

        PcmFileSource source;
        source.Configure(3, 1, kRate);
        ASSERT_EQ(source.Open(path.c_str(), 0), 1);
        std::vector<std::int16_t> shorts(written.size());
        {
            ScopedAudioThread audioThread;
            source.ReadShort(shorts.data(), static_cast<std::uint32_t>(shorts.size()), 1);
        }
        for (std::size_t i = 0; i < shorts.size(); ++i) EXPECT_EQ(shorts[i], FloatTo16(floats[i])) << i;
        // written[0] is 0.0, so the first sample must be silence rather than 0.
        EXPECT_EQ(shorts[0], kSilence16);
    }
}

TEST(PcmFileSource, SeeksForwardsBackwardsAndOutsideTheFile) {
    test::TempDir dir;
    const DecodeCase c{"seek", SF_FORMAT_WAV, Coding::Pcm16, 2, "wav"};
    const std::string path = dir.File("seek.wav");
    const Expectation expected = WriteCase(c, path);
    // Expected 16-bit value at a frame and channel in the interleaved stereo expectation.
    auto frameAt = [&](std::int64_t frame, int ch) { return expected.shorts[frame * 2 + ch]; };

    PcmFileSource source;
    source.Configure(256, 2, kRate);
    ASSERT_EQ(source.Open(path.c_str(), 0), 1);
    std::vector<std::int16_t> out(600);
    // Each read runs with an audio-thread guard in scope.
    auto read = [&](std::uint32_t frames) {
        ScopedAudioThread audioThread;
        source.ReadShort(out.data(), frames, 2);
    };

    source.SetPosition(1234);
    read(100);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(out[i * 2 + 1], frameAt(1234 + i, 1)) << i;

    source.SetPosition(2000);
    source.ToggleReverse();
    // Reverse reading from position 2000 delivers 1999, 1998 and so on; after 300 frames the
    // position is 2000 - 300 = 1700.
    read(300);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(out[i * 2], frameAt(1999 - i, 0)) << i;
    EXPECT_EQ(source.GetPosition(), 1700);

    // Back to forwards at the end: the last 10 frames, then silence.
    source.ToggleReverse();
    // 2990: of the 30 frames read, 10 are real and 20 lie past the end.
    source.SetPosition(kFrames - 10);
    read(30);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(out[i * 2], frameAt(kFrames - 10 + i, 0)) << i;
    // Samples 20 to 59 are frames 10 to 29 of both channels, all past the end.
    for (int i = 20; i < 60; ++i) ASSERT_EQ(out[i], kSilence16) << i;
}

// A file whose data ends before the frame count its header states: whatever length the source
// reports, the frames that are not there come out as silence, never as stale buffer content.
TEST(PcmFileSource, DataEndingBeforeTheStatedLengthReadsAsSilence) {
    test::TempDir dir;
    const std::vector<std::int16_t> written(1000, 777);  // mono, 1000 frames
    for (const auto& [name, container] : {std::pair{"short.wav", SF_FORMAT_WAV}, std::pair{"short.aiff", SF_FORMAT_AIFF}}) {
        SCOPED_TRACE(name);
        const std::string path = dir.File(name);
        ASSERT_TRUE(WriteSoundFile(path, container | SF_FORMAT_PCM_16, 1, kRate, written));
        // Cut the file 300 frames into its audio: the header still states 1000 frames.
        std::string bytes = test::ReadBytes(path);
        // Each mono 16-bit frame is 2 bytes, so 1400 bytes are removed.
        bytes.resize(bytes.size() - 700 * 2);
        test::WriteBytes(path, bytes);

        PcmFileSource source;
        source.Configure(64, 1, kRate);
        ASSERT_EQ(source.Open(path.c_str(), 0), 1);
        // Prefilled with 12345 so stale or unwritten output cannot pass as silence or data.
        std::vector<std::int16_t> out(400, 12345);
        std::vector<double> outDouble(400, 12345.0);
        {
            ScopedAudioThread audioThread;
            // From position 200, frames 200 to 299 exist (100 values) and the next 300 frames of
            // the read are missing.
            source.SetPosition(200);
            source.ReadShort(out.data(), 400, 1);
            source.SetPosition(200);
            source.ReadDouble(outDouble.data(), 400, 1);
        }
        for (int i = 0; i < 100; ++i) {
            ASSERT_EQ(out[i], 777) << i;
            // 777/32768 is exactly representable, so equality holds.
            ASSERT_EQ(outDouble[i], 777 / 32768.0) << i;
        }
        for (int i = 100; i < 400; ++i) {
            ASSERT_EQ(out[i], kSilence16) << i;
            ASSERT_EQ(outDouble[i], kSilence) << i;
        }
    }
}

// A canonical 44-byte WAV header for 16-bit PCM with the given fields.
std::string WavHeader(std::uint16_t channels, std::uint32_t rate, std::uint32_t dataBytes) {
    std::string header;
    // Fields are little-endian: least significant byte first.
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) header.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto put16 = [&](std::uint16_t v) {
        header.push_back(static_cast<char>(v & 0xFF));
        header.push_back(static_cast<char>(v >> 8));
    };
    header += "RIFF";
    // The RIFF size counts everything after this field: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data chunk header, which gives 36 plus the data.
    put32(36 + dataBytes);
    header += "WAVEfmt ";
    put32(16);
    // Format tag 1 is integer PCM; then come channels, rate, byte rate, block align and 16 bits
    // per sample.
    put16(1);
    put16(channels);
    put32(rate);
    // Byte rate and block align assume 2 bytes per sample.
    put32(rate * channels * 2);
    put16(static_cast<std::uint16_t>(channels * 2));
    put16(16);
    header += "data";
    put32(dataBytes);
    return header;
}

TEST(PcmFileSource, RefusesDamagedAndUnsupportedFiles) {
    test::TempDir dir;
    // Fixed seed, so the noise file is the same on every run.
    std::mt19937 random(20240611);
    std::string noise(8192, '\0');
    for (char& byte : noise) byte = static_cast<char>(random() & 0xFF);
    std::string headerCut = WavHeader(2, kRate, 4000) + std::string(4000, '\x10');
    // 30 bytes stops inside the fmt chunk, before any data chunk.
    headerCut.resize(30);

    const struct {
        const char* name;
        std::string bytes;
    } files[] = {
        {"empty.wav", ""},
        {"noise.wav", noise},
        {"noise.aiff", noise},
        {"headercut.wav", headerCut},
        {"text.wav", "this is not a sound file\n"},
        {"zerorate.wav", WavHeader(1, 0, 2000) + std::string(2000, '\x10')},
        {"zerochannels.wav", WavHeader(0, kRate, 2000) + std::string(2000, '\x10')},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const std::string path = dir.File(file.name);
        test::WriteBytes(path, file.bytes);
        // A fresh source for each file, so one refusal cannot affect the next.
        PcmFileSource source;
        source.Configure(64, 2, kRate);
        EXPECT_EQ(source.Open(path.c_str(), 0), 0);
        EXPECT_EQ(source.GetLength(), 0);
        EXPECT_EQ(source.GetSampleRate(), 0);
        EXPECT_STREQ(source.GetPath(), "");
        std::int16_t out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
        // Even after a refused Open, a read must overwrite all 8 prefilled 9s with silence.
        source.ReadShort(out, 4, 2);
        for (std::int16_t sample : out) EXPECT_EQ(sample, kSilence16);
    }

    // Six channels are more than the conversion handles.
    const std::string surround = dir.File("surround.wav");
    // 600 samples over 6 channels make 100 frames.
    ASSERT_TRUE(WriteSoundFile(surround, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 6, kRate, std::vector<std::int16_t>(600, 5)));
    PcmFileSource source;
    EXPECT_EQ(source.Open(surround.c_str(), 0), 0);
    // The refusal leaves no channel count behind.
    EXPECT_EQ(source.GetChannels(), 0);

    // A missing file, and reopening after a refusal works.
    EXPECT_EQ(source.Open(dir.File("missing.wav").c_str(), 0), 0);
    const std::string good = dir.File("good.wav");
    ASSERT_TRUE(WriteSoundFile(good, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, kRate, std::vector<std::int16_t>(600, 5)));
    // The same source, after two refusals, opens a valid file; its 600 stereo samples give a
    // length of 300 frames.
    EXPECT_EQ(source.Open(good.c_str(), 0), 1);
    EXPECT_EQ(source.GetLength(), 300);
}

}  // namespace
}  // namespace tavu
