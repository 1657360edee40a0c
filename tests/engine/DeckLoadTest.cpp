// Loading and unloading: records from the library file, the deck marks and saves, the events of a
// load, files that have vanished or are corrupt, loads refused while playing, references handed
// over in queued requests, and controls posted to an empty deck.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "DeckTestSupport.h"
#include "library/LibraryConnection.h"
#include "library/LibrarySchema.h"

namespace tavu::test {
namespace {

using library::TrackRecord;

// Reads the Position column of the libtracks row with this key, or -1 when the query yields no
// row.
std::int32_t PositionColumn(sqlite3* db, std::int64_t key) {
    sqlite3_stmt* statement = nullptr;
    const std::string sql = "SELECT Position FROM libtracks WHERE Key = " + std::to_string(key) + ";";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    std::int32_t value = -1;
    if (sqlite3_step(statement) == SQLITE_ROW) value = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return value;
}

TEST(DeckLoad, LoadsARecordFromTheLibraryFileMarksItAndClearsTheMarkOnUnload) {
    DeckRig rig;
    WriteCodedTrack(rig.Path("song.wav"), 44100 * 3);
    const std::string db = rig.Path("library.vlb");
    // A return of 0 means the file now holds the library tables that the insert below writes into.
    ASSERT_EQ(library::PrepareLibraryFile(db), 0);
    library::LibraryConnection connection;
    ASSERT_EQ(connection.Open(db), 0);
    {
        auto fresh = rig.Record(rig.Path("song.wav"));
        ASSERT_EQ(fresh->Insert(connection.get()), 0);
    }
    SaveRecorder saves;
    // The owner collects the save requests the deck makes; the test applies them to the database
    // itself, further down.
    auto owner = Ref<RecordingOwner>::Adopt(new RecordingOwner(&saves));
    TrackRecord* raw = nullptr;
    ASSERT_EQ(library::TrackRecordByKey(connection.get(), "libtracks", 1, owner.get(), &raw), 0);
    // TrackRecordByKey hands over a reference, so Adopt takes it without adding another.
    auto record = Ref<TrackRecord>::Adopt(raw);

    rig.Load(rig.A(), record.get());
    std::vector<Event> events = rig.EventsA().Take();
    // Grid events depend on the analysis, so only the transport events are counted.
    std::erase_if(events, [](const Event& e) { return IsGridEvent(e.code); });
    ASSERT_EQ(events.size(), 5u);
    // 44100 * 3 frames at 44100 Hz give a length of 3000 ms.
    EXPECT_EQ(events[0], (Event{deck::kLength, 3000, 0, {}}));
    EXPECT_EQ(events[1], (Event{deck::kPosition, 0, 0, {}}));
    EXPECT_EQ(events[2], (Event{deck::kRate, FloatToWord(1.0f), 0, {}}));
    EXPECT_EQ(events[3], (Event{deck::kLoaded, PointerToWord(record.get()), 0, {}}));
    EXPECT_EQ(events[4], (Event{deck::kPosition, 0, 0, {}}));
    // The deck only asks for saves; writing each one with its flag is what makes the Position
    // column change.
    for (const auto& save : saves.Take()) EXPECT_EQ(save.record->Update(connection.get(), int(save.flag)), 0);
    EXPECT_EQ(PositionColumn(connection.get(), 1), 2) << "marked as on Deck A";

    rig.Press(rig.A(), deck::kUnload);
    // Unloading reports a length and position again before the unloaded event.
    EXPECT_EQ(TransportCodes(rig.EventsA()), (std::vector<Word>{deck::kLength, deck::kPosition, deck::kUnloaded}));
    for (const auto& save : saves.Take()) EXPECT_EQ(save.record->Update(connection.get(), int(save.flag)), 0);
    EXPECT_EQ(PositionColumn(connection.get(), 1), 0);
    // A count of 1 is the test's own Ref, so the deck released exactly what it took at the load.
    EXPECT_EQ(record->GetRefCount(), 1) << "the deck gave its reference back";
}

struct BadFileCase {
    const char* name;
    bool loadedBefore;
    // Each case is run once with an empty deck and once with a track already loaded.
    bool corrupt;  // else vanished
};

class DeckBadFile : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(DeckBadFile, LeavesTheDeckEmptyWithOnlyTheUnloadEventsAndTheRefusal) {
    const BadFileCase& c = GetParam();
    DeckRig rig;
    WriteCodedTrack(rig.Path("good.wav"), 44100);
    WriteCodedTrack(rig.Path("bad.wav"), 44100);
    auto good = rig.Record(rig.Path("good.wav"));
    auto bad = rig.Record(rig.Path("bad.wav"));
    // The records were read while both files were good, so the deck only meets the damage when it
    // opens the file at load time.
    if (c.corrupt) {
        // A RIFF/WAVE header that claims a tiny size, followed by bytes that form no valid chunk.
        std::ofstream(rig.Path("bad.wav"), std::ios::trunc) << "RIFF\x10\x00\x00\x00WAVEjunkjunkjunk";
    } else {
        std::filesystem::remove(rig.Path("bad.wav"));
    }
    if (c.loadedBefore) {
        rig.Load(rig.A(), good.get());
        // Drains the events of the good load so that only the bad load's events are compared.
        rig.EventsA().Take();
    }
    // Same for saves: any save seen after the bad load belongs to it.
    rig.Saves().Take();

    rig.Load(rig.A(), bad.get());
    // The unload events of the track it held, then the refusal the offer's sender waits for.
    const std::vector<Word> expected = c.loadedBefore
                                           ? std::vector<Word>{deck::kLength, deck::kPosition, deck::kUnloaded, deck::kLoadFailed}
                                           : std::vector<Word>{deck::kLoadFailed};
    EXPECT_EQ(TransportCodes(rig.EventsA()), expected);
    for (const auto& save : rig.Saves().Take()) EXPECT_NE(save.record, bad.get()) << "a refused track is never marked";
    EXPECT_EQ(bad->GetRefCount(), 1) << "the refused record is released once";
    EXPECT_EQ(good->GetRefCount(), 1);

    // Play on the deck that is now empty must neither start playback nor broadcast anything.
    rig.Press(rig.A(), deck::kPlay);
    rig.Render(4096);
    EXPECT_EQ(rig.A().IsPlaying(), 0);
    EXPECT_TRUE(TransportCodes(rig.EventsA()).empty());
}

// The case names become the test names, so they are kept to letters only.
INSTANTIATE_TEST_SUITE_P(Files, DeckBadFile,
                         ::testing::Values(BadFileCase{"VanishedOnEmptyDeck", false, false},
                                           BadFileCase{"CorruptOnEmptyDeck", false, true},
                                           BadFileCase{"VanishedReplacingATrack", true, false},
                                           BadFileCase{"CorruptReplacingATrack", true, true}),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST(DeckLoad, AnOfferWhilePlayingIsGivenBackAndThePlayingTrackContinues) {
    DeckRig rig;
    WriteCodedTrack(rig.Path("one.wav"), 44100 * 2);
    WriteCodedTrack(rig.Path("two.wav"), 44100 * 2);
    auto one = rig.Record(rig.Path("one.wav"));
    auto two = rig.Record(rig.Path("two.wav"));
    rig.Load(rig.A(), one.get());
    rig.Press(rig.A(), deck::kPlay);
    rig.Render(4096);
    rig.EventsA().Take();

    // The deck is playing, so the offer is refused before the file is even looked at.
    rig.Load(rig.A(), two.get());
    // The only word of it is the refusal, which tells the offer's sender that nothing was loaded.
    EXPECT_EQ(TransportCodes(rig.EventsA()), std::vector<Word>{deck::kLoadFailed});
    EXPECT_EQ(two->GetRefCount(), 1);
    EXPECT_EQ(rig.A().IsPlaying(), 1);
    // The source chain still reads the first file.
    EXPECT_EQ(rig.A().Chain().Source().GetPath(), rig.Path("one.wav"));
}

TEST(DeckLoad, RecordsStillQueuedWhenTheDeckClosesAreReleasedOnce) {
    TempDir folder;
    WriteCodedTrack(folder.File("one.wav"), 4410);
    auto record = Ref<TrackRecord>::Adopt(new library::WaveTrackRecord);
    record->ReadFromFile(folder.File("one.wav"));
    {
        // With no command thread, the three loads stay in the queue, each holding a reference
        // added by the test; 1 + 3 gives the count of 4.
        Deck deck(1, 3);  // its command thread never runs
        for (int i = 0; i < 3; ++i) {
            record->AddRef();
            deck.Post(deck::kLoad, PointerToWord(record.get()), 1);
        }
        EXPECT_EQ(record->GetRefCount(), 4);
    }
    // Destroying the deck drops each queued reference exactly once, back to the test's own.
    EXPECT_EQ(record->GetRefCount(), 1);

    {
        // Served, refused as not a track, or loaded and then dropped with the deck: once each.
        Deck deck(2, 3);
        deck.StartCommandThread(2);
        record->AddRef();
        deck.Post(deck::kLoad, PointerToWord(record.get()), 2);
        // A ref-counted object that is not a track record: the deck must refuse it and still
        // release the reference it was handed.
        struct NotATrack : RefObject {};
        auto notATrack = Ref<RefObject>::Adopt(new NotATrack);
        notATrack->AddRef();
        deck.Post(deck::kLoad, PointerToWord(notATrack.get()), 2);
        ASSERT_TRUE(deck.WaitUntilIdle());
        EXPECT_EQ(notATrack->GetRefCount(), 1);
        // The loaded record is held by the test and the deck; closing the deck returns the deck's
        // reference.
        EXPECT_EQ(record->GetRefCount(), 2) << "held by the deck";
    }
    EXPECT_EQ(record->GetRefCount(), 1);
}

TEST(DeckLoad, TransportControlsOnAnEmptyDeckDoNothing) {
    DeckRig rig;
    // Each message is posted as its kind, code and value, covering presses, releases, plain values
    // and commands that carry their argument in the code word.
    const struct {
        Word kind, code, value;
    } messages[] = {
        {deck::kPress, deck::kPlay, 127},        {deck::kRelease, deck::kPlay, 0},
        {deck::kPress, deck::kCue, 127},         {deck::kRelease, deck::kCue, 0},
        {deck::kPress, deck::kBackToStart, 127}, {deck::kPress, deck::kUnload, 127},
        {deck::kPress, deck::kScratchPause, 127}, {deck::kPress, deck::kVinylOn, 127},
        {deck::kPress, deck::kClearCue, 127},    {deck::kPress, deck::kReverse, 127},
        {deck::kValue, deck::kJog, 1},           {deck::kValue, deck::kJog, 127},
        {deck::kValue, deck::kSearchForward, 3}, {deck::kValue, deck::kSeekPercent, 50},
        {deck::kSeekMs, 1000, 0},                {deck::kPlayFromCache, 0, 0},
        {deck::kGoToCache, 0, 0},                {deck::kVinylJog, 7, 0},
        {deck::kLengthScanStep, 0, 0},           {deck::kPress, 1 << 16 | deck::kPlay, 127},
    };
    for (const auto& m : messages) rig.A().Post(m.kind, m.code, m.value);
    // Settle lets the command thread take every posted message before the render.
    rig.Settle();
    rig.Render(4096);
    EXPECT_TRUE(TransportCodes(rig.EventsA()).empty());
    EXPECT_EQ(rig.A().IsPlaying(), 0);
    // Checks the gate as well as the playing flag: no control left a play request pending for a
    // later load.
    EXPECT_FALSE(rig.A().Chain().Gate().IsRequestedPlaying());
}

}  // namespace
}  // namespace tavu::test
