#include <gtest/gtest.h>

#include <filesystem>

#include "controller/BeatTrackLibrary.h"
#include "controller/GoldenPng.h"
#include "library/ToolRun.h"
#include "support/TempDir.h"

namespace tavu {
namespace {

using library::test::Tool;

// Every screen drawn by the logic on a small generated library, written as one picture each,
// without a single report the unit refuses; each picture matches its golden pixel for pixel.
TEST(UnitScreensTool, DrawsEveryScreenWithoutARefusedReport) {
    test::TempDir dir;
    std::string failure;
    const std::string db = test::MakeBeatTrackLibrary(dir, 3, 2, &failure);
    ASSERT_FALSE(db.empty()) << failure;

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
