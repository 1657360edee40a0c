// WmaSource facing what it must refuse or survive: a plug-in that is absent or too old, files
// that are not WMA audio (empty, noise, another format, video only, DRM-protected), and damaged
// ones (cut short, overwritten, a header that lies about the length).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "MpegTestFiles.h"
#include "SoundFiles.h"
#include "WmaTestFiles.h"
#include "sources/MultiFormatSource.h"
#include "sources/WmaSource.h"
#include "support/TempDir.h"

namespace tavu {
namespace {

using test::ReadBytes;
using test::WriteBytes;

std::uint64_t Read64(const std::string& bytes, std::size_t at) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

void Write64(std::string& bytes, std::size_t at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// The file with a content-encryption object added to its ASF header, as DRM tools write it.
std::string WithContentEncryption(std::string bytes) {
    const unsigned char guid[16] = {0xFB, 0xB3, 0x11, 0x22, 0x23, 0xBD, 0xD2, 0x11,
                                    0xB4, 0xB7, 0x00, 0xA0, 0xC9, 0x55, 0xFC, 0x6E};
    std::string object(reinterpret_cast<const char*>(guid), 16);
    object.append(8, '\0');
    object.append(16, '\0');  // secret, protection type, key id and licence URL, all empty
    Write64(object, 16, object.size());
    Write64(bytes, 16, Read64(bytes, 16) + object.size());
    bytes[24] = static_cast<char>(bytes[24] + 1);  // one more header object
    return bytes.insert(30, object);
}

// The file with its file-properties object claiming a vast number of packets and hours of play.
std::string WithLyingLength(std::string bytes) {
    const unsigned char guid[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                    0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
    const std::size_t at = bytes.find(std::string(reinterpret_cast<const char*>(guid), 16));
    if (at == std::string::npos) return {};
    Write64(bytes, at + 56, 1ull << 40);  // data packets
    Write64(bytes, at + 64, 1ull << 50);  // play duration (100 ns units)
    Write64(bytes, at + 72, 1ull << 50);  // send duration
    return bytes;
}

class WmaRefusalTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::MakeWma(dir_, wma_, "wmav2", 2, 44100, 2.0));
        bytes_ = ReadBytes(wma_);
    }

    test::TempDir dir_;
    const std::string wma_ = dir_.File("good.wma");
    std::string bytes_;
};

TEST_F(WmaRefusalTest, AbsentPluginRefusesWithItsReasonAndDeliversOnlySilence) {
    for (const std::string& path : {dir_.File("no-such-folder/libvexilwma.so"), std::string("libvexilwma.so")}) {
        SCOPED_TRACE(path);
        const WmaPlugin plugin(path);
        EXPECT_FALSE(plugin.Usable());
        EXPECT_FALSE(plugin.Problem().empty());

        WmaSource source(plugin);
        source.Configure(1024, 2, 44100);
        EXPECT_EQ(source.Open(wma_.c_str(), 0), 0);
        EXPECT_EQ(source.GetOpenError(), plugin.Problem());
        EXPECT_EQ(source.GetLength(), 0);
        EXPECT_EQ(source.GetSampleRate(), 0);
        std::vector<double> block(200, 0.5);
        source.ReadDouble(block.data(), 100, 2);
        EXPECT_EQ(block, std::vector<double>(200, 1e-200));
    }
}

// Output and exit status of a shell command.
std::pair<std::string, int> Capture(const std::string& command) {
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return {"", -1};
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    return {output, pclose(pipe)};
}

// A program finds the plug-in only in its own folder: a copy of the tool without the plug-in
// beside it knows no WMA family and says why; with the plug-in copied beside it, it decodes.
TEST_F(WmaRefusalTest, ProgramWithoutThePluginBesideItSaysWhy) {
    namespace fs = std::filesystem;
    const fs::path bin = dir_.path() / "bin";
    fs::create_directories(bin);
    fs::copy_file(TAVU_TOOL_PATH, bin / "tavu-tool");
    const std::string info = "cd '" + dir_.path().string() + "' && '" + (bin / "tavu-tool").string() + "' info '" + wma_ + "'";
    // A plug-in in the working folder must not be picked up.
    fs::copy_file(fs::path(TAVU_TOOL_PATH).parent_path() / WmaPlugin::kLibraryName, dir_.path() / WmaPlugin::kLibraryName);

    const auto [refused, refusedStatus] = Capture(info);
    EXPECT_NE(refusedStatus, 0);
    EXPECT_NE(refused.find("WMA files cannot be decoded"), std::string::npos) << refused;
    EXPECT_NE(refused.find("cannot be loaded"), std::string::npos) << refused;

    fs::copy_file(dir_.path() / WmaPlugin::kLibraryName, bin / WmaPlugin::kLibraryName);
    const auto [decoded, decodedStatus] = Capture(info);
    EXPECT_EQ(decodedStatus, 0) << decoded;
    EXPECT_NE(decoded.find("kind: 4"), std::string::npos) << decoded;
}

TEST_F(WmaRefusalTest, PluginLackingReadCallsIsRefusedAtOpen) {
    const WmaPlugin plugin(TAVU_WMA_PLUGIN_WITHOUT_READS);
    // Its required calls are there, so the plug-in itself loads...
    ASSERT_TRUE(plugin.Usable()) << plugin.Problem();
    // ...but a file it "opens" would play as silence, so the source will not open one.
    WmaSource source(plugin);
    EXPECT_EQ(source.Open(wma_.c_str(), 0), 0);
    EXPECT_NE(std::string(source.GetOpenError()).find("OnReadDoubleSamples"), std::string::npos)
        << source.GetOpenError();
    EXPECT_EQ(source.GetLength(), 0);
}

TEST_F(WmaRefusalTest, FilesThatAreNotPlayableWmaAreRefusedWithAReason) {
    std::mt19937 random(7);
    std::string noise(50000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    std::string headerOnly = bytes_.substr(0, 400);

    const std::string wav = dir_.File("tones.wav");  // MakeWma's input, a valid WAV
    const std::string videoOnly = dir_.File("video_only.wmv");
    ASSERT_TRUE(test::RunQuiet("ffmpeg -nostdin -y -f lavfi -i testsrc=size=64x48:rate=10:duration=1 -c:v wmv2 '" +
                               videoOnly + "'"));
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty.wma", ""},
        {"noise.wma", noise},
        {"wave_renamed.wma", ReadBytes(wav)},
        {"video_only.wmv", ReadBytes(videoOnly)},
        {"protected.wma", WithContentEncryption(bytes_)},
        {"header_only.wma", headerOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.File(c.name);
        WriteBytes(path, c.bytes);
        MultiFormatSource source;
        source.Configure(1024, 2, 44100);
        EXPECT_EQ(source.Open(path.c_str(), 0), 0);
        EXPECT_STRNE(source.GetOpenError(), "");
        EXPECT_EQ(source.GetLength(), 0);
        source.Close();
    }
    WriteBytes(dir_.File("p.wma"), WithContentEncryption(bytes_));
    WmaSource source;
    EXPECT_EQ(source.Open(dir_.File("p.wma").c_str(), 0), 0);
    EXPECT_NE(std::string(source.GetOpenError()).find("DRM"), std::string::npos) << source.GetOpenError();
}

// Damaged files decode to what ffmpeg makes of them, and never to more than the file holds.
TEST_F(WmaRefusalTest, DamagedFilesDecodeAsFfmpegDecodesThem) {
    std::string overwritten = bytes_;
    std::mt19937 random(11);
    for (std::size_t i = bytes_.size() / 3; i < bytes_.size() / 3 + 3000; ++i) overwritten[i] = static_cast<char>(random());
    const std::vector<double> full = test::FfmpegDecode(dir_, wma_);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"cut.wma", bytes_.substr(0, bytes_.size() * 3 / 5)},
        {"overwritten.wma", overwritten},
        {"lying_length.wma", WithLyingLength(bytes_)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        const std::string path = dir_.File(c.name);
        WriteBytes(path, c.bytes);
        const std::vector<double> reference = test::FfmpegDecode(dir_, path);
        const auto frames = static_cast<std::int64_t>(reference.size() / 2);
        MultiFormatSource source;
        source.Configure(1024, 2, 44100);
        ASSERT_EQ(source.Open(path.c_str(), 0), 1) << source.GetOpenError();
        EXPECT_EQ(source.GetLength(), frames);
        EXPECT_LE(source.GetLength(), static_cast<std::int64_t>(full.size() / 2));
        std::vector<double> decoded(reference.size());
        source.ReadDouble(decoded.data(), static_cast<std::uint32_t>(frames), 2);
        EXPECT_EQ(decoded, reference);
        // A seek into the damage and back still lands exactly.
        std::vector<double> block(2 * 2000);
        for (const std::int64_t at : {frames / 2, std::int64_t{100}, frames - 500}) {
            source.SetPosition(at);
            source.ReadDouble(block.data(), 2000, 2);
            EXPECT_EQ(block, test::Expected(reference, 2, at, 2000)) << "at " << at;
        }
    }
}

}  // namespace
}  // namespace tavu
