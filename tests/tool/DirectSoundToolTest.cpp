// The tool on the DirectSound families: tone and play on a card of each playback family, and
// record through the Record family with a No Sound or a DirectSound master.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <filesystem>
#include <fstream>

#include "ToolTestSupport.h"
#include "devices/MmeTestSupport.h"
#include "support/TempDir.h"

namespace tavu::tool::test {
namespace {

namespace fs = std::filesystem;

// A configuration with a six-channel stand-in card playing into a file and a card that captures
// the frames of another file (left 3n, right -5n for frame n, wrapping below 30000).
class DirectSoundToolTest : public ::testing::Test {
protected:
    // Writes three seconds of interleaved 16-bit stereo frames for the capture card to read back,
    // then builds the card configuration that points at that file and at `played`.
    void SetUp() override {
        std::ofstream input(dir.File("input.raw"), std::ios::binary);
        // 3 * 44100 = 132300 frames, more than the 22050 frames the record test reads.
        for (int n = 0; n < 3 * 44100; ++n) {
            const std::int16_t frame[2] = {LeftAt(n), RightAt(n)};
            input.write(reinterpret_cast<const char*>(frame), sizeof frame);
        }
        // The unit card's plug converts to six channels and its file plugin writes raw frames to
        // `played`. The mic card reads input.raw as its input and discards its own output.
        config.emplace(dir, "pcm.tavu_unit { type plug slave { pcm { type file slave.pcm null file \"" + played +
                                "\" format raw } channels 6 } hint { show on description \"TAVU USB Controller\" } }\n"
                                "ctl.tavu_unit { type hw card 0 }\n"
                                "pcm.tavu_mic { type file slave.pcm null file \"/dev/null\" infile \"" +
                                dir.File("input.raw") +
                                "\" format raw hint { show on description \"Tavu Mic\" } }\n"
                                "ctl.tavu_mic { type hw card 0 }\n");
    }
    // The modulo keeps values inside int16: LeftAt(10001) = 30003 % 30000 = 3, and RightAt(6000) =
    // -(30000 % 30000) = 0.
    static std::int16_t LeftAt(int n) { return static_cast<std::int16_t>((n * 3) % 30000); }
    static std::int16_t RightAt(int n) { return static_cast<std::int16_t>(-((n * 5) % 30000)); }

    tavu::test::TempDir dir;
    const std::string played = dir.File("unit.raw");
    std::optional<tavu::test::AlsaTestConfig> config;
};

TEST_F(DirectSoundToolTest, ToneAndPlayRunOnTheUnitCardInEachPlaybackFamily) {
    const std::string track = dir.File("track.wav");
    ASSERT_TRUE(WriteToneWav(track, 1.0));
    for (const char* spec : {"[dev]:2;[id]:tavu_unit;", "[dev]:4;[id]:tavu_unit;"}) {
        for (const bool play : {false, true}) {
            SCOPED_TRACE(std::string(spec) + (play ? " play" : " tone"));
            // Removing the file first makes the existence check below prove that this run wrote
            // it.
            fs::remove(played);
            const ToolRun run = play ? Tool({"play", "--device", spec, "--file", track, "--seconds", "0.3"})
                                     : Tool({"tone", "--device", spec, "--seconds", "0.3", "--frames", "448"});
            EXPECT_EQ(run.exitCode, 0) << run.out;
            EXPECT_EQ(Value(run.out, "device"), spec);
            ASSERT_TRUE(fs::exists(played));
            EXPECT_GT(fs::file_size(played), 0u);
            // Assumes 16-bit samples: six channels times two bytes is 12 bytes a frame, so a
            // partial frame leaves a remainder.
            EXPECT_EQ(fs::file_size(played) % 12, 0u) << "six-channel frames";
        }
    }
}

TEST_F(DirectSoundToolTest, RecordCapturesWhatTheCardDeliversIntoAWavFile) {
    // Both masters must give the same capture, checked against the same input frames.
    for (const char* master : {"[dev]:0;[id]:No Sound;", "[dev]:2;[id]:tavu_unit;"}) {
        SCOPED_TRACE(master);
        const std::string out = dir.File("captured.wav");
        const ToolRun run = Tool({"record", "--device", "[dev]:32;[id]:tavu_mic;", "--seconds", "0.5", "--out", out,
                                  "--master", master, "--frames", "512"});
        ASSERT_EQ(run.exitCode, 0) << run.out;
        // 0.5 s at 44100 Hz = 22050 frames.
        EXPECT_EQ(Value(run.out, "captured-frames"), "22050");
        EXPECT_EQ(Value(run.out, "frames"), "512");
        EXPECT_EQ(Value(run.out, "master"), master);

        SF_INFO info{};
        SNDFILE* file = sf_open(out.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.samplerate, 44100);
        ASSERT_EQ(info.frames, 22050);
        std::vector<short> samples(static_cast<std::size_t>(info.frames) * 2);
        ASSERT_EQ(sf_readf_short(file, samples.data(), info.frames), info.frames);
        sf_close(file);
        // Compares from frame 0 onward, so a dropped, repeated or shifted frame fails at its first
        // mismatch. ASSERT stops there instead of reporting every later frame.
        for (int n = 0; n < info.frames; ++n) {
            ASSERT_EQ(samples[2 * static_cast<std::size_t>(n)], LeftAt(n)) << "frame " << n;
            ASSERT_EQ(samples[2 * static_cast<std::size_t>(n) + 1], RightAt(n)) << "frame " << n;
        }
    }
}

TEST_F(DirectSoundToolTest, RecordRefusesWhatIsNoRecordDevice) {
    const std::string out = dir.File("never.wav");
    // Covers a playback-only card, a card that is not configured and an unknown family number.
    // Each must fail with exit code 1.
    for (const char* device : {"[dev]:2;[id]:tavu_unit;", "[dev]:32;[id]:tavu_no_such_card;", "[dev]:77;[id]:x;"}) {
        const ToolRun run = Tool({"record", "--device", device, "--seconds", "0.2", "--out", out});
        EXPECT_EQ(run.exitCode, 1) << device;
    }
    // All three cases share one output path, so this single check shows that none of them created
    // a file.
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace tavu::tool::test
