// tavu-tool on the ASIO family: a JACK server of the test's own is listed by devices, and tone
// plays on it at the server's period.
#include <gtest/gtest.h>

#include "devices/JackTestSupport.h"
#include "library/ToolRun.h"

namespace tavu {
namespace {

using library::test::Tool;

TEST(ToolJack, DevicesListsTheServerAndTonePlaysOnIt) {
    test::JackServer server;
    if (const std::string why = server.Start(44100, 128); !why.empty()) GTEST_SKIP() << why;
    const std::string spec = "[dev]:16;[id]:JACK " + server.Name() + ";";

    const auto devices = Tool({"devices"});
    EXPECT_EQ(devices.exitCode, 0);
    EXPECT_NE(devices.out.find(spec + "\tASIO JACK " + server.Name() + "\n"), std::string::npos) << devices.out;

    const auto tone = Tool({"tone", "--device", spec, "--seconds", "0.5"});
    EXPECT_EQ(tone.exitCode, 0) << tone.out;
    EXPECT_NE(tone.out.find("sample-rate: 44100\nframes: 128\n"), std::string::npos) << tone.out;
    EXPECT_EQ(tone.out.find("blocks: 0\n"), std::string::npos) << tone.out;
    EXPECT_NE(tone.out.find("device-losses: 0\n"), std::string::npos) << tone.out;

    // A rate the server does not run at is refused, never played at the wrong speed.
    const auto wrongRate = Tool({"tone", "--device", spec, "--seconds", "0.2", "--rate", "48000"});
    EXPECT_NE(wrongRate.exitCode, 0) << wrongRate.out;
}

}  // namespace
}  // namespace tavu
