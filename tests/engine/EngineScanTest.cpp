// The Engine plugs the analysis scan into its Library: a track added with automatic scanning on
// gets its cue points, tempo and peak data without anyone asking.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "EngineTestSupport.h"
#include "engine/Engine.h"
#include "library/Library.h"
#include "library/LibraryConnection.h"
#include "library/LibraryRequests.h"
#include "support/BeatTrack.h"
#include "support/TempDir.h"

namespace tavu {
namespace {

std::int64_t QueryInt(const std::string& db, const char* sql) {
    library::LibraryConnection connection;
    if (connection.Open(db) != 0) return -1;
    library::Statement statement;
    if (statement.Prepare(connection.get(), sql) != SQLITE_OK || statement.Step() != SQLITE_ROW) return -1;
    return sqlite3_column_int64(statement.get(), 0);
}

TEST(EngineScanTest, ANewTrackIsAnalysedInTheBackground) {
    test::TempDir folder;
    test::BeatTrackSpec spec;
    spec.seconds = 12;
    ASSERT_TRUE(test::WriteBeatTrack(folder.File("new.wav"), spec));
    DriverFamilyRegistry families;
    families.Register(NoSoundFamily());
    Engine engine(families);
    const std::string db = folder.File("TAVU Music Library.vlb");
    ASSERT_EQ(engine.Open(nullptr, db), 1);
    ASSERT_TRUE(engine.GetLibrary()->GetAutoScan());
    RequestAddPaths(*engine.GetLibrary(), {folder.File("new.wav")});
    EXPECT_TRUE(test::WaitUntil([&] {
        return QueryInt(db, "SELECT count(*) FROM libtracks WHERE Status = 0 AND Cues IS NOT NULL AND PeakFile IS NOT NULL;") == 1;
    }));
    engine.Close();
}

}  // namespace
}  // namespace tavu
