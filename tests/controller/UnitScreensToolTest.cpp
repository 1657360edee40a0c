#include <gtest/gtest.h>

#include <filesystem>

#include "controller/GoldenPng.h"
#include "library/ToolRun.h"
#include "support/BeatTrack.h"
#include "support/TempDir.h"

namespace tavu {
namespace {

using library::test::Tool;

// Every screen drawn by the logic on a small generated library, written as one picture each,
// without a single report the unit refuses; each picture matches its golden pixel for pixel.
TEST(UnitScreensTool, DrawsEveryScreenWithoutARefusedReport) {
    test::TempDir dir;
    const std::string db = dir.File("library.vlb");
    std::vector<std::string> add = {"library", "--db", db, "add"};
    for (int i = 0; i < 3; ++i) {
        const std::string path = dir.File("track" + std::to_string(i) + ".wav");
        test::BeatTrackSpec spec;
        spec.seconds = 2;
        spec.bpm = 100 + 10 * i;
        ASSERT_TRUE(test::WriteBeatTrack(path, spec));
        add.push_back(path);
    }
    ASSERT_EQ(Tool({"library", "--db", db, "init"}).exitCode, 0);
    ASSERT_EQ(Tool(add).exitCode, 0);

    const std::string out = dir.File("screens");
    const auto run = Tool({"unit", "screens", "--db", db, "--out", out});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    for (const char* name : {"main", "browse", "grab", "cue", "configuration"}) {
        const std::string path = out + "/" + name + ".png";
        EXPECT_NE(run.out.find(std::string(name) + ": " + path + "\n"), std::string::npos) << run.out;
        test::ExpectPngMatchesGolden(path, std::string(TAVU_CONTROLLER_TEST_DATA) + "/screen-" + name + ".png");
    }
    EXPECT_NE(run.out.find("rejected: 0\n"), std::string::npos) << run.out;

    EXPECT_EQ(Tool({"unit", "screens", "--db", db}).exitCode, 2);
}

}  // namespace
}  // namespace tavu
