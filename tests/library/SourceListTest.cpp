// The SourceList on a real library file: reloading the sources into lists, the current list and
// track, its requests and broadcasts, and disc lists.
#include <gtest/gtest.h>

#include "TrackListTestSupport.h"
#include "library/ColumnIds.h"
#include "library/DiscList.h"
#include "library/MediaSource.h"

namespace tavu::library::test {
namespace {

// Adds a disc helper to ListFixture, whose sources_ is already open on the fixture's library file.
class SourceLists : public ListFixture {
protected:
    // A disc with key discKey in adsplaylists, its tracks in adstracks and adscontainer, and a
    // sources row for the drive.
    void AddDisc(std::int64_t discKey, const std::string& drive, const std::vector<std::string>& names) {
        Sql("INSERT INTO adsplaylists VALUES (" + std::to_string(discKey) +
            ", 'Album', 20, 0, '', 'Artist', 0, 'Composer', 'Genre', '', '', 1, '1', 'TOC', 1999)");
        int number = 1;
        for (const auto& name : names) {
            Sql("INSERT INTO adstracks (Name, Path, TrackNumber, SampleRate, Time, Status, Position) VALUES ('" + name +
                "', 'file:///" + std::to_string(number) + ".cda', " + std::to_string(number) + ", 44100, 441000, 0, 0)");
            // This must follow the adstracks insert directly, because last_insert_rowid() links
            // the disc key to the track just added.
            Sql("INSERT INTO adscontainer VALUES (NULL, " + std::to_string(discKey) + ", last_insert_rowid())");
            ++number;
        }
        Sql("INSERT INTO sources VALUES (NULL, '" + std::to_string(discKey) + "', 3, '" + drive + "')");
    }
};

TEST_F(SourceLists, ReloadMakesOneListPerUsableSourceAndTheFirstBecomesCurrent) {
    BroadcastLog log;
    sources_->AddListener(&log);
    AddDisc(7, "/media/cdrom", {"One", "Two", "Three"});
    Sql("INSERT INTO sources VALUES (NULL, 'abc', 3, '/media/other')");  // names no disc
    Sql("INSERT INTO sources VALUES (NULL, 'Playlist', 9, '')");         // unknown kind
    AddTrack("Library Song");

    // Of the source rows, only the library and disc 7 give lists; the other two rows are skipped
    // without an error, since Reload still returns 0.
    ASSERT_EQ(sources_->Reload(), 0);
    // There is one 1000 per list made, the library's first, then a 1001 carrying the current list;
    // entries 1 and 3 are checked below to hold the library.
    EXPECT_EQ(log.Codes(), (std::vector<Word>{999, 1000, 1000, 1001}));
    for (const auto& entry : log.entries) EXPECT_EQ(entry.sender, 4);
    ASSERT_EQ(sources_->GetListCount(), 2);
    TrackList* library = nullptr;
    TrackList* disc = nullptr;
    ASSERT_EQ(sources_->GetList(0, &library), 0);
    ASSERT_EQ(sources_->GetList(1, &disc), 0);
    // GetList hands back a reference the caller owns; Adopt takes it over so that it is released
    // when the test ends.
    auto libraryRef = Ref<TrackList>::Adopt(library);
    auto discRef = Ref<TrackList>::Adopt(disc);
    EXPECT_EQ(library->GetKind(), TrackList::kLibraryList);
    EXPECT_EQ(library->GetName(), "Library");
    EXPECT_EQ(disc->GetKind(), TrackList::kDiscList);
    EXPECT_EQ(disc->GetKey(), 7);
    EXPECT_EQ(disc->GetName(), "Album");
    EXPECT_EQ(disc->GetSort(), kColumnTrackNumber);
    EXPECT_EQ(log.entries[1].value, PointerToWord(library));
    EXPECT_EQ(log.entries[3].value, PointerToWord(library));

    EXPECT_EQ(library->CountTracks(0), 1);
    EXPECT_EQ(disc->CountTracks(0), 3);
    EXPECT_EQ(Keys(*disc), (std::vector<std::int64_t>{1, 2, 3}));
    // The filter ignores case: "tw" keeps only Two, which then sits at index 0, while Three gives
    // -1.
    disc->SetFilter("tw");
    EXPECT_EQ(Keys(*disc), (std::vector<std::int64_t>{2}));
    EXPECT_EQ(disc->IndexOfKey(2), 0);
    EXPECT_EQ(disc->IndexOfKey(3), -1);

    // Records of a disc name the track on the drive in it; discs keep their tracks.
    TrackRecord* record = nullptr;
    ASSERT_EQ(disc->TrackRecordAt(&record, 0), 0);
    EXPECT_EQ(record->GetName(), "Two");
    EXPECT_EQ(record->GetFilePath(), "/media/cdrom/2.cda");
    record->Release();
    EXPECT_EQ(disc->DeleteTrack(db(), 2), 3);

    TrackList* current = nullptr;
    ASSERT_EQ(sources_->GetCurrentList(&current), 0);
    EXPECT_EQ(current, library);
    current->Release();

    // A reload replaces the lists with new objects; the held ones still answer.
    log.entries.clear();
    // Reload makes new list objects; Equals still reports the new library list as the same list as
    // the old one, and as a different list from the disc.
    ASSERT_EQ(sources_->Reload(), 0);
    TrackList* again = nullptr;
    ASSERT_EQ(sources_->GetList(0, &again), 0);
    EXPECT_NE(again, library);
    EXPECT_EQ(again->Equals(library), 1);
    EXPECT_EQ(again->Equals(disc), 0);
    again->Release();
    sources_->Close();
    EXPECT_FALSE(sources_->IsOpen());
    EXPECT_EQ(library->CountTracks(0), 1) << "a list held after Close keeps its connection";
    sources_->RemoveListener(&log);
}

TEST_F(SourceLists, ReloadWithoutSourcesLeavesNoCurrentList) {
    // With the library's source row gone too, no list can be made: Reload returns 1 and there is
    // no current list or track.
    Sql("DELETE FROM sources");
    EXPECT_EQ(sources_->Reload(), 1);
    TrackList* list = nullptr;
    EXPECT_EQ(sources_->GetCurrentList(&list), 5);
    RefObject* track = nullptr;
    EXPECT_EQ(sources_->GetCurrentTrack(&track), 5);
    // A null out pointer gives 4, a different code from the 5 for nothing current.
    EXPECT_EQ(sources_->GetCurrentTrack(nullptr), 4);
}

TEST_F(SourceLists, TheCurrentTrackStaysOnItsTrackWhateverTheOrder) {
    BroadcastLog log;
    // Artists A, B and C put the default order at Charlie, Alpha, Bravo, so row 1 is Alpha.
    AddTrack("Charlie", [](TrackFields& f) { f.artist = "A"; });
    const std::int64_t alpha = AddTrack("Alpha", [](TrackFields& f) { f.artist = "B"; });
    AddTrack("Bravo", [](TrackFields& f) { f.artist = "C"; });
    AddDisc(3, "/media/cdrom", {"Disc One"});
    ASSERT_EQ(sources_->Reload(), 0);
    sources_->AddListener(&log);

    RefObject* track = nullptr;
    EXPECT_EQ(sources_->GetCurrentTrack(&track), 5) << "nothing picked yet";
    // Post 1001 picks a row of the current list and is answered with a 1004 broadcast carrying the
    // row.
    sources_->Post(1001, 1, 0);  // row 1 by artist: Alpha
    EXPECT_EQ(sources_->GetCurrentTrackIndex(), 1);
    EXPECT_EQ(sources_->GetCurrentTrackKey(), alpha);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].code, 1004);
    EXPECT_EQ(log.entries[0].value, 1);

    // GetCurrentTrack returns nonzero when nothing is picked or the pick is hidden; otherwise the
    // object is a TrackRecord whose reference the lambda adopts.
    const auto currentName = [&] {
        RefObject* object = nullptr;
        if (sources_->GetCurrentTrack(&object) != 0) return std::string("(none)");
        auto record = Ref<TrackRecord>::Adopt(static_cast<TrackRecord*>(object));
        return record->GetName();
    };
    EXPECT_EQ(currentName(), "Alpha");
    TrackList* list = nullptr;
    ASSERT_EQ(sources_->GetCurrentList(&list), 0);
    auto listRef = Ref<TrackList>::Adopt(list);
    log.entries.clear();
    // A new order moves the track to another row; the pick goes with it (row 1 is Bravo now).
    ASSERT_EQ(list->SetSort(kColumnName, 1), 0);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].code, 1002);
    EXPECT_EQ(log.entries[0].value, kColumnName);
    EXPECT_EQ(log.entries[0].extra, 1);
    EXPECT_EQ(currentName(), "Alpha");
    EXPECT_EQ(sources_->GetCurrentTrackIndex(), 2);
    list->SetFilter("alpha");
    EXPECT_EQ(log.entries.back().code, 1003);
    EXPECT_EQ(log.entries.back().value, PointerToWord(list));
    EXPECT_EQ(currentName(), "Alpha");
    EXPECT_EQ(sources_->GetCurrentTrackIndex(), 0);
    // The pick is kept by key: while filtered out it reads as none with index -1, and clearing the
    // filter brings it back.
    list->SetFilter("bravo");
    EXPECT_EQ(currentName(), "(none)") << "filtered out";
    EXPECT_EQ(sources_->GetCurrentTrackIndex(), -1);
    list->SetFilter("");
    EXPECT_EQ(currentName(), "Alpha") << "shown again";
    // Row 5 is past the three rows, so nothing is picked; Post 1002 picks by track key instead of
    // row, and row -1 clears the pick.
    sources_->Post(1001, 5, 0);
    EXPECT_EQ(currentName(), "(none)");
    sources_->Post(1002, alpha, 0);
    EXPECT_EQ(currentName(), "Alpha");
    sources_->Post(1001, -1, 0);
    EXPECT_EQ(sources_->GetCurrentTrackIndex(), -1);

    // Picking the disc list by request; picking it again changes nothing. A key of the library
    // names nothing on the disc.
    sources_->Post(1002, alpha, 0);
    TrackList* disc = nullptr;
    ASSERT_EQ(sources_->GetList(1, &disc), 0);
    auto discRef = Ref<TrackList>::Adopt(disc);
    log.entries.clear();
    // Post 1000 with a list pointer makes that list current and broadcasts 1001 once; the repeat
    // and the null pointer give no broadcast.
    sources_->Post(1000, PointerToWord(disc), 0);
    sources_->Post(1000, PointerToWord(disc), 0);
    sources_->Post(1000, 0, 0);  // no list: ignored
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].code, 1001);
    EXPECT_EQ(log.entries[0].value, PointerToWord(disc));
    EXPECT_EQ(currentName(), "(none)");
    sources_->Post(1001, 0, 0);
    EXPECT_EQ(currentName(), "Disc One");
    sources_->RemoveListener(&log);
}

TEST_F(SourceLists, AReloadKeepsTheCurrentListItsFilterAndItsTrack) {
    AddTrack("Alpha");
    AddTrack("Bravo");
    AddDisc(3, "/media/cdrom", {"Disc One", "Disc Two"});
    ASSERT_EQ(sources_->Reload(), 0);
    TrackList* disc = nullptr;
    ASSERT_EQ(sources_->GetList(1, &disc), 0);
    auto discRef = Ref<TrackList>::Adopt(disc);
    // The disc is made current, filtered to Disc Two and that row picked, so the reload must carry
    // over the list, the filter and the pick.
    sources_->Post(1000, PointerToWord(disc), 0);
    disc->SetFilter("two");
    sources_->Post(1001, 0, 0);

    ASSERT_EQ(sources_->Reload(), 0);  // a refresh after some volume event
    TrackList* current = nullptr;
    ASSERT_EQ(sources_->GetCurrentList(&current), 0);
    auto currentRef = Ref<TrackList>::Adopt(current);
    EXPECT_NE(current, disc) << "a new list object";
    EXPECT_EQ(current->Equals(disc), 1);
    EXPECT_EQ(current->GetFilter(), "two");
    EXPECT_EQ(sources_->GetCurrentTrackIndex(), 0);

    // The disc is gone: back to the first list, nothing picked.
    Sql("DELETE FROM sources WHERE Kind = 3");
    // Without the disc source the current list cannot be rebuilt, so the first list, the library,
    // becomes current.
    ASSERT_EQ(sources_->Reload(), 0);
    ASSERT_EQ(sources_->GetCurrentList(&current), 0);
    currentRef = Ref<TrackList>::Adopt(current);
    EXPECT_EQ(current->GetKind(), TrackList::kLibraryList);
    EXPECT_EQ(sources_->GetCurrentTrackIndex(), -1);
}

TEST_F(SourceLists, OpenRefusesASecondOpenAndAFileThatIsNoDatabase) {
    // The fixture has already opened sources_, so a second Open returns 1.
    EXPECT_EQ(sources_->Open(library_, path_), 1);
    SourceList* other = nullptr;
    ASSERT_EQ(CreateSourceList(7, &other), 0);
    // A fresh SourceList shows the refusals of Open: a null library gives 4, and a path in a
    // missing folder gives 1 and leaves it closed, so Reload then returns 1.
    EXPECT_EQ(other->Open(nullptr), 4);
    EXPECT_EQ(other->Open(library_, folder_.File("missing/folder.vlb")), 1);
    EXPECT_FALSE(other->IsOpen());
    EXPECT_EQ(other->Reload(), 1);
    other->Release();
}

}  // namespace
}  // namespace tavu::library::test
