// Play counting: time is the rendered audio and the ticks that follow it (never the wall clock).
// A track counts after 60 s of normal-speed play, or 90 % of its length when shorter; time paused,
// scratching, searching or in the vinyl scratch state does not count; a load counts once. The
// Engine then saves the record with one more play.
#include <gtest/gtest.h>

#include "DeckTestSupport.h"

namespace tavu::test {
namespace {

// Tracks at a low rate in mono keep long files small; the deck converts them to the device rate.
constexpr int kTrackRate = 8000;

class DeckPlayCount : public ::testing::Test {
protected:
    void LoadSeconds(int seconds) {
        WriteCodedTrack(rig.Path("song.wav"), std::int64_t(kTrackRate) * seconds, 1, kTrackRate);
        record = rig.Record(rig.Path("song.wav"));
        rig.Load(rig.A(), record.get());
        rig.EventsA().Take();
    }
    int Counted() {
        int counted = 0;
        for (const Event& e : rig.EventsA().Take()) {
            if (e.code != deck::kPlayCounted) continue;
            EXPECT_EQ(e.value, PointerToWord(record.get()));
            ++counted;
        }
        return counted;
    }

    DeckRig rig{44100, 2048};
    Ref<library::TrackRecord> record;
};

TEST_F(DeckPlayCount, AShortTrackCountsAfterNinetyPercentAndALongOneAfterAMinute) {
    const struct {
        int seconds;
        std::int64_t countsAfterMs;
    } cases[] = {{45, 40500}, {70, 60000}};
    for (const auto& c : cases) {
        LoadSeconds(c.seconds);
        rig.Press(rig.A(), deck::kPlay);
        rig.Advance(c.countsAfterMs);
        EXPECT_EQ(Counted(), 0) << c.seconds << " s: not yet at exactly the threshold";
        rig.Advance(100);
        EXPECT_EQ(Counted(), 1) << c.seconds << " s";
        rig.Press(rig.A(), deck::kBackToStart);
    }
}

TEST_F(DeckPlayCount, TimeNotAtNormalSpeedDoesNotCount) {
    LoadSeconds(100);  // long enough that the end mark does not stop it
    rig.Press(rig.A(), deck::kPlay);
    rig.Advance(30000);

    rig.Press(rig.A(), deck::kPlay);  // paused
    rig.Advance(20000);
    rig.Value(rig.A(), deck::kJog, 1);  // scratching while paused
    rig.Advance(5000);
    rig.Press(rig.A(), deck::kPlay);  // resumes at normal speed

    rig.Value(rig.A(), deck::kSearchForward, 1);  // 2 x while playing
    rig.Advance(10000);
    rig.Value(rig.A(), deck::kSearchForward, 0);  // back to 1 x
    rig.Press(rig.A(), deck::kVinylOn);            // the deck stands still
    rig.Advance(5000);
    rig.Press(rig.A(), deck::kVinylOff);
    rig.Settle();
    rig.Advance(200);  // the scratch state ends at the next block and the rate returns
    EXPECT_EQ(Counted(), 0);

    rig.Advance(29700);
    EXPECT_EQ(Counted(), 0) << "30 s so far at normal speed, plus the 200 ms of the return";
    rig.Advance(300);
    EXPECT_EQ(Counted(), 1);

    // A second play of the same load is not counted again.
    rig.Press(rig.A(), deck::kBackToStart);
    rig.Press(rig.A(), deck::kPlay);
    rig.Advance(65000, 500);
    EXPECT_EQ(Counted(), 0);
}

TEST_F(DeckPlayCount, TheEngineSavesTheRecordWithOneMorePlay) {
    LoadSeconds(20);
    record->SetPlayCount(4);
    rig.Saves().Take();
    const auto before = static_cast<std::int64_t>(std::time(nullptr));
    rig.Press(rig.A(), deck::kPlay);
    rig.Advance(18100, 200);
    EXPECT_EQ(Counted(), 1);
    EXPECT_EQ(record->GetPlayCount(), 5);
    EXPECT_GE(record->GetLastPlay(), before);
    const auto saves = rig.Saves().Take();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].record, record.get());
    EXPECT_EQ(saves[0].flag, library::kUpdatePlayStatistics);
}

}  // namespace
}  // namespace tavu::test
