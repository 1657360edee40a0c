// tavu-tool soak for two minutes on a JACK server of the test's own at the program's 448-frame
// blocks: random controls from two threads, loads and unloads, and the library adding and analysing
// alongside must end in a clean shutdown with nothing lost or left behind. Timing is not judged
// here (the machine may be busy); the recorded long runs in the reliability notes are.
#include <gtest/gtest.h>

#include "ToolTestSupport.h"
#include "devices/JackTestSupport.h"

namespace tavu::tool::test {
namespace {

TEST(SoakTool, TwoMinutesOfRandomControlsEndCleanWithNothingLeftBehind) {
    tavu::test::JackServer server;
    if (const std::string why = server.Start(44100, 448); !why.empty()) GTEST_SKIP() << why;
    const std::string spec = "[dev]:16;[id]:JACK " + server.Name() + ";";

    const auto run = Tool({"soak", "--device", spec, "--minutes", "2", "--seed", "7"});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(Value(run.out, "shutdown"), "clean");
    EXPECT_EQ(Value(run.out, "references-left"), "0");
    EXPECT_EQ(Value(run.out, "messages-dropped"), "0");
    EXPECT_EQ(Value(run.out, "device-losses"), "0");
    EXPECT_GT(std::stoll(Value(run.out, "actions")), 2000) << "the control threads hardly ran";
    EXPECT_GT(std::stoll(Value(run.out, "loads")), 0);
    EXPECT_GT(std::stoll(Value(run.out, "blocks")), 0);
    // Memory stays flat once the decks and the library are warm: a leak of even a few hundred bytes
    // per gesture would pass this bound within the run.
    const long long warm = std::stoll(Value(run.out, "rss-warm-kb"));
    const long long peak = std::stoll(Value(run.out, "rss-peak-kb"));
    EXPECT_LT(peak - warm, 64 * 1024) << run.out;
}

TEST(SoakTool, BadArgumentsFailBeforeAnythingRuns) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"soak", "--minutes", "1"},
             {"soak", "--device", "[dev]:0;", "--minutes", "0"},
             {"soak", "--device", "[dev]:0;", "--minutes", "1", "--seed", "-3"},
             {"soak", "--device", "[dev]:0;", "--minutes", "1", "--folder", "/nonexistent-folder"},
         }) {
        const auto run = Tool(args);
        EXPECT_NE(run.exitCode, 0) << args.back();
        EXPECT_EQ(run.out, "") << args.back();
    }
}

}  // namespace
}  // namespace tavu::tool::test
