// tavu-tool on the ASIO family: a JACK server of the test's own is listed by devices, tone and
// play run on it at the server's period, and a server killed and started again mid-run is one
// loss that the run recovers from.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "ToolTestSupport.h"
#include "devices/JackTestSupport.h"
#include "support/TempDir.h"

namespace tavu::tool::test {
namespace {

// Any command other than "tone" gets play's arguments, so the track file is passed only to play.
std::vector<std::string> Arguments(const std::string& command, const std::string& spec, const std::string& track,
                                   const std::string& seconds) {
    if (command == "tone") return {"tone", "--device", spec, "--seconds", seconds};
    return {"play", "--device", spec, "--file", track, "--seconds", seconds};
}

class ToolJackTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_TRUE(WriteToneWav(track, 4.0));
        // The track is written before the server starts, so a skip leaves nothing undone; a
        // non-empty reason from Start means no server is running, and the test is skipped instead
        // of failed.
        if (const std::string why = server.Start(44100, 128); !why.empty()) GTEST_SKIP() << why;
        // Device 16 names the JACK family, and the id carries the server's name.
        spec = "[dev]:16;[id]:JACK " + server.Name() + ";";
    }

    tavu::test::TempDir dir;
    const std::string track = dir.File("track.wav");
    tavu::test::JackServer server;
    std::string spec;
};

TEST_P(ToolJackTest, PlaysAtTheServersRateAndPeriod) {
    const auto devices = Tool({"devices"});
    EXPECT_EQ(devices.exitCode, 0);
    // The devices listing must show the spec, a tab, then "ASIO JACK " and the server's name, on
    // one line.
    EXPECT_NE(devices.out.find(spec + "\tASIO JACK " + server.Name() + "\n"), std::string::npos) << devices.out;

    const auto run = Tool(Arguments(GetParam(), spec, track, "0.5"));
    EXPECT_EQ(run.exitCode, 0) << run.out;
    // The rate and frames come from the server's 44100 and 128, not from the tool's defaults.
    EXPECT_EQ(Value(run.out, "sample-rate"), "44100");
    EXPECT_EQ(Value(run.out, "frames"), "128");
    EXPECT_NE(Value(run.out, "blocks"), "0");
    EXPECT_EQ(Value(run.out, "device-losses"), "0");
}

TEST_P(ToolJackTest, AServerKilledAndStartedAgainIsOneLossAndTheRunRecovers) {
    // The 4-second run has a 4-second track behind it; the server is killed 0.7 s in and is back
    // about 1.2 s in, so the run ends with its device present.
    auto run = std::async(std::launch::async, [&] { return Tool(Arguments(GetParam(), spec, track, "4")); });
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    server.Kill();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Start returns an empty string on success.
    ASSERT_EQ(server.Start(44100, 128), "");
    const auto result = run.get();
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(Value(result.out, "device-losses"), "1") << result.out;
}

TEST(ToolJack, ARateTheServerDoesNotRunAtIsRefused) {
    tavu::test::JackServer server;
    if (const std::string why = server.Start(44100, 128); !why.empty()) GTEST_SKIP() << why;
    const auto run = Tool({"tone", "--device", "[dev]:16;[id]:JACK " + server.Name() + ";", "--seconds", "0.2",
                           "--rate", "48000"});
    EXPECT_NE(run.exitCode, 0) << run.out;
}

// Each TEST_P runs once for tone and once for play.
INSTANTIATE_TEST_SUITE_P(Commands, ToolJackTest, ::testing::Values("tone", "play"));

}  // namespace
}  // namespace tavu::tool::test
