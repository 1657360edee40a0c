// tavu-tool engine without --seconds: the configuration and what the preferences' Audio and
// Outputs pages would show, from a settings file of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "ToolTestSupport.h"
#include "support/TempDir.h"

namespace tavu::tool::test {
namespace {

TEST(EngineReportTool, ReportsThePagesAndNamesNoChoiceForARouteWithoutOne) {
    tavu::test::TempDir dir;
    const std::string profile = dir.File("TAVU.conf");
    // No Sound has two output channels: a Monitor route on channels 3-4 has no entry in the list.
    std::ofstream(profile) << "[Audio]\nOutput2=33751040\nFrameSize=512\n";
    const ToolRun run = Tool({"engine", "--profile", profile});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(Value(run.out, "device-name"), "No Sound");
    EXPECT_EQ(Value(run.out, "device-selected"), "0");
    EXPECT_EQ(Value(run.out, "control-panel"), "no");
    EXPECT_NE(Value(run.out, "frames-min"), "<missing>");
    EXPECT_NE(Value(run.out, "frames-granularity"), "<missing>");
    EXPECT_EQ(Value(run.out, "frames-size"), "512");
    EXPECT_NE(Value(run.out, "rate"), "<missing>");
    EXPECT_EQ(Value(run.out, "output-choice"), "none No Connection");
    EXPECT_EQ(Value(run.out, "output1-selected"), "Master Channels 1 and 2 (Stereo)");
    EXPECT_EQ(Value(run.out, "output2-selected"), "(none)");
    EXPECT_EQ(Value(run.out, "blocks"), "<missing>") << "nothing rendered without --seconds";
    const auto lines = Lines(run.out);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "output1-selected: Master Channels 1 and 2 (Stereo)"), 1);
}

}  // namespace
}  // namespace tavu::tool::test
