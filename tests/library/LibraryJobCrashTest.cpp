// A process killed in the middle of an add or remove job leaves a library file that SQLite finds
// whole, with no half-written row, and the next run carries on from it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "LibraryJobFixture.h"
#include "library/LibraryConnection.h"

namespace tavu::library::test {
namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 1500;

// Runs the request in a child process with a Library of its own, and kills the child with SIGKILL
// once `ready` holds for the file (or the child ended by itself).
void RunAndKill(const std::string& db, const std::function<void(Library&)>& request,
                const std::function<bool()>& ready) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Library* library = nullptr;
        if (CreateLibrary(5, &library) != 0 || library->Open(db) != 0) _exit(3);
        request(*library);
        std::this_thread::sleep_for(std::chrono::seconds(60));  // the parent kills us before
        _exit(4);
    }
    int status = 0;
    for (int i = 0; i < 60000 && !ready(); ++i) {
        if (waitpid(child, &status, WNOHANG) == child) FAIL() << "the child ended by itself: " << status;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(child, SIGKILL);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
}

TEST_F(LibraryJobTest, AKilledAddOrRemoveLeavesAWholeFileAndTheNextRunCarriesOn) {
    // The fixture's own Library must not hold threads across fork().
    library->Close();
    const fs::path root = dir.path() / "many";
    fs::create_directories(root);
    for (int i = 0; i < kFiles; ++i)
        WriteTestWav((root / ("f" + std::to_string(10000 + i) + ".wav")).string(), 64, "Title " + std::to_string(i));

    // Killed once some batches are committed, while the job is busy with the next ones.
    RunAndKill(DbPath(), [&](Library& child) { RequestAddPaths(child, {root.string()}); },
               [&] { return RowCount() >= 300; });
    EXPECT_EQ(QueryTexts("PRAGMA integrity_check;"), std::vector<std::string>{"ok"});
    const std::int64_t rows = RowCount();
    EXPECT_GE(rows, 300);
    EXPECT_LT(rows, kFiles) << "killed before the end";
    // Every row is complete: the last columns written are as right as the first.
    EXPECT_EQ(QueryInt("SELECT count(*) FROM libtracks WHERE Path LIKE 'file:///%' AND Name <> '' AND "
                       "SampleRate = 44100 AND Time = 64 AND Status = 3 AND Position = 0 AND Year = 0;"),
              rows);

    // The next run adds the rest and nothing twice.
    ASSERT_EQ(library->Open(DbPath()), 0);
    Add({root.string()});
    EXPECT_EQ(RowCount(), kFiles);
    EXPECT_EQ(QueryInt("SELECT count(DISTINCT Path) FROM libtracks;"), kFiles);
    library->Close();

    // A remove killed part-way also leaves whole batches.
    std::vector<std::int64_t> keys;
    for (std::int64_t key = 1; key <= kFiles; ++key) keys.push_back(key);
    RunAndKill(DbPath(), [&](Library& child) { RequestRemoveTracks(child, nullptr, keys); },
               [&] { return RowCount() <= kFiles - 100; });
    EXPECT_EQ(QueryTexts("PRAGMA integrity_check;"), std::vector<std::string>{"ok"});
    EXPECT_EQ(RowCount() % 100, 0) << "only whole batches of deletions are in the file";
    ASSERT_EQ(library->Open(DbPath()), 0);
}

}  // namespace
}  // namespace tavu::library::test
