// tone and play take the same device text, and on a device that goes away during the run they
// go on, try the device again, and count the losses and the time without the device.
#include <gtest/gtest.h>

#include <alsa/asoundlib.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "ToolTestSupport.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace tavu::tool::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Arguments(const std::string& command, const std::string& spec, const std::string& track,
                             const std::string& seconds) {
    if (command == "tone") return {"tone", "--device", spec, "--seconds", seconds};
    return {"play", "--device", spec, "--file", track, "--seconds", seconds};
}

long long Number(const std::string& out, const std::string& key) {
    const std::string value = Value(out, key);
    return value == "<missing>" ? -1 : std::stoll(value);
}

class ToolDeviceTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { ASSERT_TRUE(WriteToneWav(track, 1.0)); }

    tavu::test::TempDir dir;
    const std::string track = dir.File("track.wav");
};

TEST_P(ToolDeviceTest, AnMmeSpecWithoutAnIdPlaysOnTheDefaultPcm) {
    const std::string played = dir.File("default.raw");
    std::ofstream(dir.File("asound.conf")) << "<" << snd_config_topdir() << "/alsa.conf>\n"
                                           << "pcm.!default { type file file \"" << played
                                           << "\" format raw slave.pcm null }\n";
    const std::vector<std::string> withConfig = {"env", "ALSA_CONFIG_PATH=" + dir.File("asound.conf")};
    const ToolRun run = Tool(Arguments(GetParam(), "[dev]:1;[id]:;", track, "0.2"), withConfig);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(Number(run.out, "device-losses"), 0) << run.out;
    EXPECT_TRUE(fs::exists(played) && fs::file_size(played) > 0);
}

TEST_P(ToolDeviceTest, ALostDeviceIsCountedAndTheRunGoesOnUntilItIsBack) {
    // The device writes into a file through a link. The tool runs with a file size limit, so the
    // device fails once the file is full, as a card does when it is pulled out; by then the link
    // leads to /dev/null, which takes everything, so the next attempt finds the device back.
    const fs::path link = dir.path() / "device.raw";
    const fs::path played = dir.path() / "played.raw";
    { std::ofstream create(played); }
    fs::create_symlink(played, link);
    const std::vector<std::string> limited = {"sh", "-c", "trap '' XFSZ; ulimit -f 4096; exec \"$0\" \"$@\""};
    const std::string spec = "[dev]:1;[id]:file:FILE=" + link.string() + ",FORMAT=raw;";
    auto running = std::async(std::launch::async, [&] { return Tool(Arguments(GetParam(), spec, track, "8"), limited); });

    const bool started = tavu::test::WaitUntil([&] { return fs::file_size(played) > 0; });
    fs::remove(link);
    fs::create_symlink("/dev/null", link);
    const ToolRun run = running.get();
    ASSERT_TRUE(started);

    EXPECT_EQ(run.exitCode, 0) << "the device was back at the end\n" << run.out;
    EXPECT_GE(Number(run.out, "device-losses"), 1) << run.out;
    EXPECT_GT(Number(run.out, "device-lost-ms"), 0) << run.out;
    EXPECT_GT(Number(run.out, "blocks"), 0) << run.out;
}

TEST_P(ToolDeviceTest, ADeviceStillAwayAtTheEndFailsTheRunAfterItsSummary) {
    const std::string spec = "[dev]:1;[id]:file:FILE=/dev/full,FORMAT=raw;";
    const ToolRun run = Tool(Arguments(GetParam(), spec, track, "1.5"));
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_GE(Number(run.out, "device-losses"), 1) << run.out;
    EXPECT_GT(Number(run.out, "device-lost-ms"), 0) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Commands, ToolDeviceTest, ::testing::Values("tone", "play"));

}  // namespace
}  // namespace tavu::tool::test
