// The ASIO family on a real JACK server: a dummy-backend jackd of the test's own, our ports read
// back by a test client, and the server killed while we play.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "ChildTest.h"
#include "DeviceTestSupport.h"
#include "JackTestSupport.h"
#include "devices/AsioDriver.h"
#include "devices/DeviceEnumerator.h"
#include "devices/DeviceErrors.h"
#include "devices/JackAsioDriver.h"

namespace tavu {
namespace {

using test::CountingSink;
using test::JackProbe;
using test::JackServer;
using test::WaitFor;

// Left side a constant, right side beyond full scale (clamped on the way out).
class TwoLevelStage : public ChannelProcessor {
public:
    void Configure(std::uint32_t, std::uint32_t, std::uint32_t) override {}
    int ReadDouble(double* buffer, std::uint32_t frames, std::uint32_t channels) override {
        for (std::uint32_t i = 0; i < frames; ++i) {
            buffer[std::size_t{i} * channels] = 0.25;
            if (channels > 1) buffer[std::size_t{i} * channels + 1] = -1.5;
        }
        reads.fetch_add(1);
        return 0;
    }
    std::atomic<int> reads{0};
};

class InputLevel : public ChannelProcessor {
public:
    void Configure(std::uint32_t, std::uint32_t, std::uint32_t) override {}
    int ReadDouble(double* buffer, std::uint32_t, std::uint32_t) override {
        last.store(buffer[0]);
        return 0;
    }
    std::atomic<double> last{0.0};
};

std::string AsioSpec(const JackServer& server) { return "[dev]:16;[id]:JACK " + server.Name() + ";"; }

class JackAsio : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = server_.Start();
        if (!why.empty()) GTEST_SKIP() << why;
    }
    std::unique_ptr<AudioDriver> Open(ErrorSink* sink) {
        return OpenDriver(DriverFamilyRegistry::BuiltIn(), AsioSpec(server_), nullptr, sink);
    }
    JackServer server_;
};

TEST_F(JackAsio, TheRunningServerIsListedAndAKilledOneIsNot) {
    std::vector<std::pair<std::string, std::string>> devices;
    EnumerateDevices([&](const std::string& spec, const std::string& name) {
        devices.emplace_back(spec, name);
        return 1;
    }, kDeviceAsio);
    const std::pair<std::string, std::string> ours{AsioSpec(server_), "ASIO JACK " + server_.Name()};
    EXPECT_NE(std::find(devices.begin(), devices.end(), ours), devices.end());

    server_.Kill();
    EXPECT_FALSE(server_.IsListed()) << "the socket a killed server leaves behind accepts nothing";
}

TEST_F(JackAsio, PlaysFloatsClampedOnOurPortsFromTheServersClock) {
    CountingSink sink;
    auto driver = Open(&sink);
    ASSERT_NE(driver, nullptr) << "errors " << ::testing::PrintToString(sink.Codes());
    EXPECT_EQ(driver->OutputChannelCount(), 2);
    EXPECT_EQ(driver->InputChannelCount(), 2);
    EXPECT_EQ(driver->GetBufferSizes().preferred, 256u);
    EXPECT_EQ(driver->ShowControlPanel(), 0);
    TwoLevelStage stage;
    ASSERT_EQ(driver->AssignOutput(1, 2, &stage), 1);
    ASSERT_EQ(driver->StartSelf(256, 44100), 1);

    JackProbe probe(server_.Name(), 2, 4096);
    ASSERT_TRUE(probe.Ok());
    const std::string client = "TAVU";
    ASSERT_TRUE(probe.Listen(0, client + ":out_1"));
    ASSERT_TRUE(probe.Listen(1, client + ":out_2"));
    // Let the connections take effect before recording.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    probe.Record();
    ASSERT_TRUE(WaitFor([&] { return probe.Recorded() == 4096; }));
    driver->Stop();

    EXPECT_TRUE(std::all_of(probe.Samples(0).begin(), probe.Samples(0).end(), [](float s) { return s == 0.25f; }));
    EXPECT_TRUE(std::all_of(probe.Samples(1).begin(), probe.Samples(1).end(), [](float s) { return s == -1.0f; }));
    EXPECT_GE(stage.reads.load(), 16);
    EXPECT_TRUE(sink.Codes().empty());
}

TEST_F(JackAsio, ARateOtherThanTheServersFailsTheStartWith1002) {
    CountingSink sink;
    auto driver = Open(&sink);
    ASSERT_NE(driver, nullptr) << "errors " << ::testing::PrintToString(sink.Codes());
    TwoLevelStage stage;
    ASSERT_EQ(driver->AssignOutput(1, 2, &stage), 1);
    EXPECT_EQ(driver->StartSelf(256, 48000), 0);
    driver->Stop();
    EXPECT_EQ(sink.Codes(), std::vector<int>{1002});
    EXPECT_EQ(stage.reads.load(), 0);
}

TEST_F(JackAsio, CapturedSamplesReachTheInputGroup) {
    CountingSink sink;
    auto driver = Open(&sink);
    ASSERT_NE(driver, nullptr) << "errors " << ::testing::PrintToString(sink.Codes());
    InputLevel level;
    AudioDriver::ChannelGroup* group = driver->AssignInput(1, 1);
    ASSERT_NE(group, nullptr);
    group->processor = &level;
    ASSERT_EQ(driver->StartSelf(256, 44100), 1);
    JackProbe probe(server_.Name(), 0, 0, 0.375f);
    ASSERT_TRUE(probe.Ok());
    ASSERT_TRUE(probe.Feed("TAVU:in_1"));
    EXPECT_TRUE(WaitFor([&] { return level.last.load() == 0.375; }));
    driver->Stop();
}

TEST_F(JackAsio, AServerKilledMidPlayIsOneLossAndItsReturnPlaysAgain) {
    CountingSink sink;
    auto driver = Open(&sink);
    ASSERT_NE(driver, nullptr) << "errors " << ::testing::PrintToString(sink.Codes());
    TwoLevelStage stage;
    ASSERT_EQ(driver->AssignOutput(1, 2, &stage), 1);
    ASSERT_EQ(driver->StartSelf(256, 44100), 1);
    ASSERT_TRUE(WaitFor([&] { return stage.reads.load() > 10; }));

    server_.Kill();
    ASSERT_TRUE(WaitFor([&] { return !sink.Codes().empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(sink.Codes(), std::vector<int>{kErrorDeviceLost});
    driver->Stop();
    driver.reset();

    // While the server is away the device cannot be selected; once it is back it plays again.
    CountingSink away;
    EXPECT_EQ(Open(&away), nullptr);
    EXPECT_FALSE(away.Codes().empty());
    ASSERT_EQ(server_.Start(), "");
    CountingSink back;
    auto again = Open(&back);
    ASSERT_NE(again, nullptr);
    TwoLevelStage second;
    ASSERT_EQ(again->AssignOutput(1, 2, &second), 1);
    ASSERT_EQ(again->StartSelf(256, 44100), 1);
    EXPECT_TRUE(WaitFor([&] { return second.reads.load() > 10; }));
    again->Stop();
    EXPECT_TRUE(back.Codes().empty());
}

// Run in a child process by the test below (never on its own): opens and closes our JACK client
// on the server named in TAVU_TEST_JACK_SERVER, again and again.
TEST(JackAsioChild, DISABLED_OpensAndClosesAgainAndAgain) {
    const char* server = std::getenv("TAVU_TEST_JACK_SERVER");
    if (server == nullptr) GTEST_SKIP() << "run by JackAsioTwoServers";
    for (int i = 0; i < 40; ++i) {
        JackAsioDriver driver(server);
        ASSERT_TRUE(driver.Init(nullptr)) << "open " << i << ": " << driver.GetErrorMessage();
    }
}

// A JACK client listens, while it opens, on a socket named after the client and the user only;
// two processes opening ours at the same time, each on its own server, used to take each other's
// socket and fail.
TEST(JackAsioTwoServers, TwoProcessesOpenOurClientOnTwoServersAtOnce) {
    JackServer first, second;
    for (JackServer* server : {&first, &second}) {
        const std::string why = server->Start();
        if (!why.empty()) GTEST_SKIP() << why;
    }
    test::TempDir folder;
    test::ChildTest child("JackAsioChild.DISABLED_OpensAndClosesAgainAndAgain",
                          {"TAVU_TEST_JACK_SERVER=" + first.Name()}, folder.File("child.log"));
    ASSERT_TRUE(child.Started());
    // Opens on the second server for as long as the child opens on the first.
    int opens = 0, failed = 0;
    for (bool childRuns = true; childRuns || opens < 20; ++opens) {
        JackAsioDriver driver(second.Name());
        if (!driver.Init(nullptr)) ++failed;
        childRuns = childRuns && child.Running();
    }
    EXPECT_EQ(failed, 0) << "of " << opens << " opens";
    EXPECT_TRUE(child.Passed()) << child.Output();
}

}  // namespace
}  // namespace tavu
