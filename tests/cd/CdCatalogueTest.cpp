// The disc catalogue: refreshing the drives (a disc image here), storing discs with their names
// from a CDDB responder on 127.0.0.1, and what happens when the service fails or answers hostile
// texts. The jobs run in order on the test's thread, follow-up jobs included.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <algorithm>
#include <memory>

#include "CdTestImage.h"
#include "CddbResponder.h"
#include "cd/DiscToc.h"
#include "library/CdCatalogue.h"
#include "library/CdJobs.h"
#include "library/Id3Genres.h"
#include "library/LibraryRequests.h"
#include "library/LibrarySaveJobs.h"
#include "library/LibrarySchema.h"
#include "library/MediaSource.h"
#include "support/TempDir.h"

namespace tavu {
namespace {

// Records every broadcast code in the order received, so tests can count codes with Count. For
// three codes it also keeps the payloads, turned into values the test owns before the broadcast
// returns.
struct Broadcasts final : Notifier {
    Broadcasts() : Notifier(5) {}
    void Broadcast(Word code, Word a, Word b) override {
        codes.push_back(code);
        if (code == kNoticeDiscMatches) {
            // The candidate list is copied out. The shared drive reference lets a later
            // StoreDiscJob be given the same drive the lookup read.
            matches.push_back(WordToPointer<CddbMatchList>(a)->discs);
            drives.push_back(Ref<cd::CdDrive>::Share(WordToPointer<cd::CdDrive>(b)));
        }
        // Unreachable and job-failed reasons go into one list, so `reasons.size()` counts both
        // kinds together. Each reason is copied into a std::string at once.
        if (code == kNoticeCddbUnreachable) reasons.push_back(WordToPointer<const char>(a));
        if (code == kNoticeJobFailed) reasons.push_back(WordToPointer<const char>(a));
    }
    // Resets all four records. This lets one test refresh several times in a loop and check each
    // run's notices on their own.
    void Clear() {
        codes.clear();
        matches.clear();
        drives.clear();
        reasons.clear();
    }
    std::size_t Count(Word code) const { return static_cast<std::size_t>(std::count(codes.begin(), codes.end(), code)); }
    std::vector<Word> codes;
    std::vector<std::vector<cd::CddbDiscInfo>> matches;
    std::vector<Ref<cd::CdDrive>> drives;
    std::vector<std::string> reasons;
};

// Genre names in index order, from 0 to kId3GenreCount - 1, handed to every CddbService the
// fixture builds. GenreName later maps a stored genre id back to one of these, such as "Jazz".
std::vector<std::string> LibraryGenres() {
    std::vector<std::string> names;
    for (int i = 0; i < library::kId3GenreCount; ++i) names.emplace_back(library::Id3GenreName(i));
    return names;
}

class CdCatalogueTest : public ::testing::Test {
protected:
    // The disc has two audio tracks of 300 and 150 sectors. With the 150-frame lead-in they start
    // at 150 and 450, and the lead-out is at 600. That gives the TOC text "2 150 450 600" from
    // which discId is computed.
    void SetUp() override {
        image = cd::test::MakeTestImage(dir.path().string(), "disc", {{true, 300}, {true, 150}});
        libraryPath = dir.File("library.vlb");
        ASSERT_EQ(library::PrepareLibraryFile(libraryPath), 0);
        // By default the service asks the local responder and lookups are allowed. Tests that need
        // other settings call UseService again.
        UseService(responder.Port(), true);
        discId = [this] {
            char id[16];
            // Eight lowercase hex digits: the form used in the responder entries and expected in
            // the MediaId column.
            std::snprintf(id, sizeof id, "%08x", cd::DiscToc::Parse("2 150 450 600")->DiscId());
            return std::string(id);
        }();
    }
    void UseService(int port, bool allowed, int timeout = 2) {
        cd::CddbSettings settings;
        settings.server = "127.0.0.1";
        settings.port = port;
        settings.timeoutSeconds = timeout;
        settings.lookupsAllowed = allowed;
        service = std::make_unique<cd::CddbService>(settings, LibraryGenres());
        // context holds only a raw pointer, so it must be repointed each time `service` is
        // replaced. The assignment above destroys the previous service.
        context.service = service.get();
        context.images = {image.cue};
        // Queued jobs, follow-ups included, are adopted into `queued` and wait there until
        // RunQueued runs them on this thread.
        context.queueJob = [this](LibraryJob* job) { queued.push_back(Ref<LibraryJob>::Adopt(job)); };
        // A fixed clock. The first refresh's 1700000000 later shows up unchanged as DateAdded in
        // ApplyingAMatchKeepsTimesStatusAndStatistics.
        context.now = [] { return std::int64_t{1700000000}; };
    }
    // Takes jobs from the front, so they run first in, first out. A job that queues a follow-up
    // while running puts it at the back, and the loop runs it too before returning. The local
    // `job` keeps the job alive after its entry is erased.
    void RunQueued() {
        while (!queued.empty()) {
            auto job = queued.front();
            queued.erase(queued.begin());
            job->Run(notices);
        }
    }
    void Refresh() {
        queued.push_back(Ref<LibraryJob>::Adopt(new RefreshDiscsJob(libraryPath, context, false)));
        RunQueued();
    }
    // Rows as text, "|"-joined columns, one per row.
    std::vector<std::string> Rows(const std::string& sql) {
        // Opens a fresh connection for every query, so it sees whatever the jobs wrote through
        // their own connections. A query that fails to prepare yields no rows. NULL columns read
        // as empty text, so "||" in an expectation matches NULL or empty.
        sqlite3* db = nullptr;
        sqlite3_open(libraryPath.c_str(), &db);
        std::vector<std::string> rows;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                std::string row;
                for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                    row += (i ? "|" : "") + std::string(text ? text : "");
                }
                rows.push_back(row);
            }
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return rows;
    }

    tavu::test::TempDir dir;
    cd::test::TestImage image;
    std::string libraryPath, discId;
    cd::test::CddbResponder responder;
    std::unique_ptr<cd::CddbService> service;
    CdContext context;
    std::vector<Ref<LibraryJob>> queued;
    Broadcasts notices;
};

TEST_F(CdCatalogueTest, UnknownDiscIsCataloguedUnnamedThenIdentifiedInTheSameRows) {
    Refresh();
    // An unknown disc still gets its album row, with empty name and ids and its TOC text. Each
    // track's Time is sectors × 588 and Size is sectors × 2352: 300 sectors give 176400 and
    // 705600, and 150 give 88200 and 352800.
    EXPECT_EQ(Rows("SELECT Key, Name, MediaId, MuId, Toc, Sort FROM adsplaylists"),
              (std::vector<std::string>{"1||||2 150 450 600|20"}));
    EXPECT_EQ(Rows("SELECT Key, Path, Status, Time, Size, TrackNumber, TrackTotal, Kind, Format FROM adstracks ORDER BY Key"),
              (std::vector<std::string>{"1|file:///1.cda|3|176400|705600|1|2|CD Audio File|CD Audio",
                                        "2|file:///2.cda|3|88200|352800|2|2|CD Audio File|CD Audio"}));
    EXPECT_EQ(Rows("SELECT Name, Kind, Path FROM sources WHERE Kind = 3"), (std::vector<std::string>{"1|3|" + image.cue}));
    // One DiscBusy notice is sent for each disc actually read.
    EXPECT_EQ(notices.Count(kNoticeDiscBusy), 1u);

    // Known now: the same rows receive the ids and the names; a track without an artist shows the
    // album artist.
    responder.Add({"rock", discId, "The Band", "Album", "Rock", "1999", {"One \"Quoted\"", "Two"}, {"", "Guest"}});
    // This second refresh finds the responder's entry. It writes into the existing rows (Key 1 and
    // 2) rather than adding new ones.
    Refresh();
    EXPECT_EQ(Rows("SELECT Key, Name, Artist, Genre, Year, MediaId, MuId FROM adsplaylists"),
              (std::vector<std::string>{"1|Album|The Band|Rock|1999|" + discId + "|rock"}));
    EXPECT_EQ(Rows("SELECT Key, Name, Artist, Album, Genre, Year, Status FROM adstracks ORDER BY Key"),
              (std::vector<std::string>{"1|One \"Quoted\"|The Band|Album|Rock|1999|3", "2|Two|Guest|Album|Rock|1999|3"}));

    // Inserted again: no new rows, only its source row is made again.
    Refresh();
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM adsplaylists").front(), "1");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM adstracks").front(), "2");
    // Counts after a third refresh of the same disc. They show that nothing is duplicated.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM adscontainer").front(), "2");
    EXPECT_EQ(Rows("SELECT Name, Path FROM sources WHERE Kind = 3"), (std::vector<std::string>{"1|" + image.cue}));
}

TEST_F(CdCatalogueTest, SeveralCandidatesGoToTheDialogAndItsAnswerIsStored) {
    responder.Add({"rock", discId, "The Band", "Studio", "Rock", "1999", {"A", "B"}, {}});
    responder.Add({"jazz", discId, "The Trio", "Live", "Jazz", "2001", {"C", "D"}, {}});
    Refresh();
    // With two candidates nothing is stored. Exactly one DiscMatches broadcast carries both
    // candidates, in the order the responder holds them, so [1] is the jazz one.
    ASSERT_EQ(notices.matches.size(), 1u);
    ASSERT_EQ(notices.matches[0].size(), 2u);
    EXPECT_EQ(notices.matches[0][1].title, "Live");
    EXPECT_EQ(service->GenreName(notices.matches[0][1].genreId), "Jazz");
    EXPECT_TRUE(Rows("SELECT * FROM adsplaylists").empty());  // nothing stored before the answer

    // Cancel: the disc is catalogued all the same, unnamed.
    queued.push_back(Ref<LibraryJob>::Adopt(new StoreDiscJob(libraryPath, context, {}, notices.drives[0])));
    RunQueued();
    EXPECT_EQ(Rows("SELECT Name, MediaId, MuId FROM adsplaylists"), (std::vector<std::string>{"||"}));

    // Choosing the second candidate later fills the same rows.
    cd::CddbDiscInfo chosen = notices.matches[0][1];
    std::string error;
    // A candidate from the match list is completed with FetchFullDisc before being stored. Its
    // track titles C and D only appear in adstracks afterwards.
    ASSERT_TRUE(service->FetchFullDisc(chosen, &error)) << error;
    queued.push_back(Ref<LibraryJob>::Adopt(
        new StoreDiscJob(libraryPath, context, Ref<CddbDisc>::Adopt(new CddbDisc(chosen)), notices.drives[0])));
    RunQueued();
    EXPECT_EQ(Rows("SELECT Key, Name, Artist, MuId FROM adsplaylists"), (std::vector<std::string>{"1|Live|The Trio|jazz"}));
    EXPECT_EQ(Rows("SELECT Name FROM adstracks ORDER BY Key"), (std::vector<std::string>{"C", "D"}));
}

TEST_F(CdCatalogueTest, AServiceThatFailsIsReportedAndTheDiscStillCatalogued) {
    struct Case {
        const char* name;
        cd::test::CddbResponder::Mode mode;
        bool down;
    };
    const Case cases[] = {
        {"garbage", cd::test::CddbResponder::Mode::Garbage, false},
        {"slow", cd::test::CddbResponder::Mode::Slow, false},
        {"down", cd::test::CddbResponder::Mode::Normal, true},
    };
    // Each case rebuilds the service with a 1-second timeout, so the slow responder fails quickly.
    // Each case also clears the notices and refreshes the same disc. The counts of 1 show that
    // repeated failing refreshes never add a second album or source row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int port = responder.Port();
        std::unique_ptr<cd::test::CddbResponder> gone;
        // A responder is started only to obtain a free port and then destroyed. Connecting to that
        // port therefore finds no listener.
        if (c.down) {
            gone = std::make_unique<cd::test::CddbResponder>();
            port = gone->Port();
            gone.reset();  // nothing listens there any more
        }
        responder.SetMode(c.mode);
        UseService(port, true, 1);
        notices.Clear();
        Refresh();
        EXPECT_EQ(notices.Count(kNoticeCddbUnreachable), 1u);
        ASSERT_EQ(notices.reasons.size(), 1u);
        EXPECT_FALSE(notices.reasons[0].empty());
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM adsplaylists WHERE MediaId = ''").front(), "1");
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM sources WHERE Kind = 3").front(), "1");
    }
    // Leaves the responder in its normal mode once the failure cases are done.
    responder.SetMode(cd::test::CddbResponder::Mode::Normal);
}

TEST_F(CdCatalogueTest, DataDiscsAndMissingImagesArePassedOver) {
    const auto data = cd::test::MakeTestImage(dir.path().string(), "data", {{false, 200}});
    // A data-only disc, a missing image and the audio disc, in that order. Only the last one
    // leaves rows, so the two failures do not stop the refresh from reaching it.
    context.images = {data.cue, dir.File("missing.cue"), image.cue};
    Refresh();
    EXPECT_EQ(notices.Count(kNoticeDiscBusy), 1u);  // only the audio disc was read
    EXPECT_EQ(Rows("SELECT Path FROM sources WHERE Kind = 3"), (std::vector<std::string>{image.cue}));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM adsplaylists").front(), "1");
}

TEST_F(CdCatalogueTest, OfflineLookupsAskNoServerAndCatalogueUnnamed) {
    // With lookups not allowed, no request reaches the responder and no unreachable notice is
    // sent. The disc is still catalogued unnamed.
    UseService(responder.Port(), false);
    responder.Add({"rock", discId, "The Band", "Album", "Rock", "1999", {"A", "B"}, {}});
    Refresh();
    EXPECT_EQ(responder.Requests(), 0);
    EXPECT_EQ(notices.Count(kNoticeCddbUnreachable), 0u);
    EXPECT_EQ(Rows("SELECT Name, MediaId FROM adsplaylists"), (std::vector<std::string>{"|"}));
}

TEST_F(CdCatalogueTest, HostileNamesAreStoredAsValidBoundedText) {
    const std::string huge(10000, 'x');
    responder.Add({"rock", discId, "O'Brien \"and\" '; DROP TABLE adstracks; --", huge, "Rock", "1999",
                   {"Bad \xff\xfe bytes", "Two"}, {}});
    Refresh();
    const auto album = Rows("SELECT Name, Artist FROM adsplaylists");
    ASSERT_EQ(album.size(), 1u);
    // The 10000-character title is stored as its first 253 characters. The SQL-like artist text is
    // stored unchanged, and adstracks can still be queried afterwards.
    EXPECT_EQ(album[0], std::string(253, 'x') + "|O'Brien \"and\" '; DROP TABLE adstracks; --");
    const auto tracks = Rows("SELECT Name FROM adstracks ORDER BY Key");
    ASSERT_EQ(tracks.size(), 2u);
    // libcddb drops a title it cannot read as UTF-8; whatever arrives is stored as valid text.
    EXPECT_EQ(tracks[0].find('\xff'), std::string::npos);
}

// The disc list the record case shows for the disc in the drive, read through its sources row.
Ref<library::DiscList> OpenDiscList(const std::string& libraryPath) {
    // Goes from the library file to the disc's list as the record case would. It opens a
    // connection, loads the first Kind = 3 sources row into a MediaSource, and opens that source's
    // list. Any failing step returns an empty Ref, so the caller's ASSERT_TRUE fails instead of
    // crashing. A list of another type also comes back empty through dynamic_cast.
    auto connection = Ref<library::ListConnection>::Adopt(new library::ListConnection);
    if (connection->Open(libraryPath) != 0) return {};
    auto source = Ref<library::MediaSource>::Adopt(new library::MediaSource(connection.get(), nullptr, nullptr));
    library::Statement row;
    if (row.Prepare(connection->get(), "SELECT * FROM sources WHERE Kind = 3;") != SQLITE_OK || row.Step() != SQLITE_ROW ||
        source->LoadFromRow(row.get()) != 0)
        return {};
    library::TrackList* list = nullptr;
    if (source->OpenList(&list) != 0) return {};
    return Ref<library::DiscList>::Adopt(dynamic_cast<library::DiscList*>(list));
}

TEST_F(CdCatalogueTest, LookingAListUpAgainAppliesTheMatchAndSubmissionSendsItsNames) {
    Refresh();
    auto list = OpenDiscList(libraryPath);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetName(), "");
    responder.Add({"rock", discId, "The Band", "Album", "Rock", "1999", {"One", "Two"}, {}});
    // The lookup queues an apply job, which RunQueued runs too. That is why one ListSaved notice
    // and two CddbJobEnded notices are expected, and why the list shows the new name afterwards.
    queued.push_back(Ref<LibraryJob>::Adopt(new LookupDiscJob(libraryPath, context, list)));
    RunQueued();
    EXPECT_EQ(notices.Count(kNoticeListSaved), 1u);
    EXPECT_EQ(notices.Count(kNoticeCddbJobEnded), 2u);  // the lookup, then the apply
    EXPECT_EQ(list->GetName(), "Album");                // reloaded from the catalogue
    EXPECT_EQ(list->GetMediaId(), discId);
    EXPECT_EQ(Rows("SELECT Name, Artist FROM adstracks ORDER BY Key"), (std::vector<std::string>{"One|The Band", "Two|The Band"}));

    // "CD Info": a changed album artist reaches every track of the disc.
    list->SetArtist("Edited");
    // SaveListJob takes the list as a plain RefObject and writes the changed album artist through
    // to every track row.
    queued.push_back(Ref<LibraryJob>::Adopt(new SaveListJob(libraryPath, Ref<RefObject>::Share(list.get()))));
    RunQueued();
    EXPECT_EQ(Rows("SELECT Artist FROM adstracks ORDER BY Key"), (std::vector<std::string>{"Edited", "Edited"}));

    cd::CddbSettings withEmail = service->Settings();
    withEmail.email = "dj@example.org";  // submissions need a real reply address
    // The service is rebuilt with a reply address, and context is repointed to it, as in
    // UseService.
    service = std::make_unique<cd::CddbService>(withEmail, LibraryGenres());
    context.service = service.get();
    queued.push_back(Ref<LibraryJob>::Adopt(new SubmitDiscJob(libraryPath, context, list)));
    RunQueued();
    ASSERT_EQ(responder.Submissions().size(), 1u) << (notices.reasons.empty() ? "" : notices.reasons.back());
    const std::string sent = responder.Submissions()[0];
    // CDDB submission text: DTITLE is "artist / title", and TTITLE numbers tracks from 0, so
    // TTITLE1 is the second track.
    EXPECT_NE(sent.find("DTITLE=Edited / Album"), std::string::npos) << sent;
    EXPECT_NE(sent.find("TTITLE1=Two"), std::string::npos) << sent;
}

TEST_F(CdCatalogueTest, ApplyingAMatchKeepsTimesStatusAndStatistics) {
    Refresh();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(libraryPath.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "UPDATE adstracks SET PlayCount = 7, Status = 0", nullptr, nullptr, nullptr);
    // A disc built straight from the TOC text, id and category, with no lookup. It is then applied
    // with ApplyToDisc to album key 1, the row made by the refresh above.
    cd::CddbDiscInfo disc = service->CreateDisc("2 150 450 600", discId, "rock");
    disc.title = "Named";
    disc.artist = "Someone";
    disc.tracks[0].title = "First \xff";  // invalid UTF-8 reaching the catalogue is repaired
    library::DiscContext names;
    names.genreName = [this](const std::string& id) { return service->GenreName(id); };
    names.now = 1800000000;
    EXPECT_EQ(library::ApplyToDisc(db, disc, 1, names), 0);
    sqlite3_close(db);
    EXPECT_EQ(Rows("SELECT Name, Artist, MediaId FROM adsplaylists"), (std::vector<std::string>{"Named|Someone|" + discId}));
    // PlayCount 7 and Status 0, set before applying, survive, and Time is unchanged. DateAdded
    // keeps the refresh's 1700000000 while DateModified takes names.now, 1800000000. The byte 0xFF
    // is replaced by U+FFFD (EF BF BD), and the second track, given no title, stays empty.
    EXPECT_EQ(Rows("SELECT Name, Artist, PlayCount, Status, Time, DateAdded, DateModified FROM adstracks ORDER BY Key"),
              (std::vector<std::string>{"First \xEF\xBF\xBD|Someone|7|0|176400|1700000000|1800000000",
                                        "|Someone|7|0|88200|1700000000|1800000000"}));
}

}  // namespace
}  // namespace tavu
