// The two CD dialogs, offscreen: "CD Info" shows and writes back the disc list's album fields and
// asks the Library to save them; "Multiple CD Matches" lists the candidates and answers with the
// StoreDisc or ApplyDisc request the catalogue expects.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <filesystem>
#include <fstream>

#include "GuiTestApp.h"
#include "cd/CdDrive.h"
#include "gui/CdInfoDialog.h"
#include "gui/CdMatchesDialog.h"
#include "library/LibraryRequests.h"
#include "support/TempDir.h"

namespace tavu::gui {
namespace {

// Keeps the requests posted to it, with the references they hand over.
struct RequestLog final : Notifier {
    // Uses sender id 5, the id the frame fixture gives its Library notifier, so the dialogs post
    // to this log as they would to the Library.
    RequestLog() : Notifier(5) {}
    // Gives back the references the requests handed over (the list of SaveList, the disc and the
    // drive or list of StoreDisc and ApplyDisc).
    ~RequestLog() override {
        // A zero word carries no reference, as in the StoreDisc that Cancel posts without a disc,
        // so it is skipped; every other word is released here exactly once, which the reference
        // counts checked at the end of the cancel test depend on.
        for (const auto& request : requests) {
            if (request.a) WordToPointer<RefObject>(request.a)->Release();
            if (request.b) WordToPointer<RefObject>(request.b)->Release();
        }
    }
    struct Request {
        Word kind, a, b;
    };
    // Only records: the handed-over references stay held until the log is destroyed, so reference
    // counts are checked only after the log's scope has closed.
    void Post(Word kind, Word a, Word b) override { requests.push_back({kind, a, b}); }
    std::vector<Request> requests;
};

// The list is adopted, so its only reference is this Ref; the cancel test expects the count to be
// back at 1 once every log has released what it was given.
Ref<library::DiscList> MakeList() {
    auto list = Ref<library::DiscList>::Adopt(new library::DiscList);
    list->SetName("Album");
    list->SetArtist("Band");
    list->SetGenre("Rock");
    list->SetYear(1999);
    list->SetDiscNumber(0);
    list->SetDiscTotal(2);
    return list;
}

TEST(CdInfoDialogTest, ShowsTheListsFieldsAndSavesTheEdits) {
    test::EnsureGuiApp();
    auto list = MakeList();
    RequestLog library;
    // Rock is among the offered genres, so the box can select the list's genre; the values written
    // after accept come from these widgets, not from the list.
    CdInfoDialog dialog(*list, {"Blues", "Rock", "Jazz"}, library);
    EXPECT_EQ(dialog.AlbumEdit()->text(), "Album");
    EXPECT_EQ(dialog.ArtistEdit()->text(), "Band");
    EXPECT_EQ(dialog.DiscNumberEdit()->text(), "");  // 0 is not shown
    EXPECT_EQ(dialog.DiscTotalEdit()->text(), "2");
    EXPECT_EQ(dialog.YearEdit()->text(), "1999");
    EXPECT_EQ(dialog.GenreBox()->count(), 3);
    EXPECT_EQ(dialog.GenreBox()->currentText(), "Rock");

    dialog.ArtistEdit()->setText("New Artist");
    dialog.DiscNumberEdit()->setText("1");
    dialog.GenreBox()->setCurrentText("Jazz");
    dialog.CompilationBox()->setChecked(true);
    // Accept writes every edited widget back into the list before posting the save request; the
    // year, album and total fields keep their values.
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(list->GetArtist(), "New Artist");
    EXPECT_EQ(list->GetDiscNumber(), 1);
    EXPECT_EQ(list->GetGenre(), "Jazz");
    // A checked compilation box is stored as 1.
    EXPECT_EQ(list->GetCompilation(), 1);
    EXPECT_TRUE(list->IsAlbumChanged());  // the save job copies the fields to every track
    ASSERT_EQ(library.requests.size(), 1u);
    EXPECT_EQ(library.requests[0].kind, kRequestSaveList);
    // The save request's first word is the list itself, handed over with a reference that the log
    // releases.
    EXPECT_EQ(WordToPointer<RefObject>(library.requests[0].a), static_cast<RefObject*>(list.get()));
}

TEST(CdInfoDialogTest, RefusesValuesBeyondTheLimits) {
    test::EnsureGuiApp();
    struct Case {
        const char* field;
        QString text;
    };
    // Each case oversteps a single field: a 254-character album, a five-digit year and a disc
    // total of 1000; the exact limits are the dialog's.
    const Case cases[] = {{"album", QString(254, QLatin1Char('a'))}, {"year", "12345"}, {"total", "1000"}};
    for (const auto& c : cases) {
        auto list = MakeList();
        RequestLog library;
        CdInfoDialog dialog(*list, {}, library);
        QString reported;
        // Replacing the error report keeps a modal box from blocking the test and captures the
        // message that accept produced.
        dialog.reportError = [&](QWidget*, const QString& message) { reported = message; };
        if (std::string(c.field) == "album") dialog.AlbumEdit()->setText(c.text);
        if (std::string(c.field) == "year") dialog.YearEdit()->setText(c.text);
        if (std::string(c.field) == "total") dialog.DiscTotalEdit()->setText(c.text);
        dialog.accept();
        EXPECT_FALSE(reported.isEmpty()) << c.field;
        EXPECT_TRUE(library.requests.empty()) << c.field;
        // The name is unchanged, so a refused accept wrote nothing back, not even the valid
        // fields.
        EXPECT_EQ(list->GetName(), "Album") << c.field;
    }
}

class CdMatchesDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureGuiApp();
        // One hundred raw CD sectors of 2352 zero bytes and a cue sheet with a single audio track
        // are enough for OpenCdDrive to give a drive; the first matches test asserts that it did.
        std::ofstream(dir.File("d.bin"), std::ios::binary) << std::string(100 * 2352, '\0');
        std::ofstream(dir.File("d.cue")) << "FILE \"d.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
        drive = Ref<cd::CdDrive>::Adopt(cd::OpenCdDrive(dir.File("d.cue")));
        cd::CddbSettings offline;
        // Lookups are switched off, so the service never goes to the network while it builds
        // discs.
        offline.lookupsAllowed = false;
        service = std::make_unique<cd::CddbService>(offline, std::vector<std::string>{"Rock", "Jazz"});
        cd::CddbDiscInfo first = service->CreateDisc("1 150 250", "0a", "rock");
        first.title = "Studio";
        first.artist = "Band";
        first.genreId = "1";
        // The second candidate copies the first and differs in title, genre id and the id third
        // from the end; the list texts expected below read genre id 1 as Rock and 2 as Jazz, the
        // service's first and second genre names.
        cd::CddbDiscInfo second = first;
        second.title = "Live";
        second.genreId = "2";
        second.muId = "jazz";
        matches = Ref<CddbMatchList>::Adopt(new CddbMatchList({first, second}));
    }
    tavu::test::TempDir dir;
    Ref<cd::CdDrive> drive;
    std::unique_ptr<cd::CddbService> service;
    Ref<CddbMatchList> matches;
};

TEST_F(CdMatchesDialogTest, ListsTheCandidatesAndStoresTheChosenOne) {
    ASSERT_TRUE(drive);
    RequestLog library;
    // Given a drive and no list, accepting answers with StoreDisc for the chosen candidate.
    CdMatchesDialog dialog(*matches, drive.get(), nullptr, *service, library);
    ASSERT_EQ(dialog.List()->count(), 2);
    // Each row joins title, artist and genre name with backslashes.
    EXPECT_EQ(dialog.List()->item(0)->text(), "Studio\\Band\\Rock");
    EXPECT_EQ(dialog.List()->item(1)->text(), "Live\\Band\\Jazz");
    // The first candidate is preselected, so accepting without a choice would store it.
    EXPECT_EQ(dialog.List()->currentRow(), 0);
    dialog.List()->setCurrentRow(1);
    dialog.accept();
    ASSERT_EQ(library.requests.size(), 1u);
    EXPECT_EQ(library.requests[0].kind, kRequestStoreDisc);
    EXPECT_EQ(WordToPointer<CddbDisc>(library.requests[0].a)->info.title, "Live");
    EXPECT_EQ(WordToPointer<cd::CdDrive>(library.requests[0].b), drive.get());
}

TEST_F(CdMatchesDialogTest, CancelCataloguesTheDiscUnnamedButLeavesAListAlone) {
    {
        RequestLog library;
        CdMatchesDialog dialog(*matches, drive.get(), nullptr, *service, library);
        dialog.reject();
        ASSERT_EQ(library.requests.size(), 1u);
        EXPECT_EQ(library.requests[0].kind, kRequestStoreDisc);
        // Cancel with a drive still catalogues it: StoreDisc is posted with no disc in its first
        // word.
        EXPECT_EQ(library.requests[0].a, 0);
        EXPECT_EQ(WordToPointer<cd::CdDrive>(library.requests[0].b), drive.get());
    }
    auto list = MakeList();
    {
        RequestLog library;
        // With a list instead of a drive, Cancel posts nothing at all.
        CdMatchesDialog dialog(*matches, nullptr, list.get(), *service, library);
        dialog.reject();
        EXPECT_TRUE(library.requests.empty());
    }
    {
        RequestLog library;
        CdMatchesDialog dialog(*matches, nullptr, list.get(), *service, library);
        dialog.accept();
        ASSERT_EQ(library.requests.size(), 1u);
        // Accepting for a list posts ApplyDisc, whose second word is the list.
        EXPECT_EQ(library.requests[0].kind, kRequestApplyDisc);
        EXPECT_EQ(WordToPointer<RefObject>(library.requests[0].b), static_cast<RefObject*>(list.get()));
    }
    EXPECT_EQ(list->GetRefCount(), 1);  // every reference handed over came back
    EXPECT_EQ(drive->GetRefCount(), 1);
}

}  // namespace
}  // namespace tavu::gui
