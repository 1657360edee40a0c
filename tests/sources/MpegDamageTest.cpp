// Damaged and foreign input for the MPEG source: Open refuses what holds no MPEG audio, and in a
// damaged file only the damaged part is lost: garbage between frames changes nothing, a broken
// header costs one frame of silence while later frames keep their time, damaged frame data never
// comes out as a burst. Nothing crashes, hangs or reads outside the file.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "MpegTestFiles.h"
#include "SoundFiles.h"
#include "sources/MpegFrameHeader.h"
#include "sources/MpegSource.h"
#include "support/TempDir.h"

namespace tavu {
namespace {

class MpegDamageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        clean_ = dir_->File("clean.mp3");
        const auto tones = test::TestTones(4 * 44100, 2, 44100);
        ASSERT_TRUE(test::EncodeMp3(tones, 2, 44100, dir_->File("in.wav"), clean_, "lame --quiet -b 128 {in} {out}"));
        bytes_ = new std::string(test::ReadBytes(clean_));
        reference_ = new test::ReferenceDecode(test::DecodeWithMpg123(clean_));
        // Frame offsets of the clean file: an Info frame, then CBR frames.
        std::size_t at = 0;
        while (at + 4 <= bytes_->size()) {
            const auto h = ParseMpegFrameHeader(reinterpret_cast<const std::uint8_t*>(bytes_->data() + at));
            if (!h) break;
            frames_.push_back(at);
            at += static_cast<std::size_t>(h->length);
        }
    }
    static void TearDownTestSuite() {
        delete dir_;
        delete bytes_;
        delete reference_;
        frames_.clear();
    }

    // Opens `bytes` as a file, scans it through and decodes it all; false when Open refuses.
    static bool DecodeAll(const std::string& bytes, std::vector<double>* out, std::int64_t* length,
                          const char* name = "damaged.mp3") {
        const std::string path = dir_->File(name);
        test::WriteBytes(path, bytes);
        MpegSource source;
        source.Configure(4096, 2, 44100);
        if (source.Open(path.c_str(), 0) != 1) return false;
        int idles = 0;
        while (source.Idle() != 0) EXPECT_LT(++idles, 100000);
        *length = source.GetLength();
        out->assign(static_cast<std::size_t>(*length) * source.GetChannels(), 0.0);
        for (std::int64_t at = 0; at < *length; at += 4096) {
            const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(4096, *length - at));
            source.ReadDouble(out->data() + at * source.GetChannels(), n, source.GetChannels());
        }
        return true;
    }

    // Frames of the decoded output that differ from the clean decode, within [from, to).
    static std::int64_t Differences(const std::vector<double>& decoded, std::int64_t from, std::int64_t to) {
        std::int64_t count = 0;
        for (std::int64_t i = from * 2; i < to * 2; ++i)
            if (decoded[i] != static_cast<double>(reference_->samples[i])) ++count;
        return count;
    }

    static test::TempDir* dir_;
    static std::string clean_;
    static std::string* bytes_;
    static test::ReferenceDecode* reference_;
    static std::vector<std::size_t> frames_;
};

test::TempDir* MpegDamageTest::dir_ = nullptr;
std::string MpegDamageTest::clean_;
std::string* MpegDamageTest::bytes_ = nullptr;
test::ReferenceDecode* MpegDamageTest::reference_ = nullptr;
std::vector<std::size_t> MpegDamageTest::frames_;

TEST_F(MpegDamageTest, InputWithoutMpegAudioIsRefused) {
    std::mt19937 random(7);
    std::string noise(200000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    std::string onlyTag = "ID3\x03";
    onlyTag += std::string("\0\0\0\0\x10\0", 6) + std::string(2048, '\0');
    struct Case {
        const char* name;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"empty", "", "no MPEG audio frame found at the start of the file"},
        {"random bytes", noise, nullptr},
        {"ID3v2 tag only", onlyTag, "no MPEG audio frame found at the start of the file"},
        {"ots signature", "Ots^Media!" + *bytes_,
         "ROR edivoda (.ots) files are not supported: their frame layout is not known"},
        {"Info frame only", bytes_->substr(0, frames_[1]), "the file holds no MPEG audio frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_->File("bad.mp3");
        test::WriteBytes(path, c.bytes);
        MpegSource source;
        source.Configure(4096, 2, 44100);
        EXPECT_EQ(source.Open(path.c_str(), 0), 0);
        EXPECT_NE(std::string(source.GetOpenError()), "");
        if (c.error != nullptr) {
            EXPECT_STREQ(source.GetOpenError(), c.error);
        }
        EXPECT_EQ(source.GetLength(), 0);
        EXPECT_EQ(source.Idle(), 0);
        std::vector<double> out(200, 5.0);
        source.ReadDouble(out.data(), 100, 2);
        EXPECT_EQ(out[0], kSilence);
    }
    MpegSource source;
    EXPECT_EQ(source.Open(dir_->File("missing.mp3").c_str(), 0), 0);
    EXPECT_STREQ(source.GetOpenError(), "the file cannot be opened: No such file or directory");
}

TEST_F(MpegDamageTest, ATagClaimingMoreThanTheFileHoldsDoesNotHideTheAudio) {
    std::string apeFooter = "APETAGEX";
    apeFooter += std::string("\xd0\x07\0\0", 4);  // version 2000
    apeFooter += std::string("\xff\xff\xff\x7f", 4);  // tag size 0x7fffffff
    apeFooter += std::string(4, '\0') + std::string("\0\0\0\x80", 4) + std::string(8, '\0');
    ASSERT_EQ(apeFooter.size(), 32u);
    const std::string hugeId3v2("ID3\x04\0\0\x7f\x7f\x7f\x7f", 10);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"APE footer of 0x7fffffff bytes", *bytes_ + apeFooter},
        {"ID3v2 header of 256 MB", hugeId3v2 + *bytes_},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> decoded;
        std::int64_t length = 0;
        ASSERT_TRUE(DecodeAll(c.bytes, &decoded, &length));
        EXPECT_EQ(length, reference_->Frames());
        EXPECT_EQ(Differences(decoded, 0, length), 0);
    }
}

TEST_F(MpegDamageTest, GarbageBetweenFramesChangesNothing) {
    std::string bytes = *bytes_;
    // 300 bytes of garbage (with stray sync bytes) after frame 40, 7 bytes after frame 90.
    std::string junk(300, '\x55');
    junk[10] = '\xFF';
    junk[11] = '\xFB';
    bytes.insert(frames_[90], std::string(7, '\xFF'));
    bytes.insert(frames_[40], junk);
    std::vector<double> decoded;
    std::int64_t length = 0;
    ASSERT_TRUE(DecodeAll(bytes, &decoded, &length));
    EXPECT_EQ(length, reference_->Frames());
    EXPECT_EQ(Differences(decoded, 0, length), 0);
}

TEST_F(MpegDamageTest, ABrokenHeaderCostsOneFrameOfSilenceAndKeepsLaterFramesInTime) {
    std::string bytes = *bytes_;
    const std::size_t broken = frames_[60];  // audio frame 59 (frame 0 of the file is the Info frame)
    bytes[broken] = 0;
    bytes[broken + 1] = 0;
    std::vector<double> decoded;
    std::int64_t length = 0;
    ASSERT_TRUE(DecodeAll(bytes, &decoded, &length));
    EXPECT_EQ(length, reference_->Frames());
    const std::int64_t skip = 1105;  // encoder delay 576 + decoder delay 529
    const std::int64_t lostStart = 59 * 1152 - skip;
    EXPECT_EQ(Differences(decoded, 0, lostStart - 1152), 0);
    for (std::int64_t f = lostStart + 600; f < lostStart + 1152; ++f) EXPECT_EQ(decoded[f * 2], 0.0) << f;
    // The decoder restarts after the gap; a few frames later it is back in step exactly.
    EXPECT_EQ(Differences(decoded, lostStart + 6 * 1152, length), 0);
}

TEST_F(MpegDamageTest, TruncatedFilesPlayWhatTheyHold) {
    for (const std::size_t size : {frames_[1] + 3, frames_[2] + 100, bytes_->size() / 2, bytes_->size() - 1}) {
        SCOPED_TRACE(size);
        std::vector<double> decoded;
        std::int64_t length = 0;
        if (!DecodeAll(bytes_->substr(0, size), &decoded, &length)) continue;  // too short to hold a frame
        EXPECT_LE(length, reference_->Frames());
        const std::int64_t whole = std::max<std::int64_t>(0, length - 1152);
        EXPECT_EQ(Differences(decoded, 0, whole), 0);
    }
}

TEST_F(MpegDamageTest, DamagedFrameDataNeverComesOutAsABurst) {
    std::mt19937 random(11);
    std::string bytes = *bytes_;
    for (std::size_t f = 2; f + 1 < frames_.size(); f += 3)
        for (int k = 0; k < 40; ++k) bytes[frames_[f] + 4 + random() % 400] = static_cast<char>(random());
    std::vector<double> decoded;
    std::int64_t length = 0;
    ASSERT_TRUE(DecodeAll(bytes, &decoded, &length));
    EXPECT_EQ(length, reference_->Frames());
    for (const double v : decoded) ASSERT_LE(std::fabs(v), 8.0);
}

}  // namespace
}  // namespace tavu
