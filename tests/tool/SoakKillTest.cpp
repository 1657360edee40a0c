// The soak's kill mode: a few kills per kind of write leave whole files that the next run carries
// on from, and the checks it relies on do see a half-written file when one is put before them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "ToolTestSupport.h"
#include "library/LibrarySchema.h"
#include "support/TempDir.h"
#include "tool/SoakKill.h"

namespace tavu::tool {
namespace {

namespace fs = std::filesystem;

TEST(SoakKillTest, KilledWritesLeaveWholeFilesAndTheNextRunCarriesOn) {
    // The scan is slow per point (each next run analyses every track again), so it gets fewer.
    const struct {
        KillTarget target;
        int points;
    } cases[] = {{KillTarget::kRemove, 6}, {KillTarget::kSave, 6}, {KillTarget::kScan, 3}, {KillTarget::kSettings, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(KillTargetName(c.target));
        KillSoakOptions options;
        options.target = c.target;
        options.points = c.points;
        options.seed = 33;
        options.toolPath = TAVU_TOOL_PATH;
        KillSoakResult result;
        std::string error;
        ASSERT_TRUE(RunKillSoak(options, &result, &error)) << error;
        EXPECT_EQ(result.points, c.points);
        EXPECT_EQ(result.killed + result.finishedFirst, c.points);
        EXPECT_TRUE(result.Ok()) << (result.faults.empty() ? "" : result.faults.front());
    }
}

TEST(SoakKillTest, RunsFromTheCommandLineAndRefusesBadArgumentsBeforeAnythingRuns) {
    const auto run = test::Tool({"soak", "--kill", "settings", "--points", "3", "--seed", "5"});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(test::Value(run.out, "result"), "ok");
    EXPECT_EQ(test::Value(run.out, "points"), "3");
    EXPECT_EQ(std::stoi(test::Value(run.out, "killed")) + std::stoi(test::Value(run.out, "finished-first")), 3);

    for (const auto& args : std::vector<std::vector<std::string>>{
             {"soak", "--kill", "bogus"},
             {"soak", "--kill"},
             {"soak", "--kill", "scan", "--points", "0"},
             {"soak", "--kill", "save", "--seed", "x"},
             {"soak", "--kill", "save", "--minutes", "1"},
         }) {
        const auto bad = test::Tool(args);
        EXPECT_EQ(bad.exitCode, 2) << args.back();
        EXPECT_EQ(bad.out, "") << args.back();
    }
}

// A small library file with the program's track table and three rows.
class KillCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sqlite3_open(base.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(library::CreateLibraryTable(db, "libtracks", library::TrackColumns()), 0);
        Exec("INSERT INTO libtracks (Key, Path, Name, Artist, Comment, Status) VALUES "
             "(1, 'file:///a.wav', 'a', 'old', 'old', 3), (2, 'file:///b.wav', 'b', 'old', 'old', 3), "
             "(3, 'file:///c.wav', 'c', 'old', 'old', 3);");
        sqlite3_close(db);
        fs::copy_file(base, path);
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    }
    void TearDown() override { sqlite3_close(db); }
    // The library file as it was made.
    void Reopen() {
        sqlite3_close(db);
        fs::copy_file(base, path, fs::copy_options::overwrite_existing);
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    }
    void Exec(const std::string& sql) { ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK); }

    tavu::test::TempDir folder;
    std::string base = folder.File("base.db");
    std::string path = folder.File("library.db");
    sqlite3* db = nullptr;
};

TEST_F(KillCheckTest, RemoveLeftoversMustBeTheRowsAsTheyWere) {
    EXPECT_EQ(CheckIntegrity(db), "");
    Exec("DELETE FROM libtracks WHERE Key = 1;");
    EXPECT_EQ(CheckRemoveLeftovers(db, base), "");
    Exec("UPDATE libtracks SET Name = '' WHERE Key = 2;");
    EXPECT_NE(CheckRemoveLeftovers(db, base), "");
}

TEST_F(KillCheckTest, SavedRowsMustBeAllOrNoneAndEachWhole) {
    const struct {
        const char* sql;
        bool whole;
    } cases[] = {
        {"SELECT 1;", true},                                                     // nothing saved yet
        {"UPDATE libtracks SET Artist = 'new', Comment = 'new';", true},        // all saved
        {"UPDATE libtracks SET Artist = 'new', Comment = 'new' WHERE Key = 1;", false},  // one of three
        {"UPDATE libtracks SET Artist = 'new';", false},                        // one field of two
        {"UPDATE libtracks SET Name = 'x' WHERE Key = 3;", false},              // an unsaved row changed
        {"DELETE FROM libtracks WHERE Key = 3;", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        Exec(c.sql);
        EXPECT_EQ(CheckSavedRows(db, base, "new").empty(), c.whole) << CheckSavedRows(db, base, "new");
        Reopen();
    }
}

TEST_F(KillCheckTest, AFinishedAnalysisStepMustHaveReadableBlobs) {
    EXPECT_EQ(CheckScannedRows(db), "") << "pending steps owe nothing";
    Exec("UPDATE libtracks SET Status = 1 WHERE Key = 2;");  // tempo step done, no peak data stored
    EXPECT_NE(CheckScannedRows(db), "");
    Exec("UPDATE libtracks SET PeakFile = x'0102', BeatGrid = x'0000000000000000' WHERE Key = 2;");  // a broken grid
    EXPECT_NE(CheckScannedRows(db), "");
    Exec("UPDATE libtracks SET BeatGrid = NULL WHERE Key = 2;");  // no beat found: peaks but no grid
    EXPECT_EQ(CheckScannedRows(db), "");
    Exec("UPDATE libtracks SET Status = 2, Cues = x'0102' WHERE Key = 2;");  // cue step done, a broken blob
    EXPECT_NE(CheckScannedRows(db), "");
}

TEST(KillSettingsCheckTest, AFileWithPartsOfTwoSavesOrCutShortIsSeen) {
    tavu::test::TempDir folder;
    const std::string path = folder.File("settings.conf");
    EXPECT_NE(CheckSettingsFile(path), "") << "a missing file";

    std::string whole = "[Audio]\nSampleRate=8005\nFrameSize=5\nExternalMixer=1\n[%General]\nAutoScan=0\n[Soak]\n";
    for (int i = 0; i < 40; ++i) whole += "Value" + std::to_string(i) + "=5\n";
    const struct {
        std::string text;
        bool whole;
    } cases[] = {
        {whole, true},
        {whole.substr(0, whole.size() / 2), false},                                 // cut short
        {whole.substr(0, whole.find("Value39")) + "Value39=4\n", false},            // the end of an older save
        {"[Audio]\nSampleRate=8005\n", false},
    };
    for (const auto& c : cases) {
        std::ofstream(path, std::ios::trunc) << c.text;
        EXPECT_EQ(CheckSettingsFile(path).empty(), c.whole) << c.text.size();
    }
}

}  // namespace
}  // namespace tavu::tool
