// The add job through the Library: folder walks, what is passed over, duplicates, the passed-over
// notice and the failure notices of a library file that cannot be written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "LibraryJobFixture.h"
#include "LibraryTestFiles.h"
#include "library/FileUrl.h"
#include "library/LibraryConnection.h"

namespace tavu::library::test {
namespace {

namespace fs = std::filesystem;

// Keeps only the names of track-processed notices, in arrival order.
std::vector<std::string> Names(const std::vector<Notice>& notices) {
    std::vector<std::string> names;
    for (const auto& notice : notices)
        if (notice.code == kNoticeTrackProcessed) names.push_back(notice.name);
    return names;
}

// Only a, b.WAV and c.aiff are real audio; the hidden folder, the dot file and both links to
// folders must produce neither a passed-over notice nor a second c.
TEST_F(LibraryJobTest, AddsFilesAtEveryDepthAndPassesOverEverythingElse) {
    const fs::path root = dir.path() / "music";
    fs::create_directories(root / "sub" / "deeper");
    fs::create_directories(root / ".hidden");
    WriteTestWav((root / "a.wav").string());
    // The upper-case extension must still count as audio.
    WriteTestWav((root / "sub" / "b.WAV").string());
    WriteTestAiff((root / "sub" / "deeper" / "c.aiff").string());
    WriteTestWav((root / ".hidden" / "hidden.wav").string());
    WriteTestWav((root / ".dot.wav").string());
    WriteText((root / "notes.txt").string(), "liner notes");
    WriteText((root / "fake.wav").string(), "not audio at all, only text with an audio extension");
    WriteText((root / "empty.wav").string(), "");
    WriteText((root / "f.flac").string(), "fLaC but nothing after");
    fs::create_symlink("..", root / "sub" / "up");              // a loop back to music/
    // z-again leads to deeper, which the walk already visits, so c must not be reported twice.
    fs::create_symlink("deeper", root / "sub" / "z-again");     // the same folder twice
    fs::create_symlink("missing.wav", root / "broken.wav");     // points nowhere
    // It must end up among the passed over as not a regular file.
    ASSERT_EQ(mkfifo((root / "pipe.wav").c_str(), 0600), 0);    // would block a reader forever

    const auto notices = Add({root.string()});

    // Names are file names without extension; a comes first from the root, then b from sub, then c
    // from sub/deeper.
    EXPECT_EQ(Names(notices), (std::vector<std::string>{"a", "b", "c"})) << "name order, depth first";
    std::vector<Word> codes;
    // Idle and passed-over notices are dropped before comparing; the rest must come in exactly
    // this order: start, one processed per track, summary, finish.
    for (const auto& notice : notices)
        if (notice.code != kNoticeWorkerIdle && notice.code != kNoticeFilePassedOver) codes.push_back(notice.code);
    EXPECT_EQ(codes, (std::vector<Word>{kNoticeAddStarted, kNoticeTrackProcessed, kNoticeTrackProcessed,
                                        kNoticeTrackProcessed, kNoticeAddSummary, kNoticeAddFinished}));

    // Every path passed over comes with its reason.
    std::vector<std::pair<std::string, std::string>> passed;
    for (const auto& notice : log.WithCode(kNoticeFilePassedOver)) {
        // The decoders word their own reasons; any will do as long as there is one.
        const bool decoded = notice.name.ends_with("empty.wav") || notice.name.ends_with("fake.wav") ||
                             notice.name.ends_with("f.flac");
        passed.emplace_back(fs::path(notice.name).lexically_relative(root).string(),
                            decoded && !notice.message.empty() ? "the decoder's reason" : notice.message);
    }
    // The notices must arrive in byte order of their relative paths: f.flac comes before fake.wav
    // because '.' sorts below 'a'.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"broken.wav", "No such file or directory"},
        {"empty.wav", "the decoder's reason"},
        {"f.flac", "the decoder's reason"},
        {"fake.wav", "the decoder's reason"},
        {"notes.txt", "not an audio file extension"},
        {"pipe.wav", "not a regular file"},
    };
    EXPECT_EQ(passed, expected);
    for (const auto& notice : notices) {
        // Every notice, processed or not, must carry the Library's id as sender, and every
        // processed track must be a new row with a positive key.
        EXPECT_EQ(notice.sender, 5) << "forwarded with the Library's id";
        if (notice.code == kNoticeTrackProcessed) {
            EXPECT_EQ(notice.b, kTrackAdded);
            EXPECT_GT(notice.key, 0);
        }
    }
    // Only notes.txt, refused by its extension, counts as unsupported; the five unreadable are the
    // three files the decoders refuse, the broken link and the pipe.
    const AddJobCounts counts = log.WithCode(kNoticeAddSummary).at(0).counts;
    EXPECT_EQ(counts.added, 3);
    EXPECT_EQ(counts.unsupported, 1) << "notes.txt only";
    EXPECT_EQ(counts.unreadable, 5) << "fake, empty, flac, broken link, pipe";
    EXPECT_EQ(counts.failed, 0);
    EXPECT_EQ(RowCount(), 3);
    EXPECT_EQ(QueryTexts("SELECT Name FROM libtracks ORDER BY Key;"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(QueryInt("SELECT count(*) FROM libtracks WHERE Status = 3 AND SampleRate = 44100 AND Time = 441;"), 3);
}

TEST_F(LibraryJobTest, AddingTheSameFilesAgainAddsNothing) {
    const fs::path root = dir.path() / "music";
    fs::create_directories(root / "sub");
    WriteTestWav((root / "one.wav").string());
    WriteTestWav((root / "sub" / "two.wav").string());

    const auto first = Add({root.string()});
    ASSERT_EQ(RowCount(), 2);
    std::vector<std::int64_t> keys;
    for (const auto& notice : first)
        if (notice.code == kNoticeTrackProcessed) keys.push_back(notice.key);

    // The folder again, a file of it by another spelling, and the same file twice in one request.
    const auto second = Add({root.string(), (root / "sub" / ".." / "one.wav").string(), (root / "one.wav").string()});
    EXPECT_EQ(RowCount(), 2);
    std::vector<std::int64_t> again;
    for (const auto& notice : second) {
        if (notice.code != kNoticeTrackProcessed) continue;
        EXPECT_EQ(notice.b, kTrackWasPresent);
        again.push_back(notice.key);
    }
    // one.wav was added first and two.wav second, so the folder walk gives keys[0], keys[1], then
    // each extra spelling of one.wav gives keys[0] again: a repeat within one request is reported,
    // not dropped.
    EXPECT_EQ(again, (std::vector<std::int64_t>{keys[0], keys[1], keys[0], keys[0]})) << "present rows keep their keys";
    EXPECT_EQ(log.WithCode(kNoticeAddSummary).at(0).counts.added, 0);
    EXPECT_EQ(log.WithCode(kNoticeAddSummary).at(0).counts.alreadyPresent, 4);
}

// The passed-over counter carries across jobs and a notice comes on every 101st path: 250 paths
// give notices at 101 and 202 with 48 left over, and the second job's 60 reach 101 at its 53rd
// path, leaving 7.
TEST_F(LibraryJobTest, EveryHundredAndFirstUnsupportedPathIsNoticedAcrossJobs) {
    const fs::path first = dir.path() / "first";
    const fs::path second = dir.path() / "second";
    fs::create_directories(first);
    fs::create_directories(second);
    for (int i = 0; i < 250; ++i) WriteText((first / ("t" + std::to_string(i) + ".txt")).string(), "");
    for (int i = 0; i < 60; ++i) WriteText((second / ("t" + std::to_string(i) + ".txt")).string(), "");

    Add({first.string()});
    // Each Count sees only the notices of the latest Add, as the single notice expected after the
    // second job shows.
    EXPECT_EQ(log.Count(kNoticePathsPassedOver), 2u) << "after the 101st and the 202nd";
    Add({second.string()});
    EXPECT_EQ(log.Count(kNoticePathsPassedOver), 1u) << "48 left over from the first job, then 53 more";
    EXPECT_EQ(RowCount(), 0);
}

// The real path is at least PATH_MAX long, so the job must store a spelling that still opens; the
// check compares device and inode instead of text.
TEST_F(LibraryJobTest, AFileBehindShortLinksIsStoredUnderAPathThatOpensIt) {
    FileBeyondPathMax deep(dir.path().string());
    ASSERT_TRUE(deep.Made());
    ASSERT_GE(deep.RealPathLength(), std::size_t{PATH_MAX}) << "resolving the links must exceed the limit";
    struct stat real {};
    // The file's identity is taken through the folder descriptor, since its full path is too long
    // to pass to stat.
    ASSERT_EQ(fstatat(deep.FileFolder(), "song.wav", &real, 0), 0);

    // Short spellings whose links cannot all be resolved within the limit. In the second, ".."
    // follows a link: dropping it by text names a file that does not exist.
    const std::string spellings[] = {
        deep.ShortPath(),
        dir.File("short/link/../" + deep.InnermostName() + "/song.wav"),
    };
    for (const auto& spelling : spellings) {
        SCOPED_TRACE(spelling);
        // Each pass adds the file and then adds it again, so the second Add must find the row
        // through the stored path.
        Add({spelling});
        ASSERT_EQ(log.Count(kNoticeTrackProcessed), 1u);
        const std::int64_t key = log.WithCode(kNoticeTrackProcessed)[0].key;
        const auto stored =
            FileUrlToPath(QueryTexts("SELECT Path FROM libtracks WHERE Key = " + std::to_string(key) + ";").at(0));
        ASSERT_TRUE(stored);
        struct stat opened {};
        // stat must succeed on the stored path and reach the same device and inode as the real
        // file.
        ASSERT_EQ(stat(stored->c_str(), &opened), 0) << "the stored path opens: " << *stored;
        EXPECT_EQ(opened.st_dev, real.st_dev);
        EXPECT_EQ(opened.st_ino, real.st_ino);
        Add({spelling});
        EXPECT_EQ(log.WithCode(kNoticeTrackProcessed).at(0).b, kTrackWasPresent) << "found again by that path";
    }

    // Named from a folder so deep that no spelling of the path opens: passed over, with the reason.
    const std::int64_t rows = RowCount();
    // The current folder is saved as a descriptor so the test can come back with fchdir, and the
    // deep folder is entered by descriptor because no path to it fits the limit.
    const int previous = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(previous, 0);
    ASSERT_EQ(fchdir(deep.FileFolder()), 0);
    // The job sees only the relative name song.wav and must report it under that name, with a
    // message containing "longer than" and no new row.
    Add({"song.wav"});
    EXPECT_EQ(fchdir(previous), 0);
    close(previous);
    const auto passed = log.WithCode(kNoticeFilePassedOver);
    ASSERT_EQ(passed.size(), 1u);
    EXPECT_EQ(passed[0].name, "song.wav");
    EXPECT_NE(passed[0].message.find("longer than"), std::string::npos) << passed[0].message;
    EXPECT_EQ(RowCount(), rows);
}

TEST_F(LibraryJobTest, AnUnreadableFolderIsPassedOver) {
    if (geteuid() == 0) GTEST_SKIP() << "the superuser reads every folder";
    const fs::path root = dir.path() / "music";
    fs::create_directories(root / "locked");
    WriteTestWav((root / "locked" / "inside.wav").string());
    WriteTestWav((root / "open.wav").string());
    // Permissions go back to owner_all right after the Add and before any ASSERT, so the temporary
    // folder can still be removed if a check fails.
    fs::permissions(root / "locked", fs::perms::none);
    Add({root.string()});
    fs::permissions(root / "locked", fs::perms::owner_all);
    // The locked folder must be reported once under its own path and its file not added, while
    // open.wav beside it is still added.
    EXPECT_EQ(QueryTexts("SELECT Name FROM libtracks;"), std::vector<std::string>{"open"});
    ASSERT_EQ(log.Count(kNoticeFilePassedOver), 1u);
    EXPECT_EQ(log.WithCode(kNoticeFilePassedOver)[0].name, (root / "locked").string());
    EXPECT_EQ(log.WithCode(kNoticeFilePassedOver)[0].message, "cannot read the folder: Permission denied");
}

TEST_F(LibraryJobTest, ALockedLibraryFileGivesAFailureNoticeAndNothingIsAnnounced) {
    const fs::path root = dir.path() / "music";
    fs::create_directories(root);
    for (int i = 0; i < 3; ++i) WriteTestWav((root / ("s" + std::to_string(i) + ".wav")).string());

    {
        // A reader in the middle of a read transaction: the job may write, but its commit has to
        // wait for the reader and gives up after the busy timeout.
        LibraryConnection reader;
        ASSERT_EQ(reader.Open(DbPath()), 0);
        ASSERT_EQ(Execute(reader.get(), "BEGIN;"), SQLITE_OK);
        Statement read;
        ASSERT_EQ(read.Prepare(reader.get(), "SELECT count(*) FROM libtracks;"), SQLITE_OK);
        ASSERT_EQ(read.Step(), SQLITE_ROW);
        // The reader's statement is stepped once and kept open through the whole Add, so its read
        // lasts until the job has given up.
        const auto notices = Add({root.string()});
        read.Finalize();
        Execute(reader.get(), "COMMIT;");
        EXPECT_EQ(log.Count(kNoticeTrackProcessed), 0u) << "a rolled-back batch is not announced";
        ASSERT_EQ(log.Count(kNoticeJobFailed), 1u);
        EXPECT_NE(log.WithCode(kNoticeJobFailed)[0].message.find("commit"), std::string::npos)
            << log.WithCode(kNoticeJobFailed)[0].message;
        // The failure notice must carry the request kind in b, and all three files must count as
        // failed because the batch was rolled back.
        EXPECT_EQ(log.WithCode(kNoticeJobFailed)[0].b, kRequestAddPaths);
        EXPECT_EQ(log.WithCode(kNoticeAddSummary).at(0).counts.failed, 3);
        EXPECT_EQ(RowCount(), 0);
    }
    {
        // A writer holding the file exclusively: the job cannot even open its connection.
        LibraryConnection writer;
        ASSERT_EQ(writer.Open(DbPath()), 0);
        ASSERT_EQ(Execute(writer.get(), "BEGIN EXCLUSIVE;"), SQLITE_OK);
        // The Add runs while the exclusive transaction is open; the rollback after it frees the
        // file for the last request.
        Add({root.string()});
        Execute(writer.get(), "ROLLBACK;");
        ASSERT_EQ(log.Count(kNoticeJobFailed), 1u);
        EXPECT_NE(log.WithCode(kNoticeJobFailed)[0].message.find("locked"), std::string::npos)
            << log.WithCode(kNoticeJobFailed)[0].message;
        EXPECT_EQ(log.Count(kNoticeAddFinished), 1u) << "the end notice still comes";
    }
    // With both connections released, the very same paths must add all three files.
    Add({root.string()});
    EXPECT_EQ(RowCount(), 3) << "the same request works once the file is free";
}

// Open must return 1 for a path in a missing folder, leaving the library closed with an error that
// names the path, and 4 for an empty path; the library is given back with Release.
TEST(LibraryOpen, AMissingFolderIsAClearError) {
    tavu::test::TempDir dir;
    Library* library = nullptr;
    ASSERT_EQ(CreateLibrary(5, &library), 0);
    EXPECT_EQ(library->Open(dir.File("no/such/folder/TAVU Music Library.vlb")), 1);
    EXPECT_FALSE(library->IsOpen());
    EXPECT_NE(library->GetOpenError().find("no/such/folder"), std::string::npos) << library->GetOpenError();
    EXPECT_EQ(library->Open(""), 4);
    library->Release();
}

}  // namespace
}  // namespace tavu::library::test
