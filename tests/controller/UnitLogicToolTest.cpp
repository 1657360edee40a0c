#include <gtest/gtest.h>

#include <fstream>

#include "controller/BeatTrackLibrary.h"
#include "library/ToolRun.h"
#include "support/TempDir.h"

namespace tavu {
namespace {

using library::test::Tool;

// The whole chain on generated tracks: the virtual unit's jog moves the selection, LOAD and PLAY
// reach deck A through the real Engine, the deck plays and the play lamp lights; an unplug closes
// the unit and a replug starts it again with the lamps as they were.
TEST(UnitLogicTool, TheUnitLoadsAndPlaysATrackThroughTheEngine) {
    test::TempDir dir;
    std::string failure;
    const std::string db = test::MakeBeatTrackLibrary(dir, 3, 8, &failure);
    ASSERT_FALSE(db.empty()) << failure;

    const std::string script = dir.File("session.txt");
    std::ofstream(script) << "tick 52\n"
                             "jog A +1\n"    // the report after the connect commands moves nothing
                             "jog A +8\n"    // two rows down: the third track
                             "press A 0x0002\nrelease A 0x0002\n"
                             "tick 40\n"
                             "press A 0x0008\nrelease A 0x0008\n"
                             "tick 20\n"
                             "unplug\nplug\n"
                             "tick 52\n";
    const auto run = Tool({"unit", "virtual", "--db", db, "--script", script});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const auto at = [&](const std::string& text) { return run.out.find(text); };
    const auto load = at("deck A load key 3\n");
    ASSERT_NE(load, std::string::npos) << run.out.substr(0, 4000);
    const auto play = at("engine press 1:2 127\n");
    ASSERT_NE(play, std::string::npos);
    EXPECT_LT(load, play);
    const auto lit = run.out.find("lamps A 1 0 0 B 0 0 0 mic off\n", play);
    ASSERT_NE(lit, std::string::npos);
    // Unplugged: the unit goes; plugged: connect commands again and the play lamp as it was.
    const auto replug = run.out.find("step 11: plug\n", lit);
    ASSERT_NE(replug, std::string::npos);
    const auto connect = run.out.find("connect 1\nconnect 0\n", replug);
    const auto restored = run.out.find("lamps A 1 0 0 B 0 0 0 mic off\n", replug);
    EXPECT_NE(connect, std::string::npos);
    EXPECT_NE(restored, std::string::npos);
    EXPECT_NE(run.out.find("connects: 4\n"), std::string::npos);
    EXPECT_NE(run.out.find("screen: main\n"), std::string::npos);
    EXPECT_EQ(run.out.find("engine press 1:100"), std::string::npos) << "LOAD never reaches the Engine after start-up";
}

}  // namespace
}  // namespace tavu
