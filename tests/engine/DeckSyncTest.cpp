// Beat sync (at once while stopped, at the next bar while playing, completed by a seek or CUE),
// tempo matching and the range checks on the sync commands.
#include <gtest/gtest.h>

#include <limits>

#include "DeckGridTestSupport.h"

namespace tavu::test {
namespace {

// The track is rendered at 44100 frames per second.
constexpr int kSrc = 44100;
// 4410 frames is 100 ms.
constexpr std::int64_t kFirstBar = 4410;   // the grid's first entry, a bar start
// At 120 BPM a beat lasts 0.5 s, so a four-beat bar lasts 2 s, which is 88200 frames. The second
// bar therefore starts at frame 92610, which is 2100 ms.
constexpr std::int64_t kBar = 88200;       // 120 BPM

class DeckSync : public ::testing::Test {
protected:
    // Writes a 30 s track. The record tempo is `bpm`, but the grid is always built at 120 BPM from
    // kFirstBar, or left out entirely when `grid` is false. Calling this again after an unload
    // reuses the same file path.
    void LoadTrack(double bpm, bool grid = true) {
        WriteCodedTrack(rig.Path("song.wav"), 30 * kSrc, 1);
        record = rig.Record(rig.Path("song.wav"));
        record->SetBpm(bpm);
        if (grid) {
            const auto entries = HalfBeatEntries(120.0, kSrc, kFirstBar, 100);
            record->SetBeatGrid(GridItems(entries, 120.0, kSrc, 100));
        }
        rig.Load(rig.A(), record.get());
        rig.EventsA().Take();
    }
    // The sync events (1054) since the last call, as (flag, BPM).
    std::vector<std::pair<Word, float>> SyncEvents() {
        // The event's value holds the on/off flag and its extra word holds the BPM as a float
        // word.
        std::vector<std::pair<Word, float>> out;
        for (const Event& e : rig.EventsA().Take())
            if (e.code == deck::kSyncEvent) out.emplace_back(e.value, WordToFloat(e.extra));
        return out;
    }
    bool Pending() { return rig.A().Chain().Triggers().IsArmed(2); }
    // Renders whole blocks while the next block would still end at or before `frame`. The position
    // therefore stops within one block short of `frame` and never passes it. For example, with
    // 1024-frame blocks and a target of 22050, rendering stops at 21504.
    void RenderTo(std::int64_t frame) {
        while (rig.A().Chain().GetPosition() + std::int64_t(rig.Frames()) <= frame) rig.RenderBlock();
        rig.Settle();
    }

    DeckRig rig;
    Ref<library::TrackRecord> record;
};

// While stopped there is no bar to wait for, so sync turns on at once and nothing stays armed.
TEST_F(DeckSync, StoppedTurnsOnAtOnceAndOffAgain) {
    LoadTrack(120.0);
    rig.Press(rig.A(), deck::kSyncToggle);
    EXPECT_EQ(SyncEvents(), (std::vector<std::pair<Word, float>>{{1, 120.0f}}));
    EXPECT_FALSE(Pending());

    rig.Press(rig.A(), deck::kSyncToggle);
    const std::vector<Event> events = rig.EventsA().Take();
    // The rate returns to the pitch fader (posted to itself), with the BPM that follows.
    EXPECT_EQ(GridCodes(events), (std::vector<Word>{deck::kSyncEvent, deck::kPitchFollowsFader, deck::kCurrentBpm}));
    EXPECT_EQ(events.front().value, 0);
}

// A grid without a tempo and a tempo without a grid both refuse sync. They answer with one off
// event that echoes the caller's extra word, 77. The unload between cases lets the next LoadTrack
// start on an empty deck.
TEST_F(DeckSync, WithoutAGridOrTempoAnswersOffWithTheExtraWord) {
    for (const auto& [bpm, grid] : {std::pair{120.0, false}, std::pair{0.0, true}}) {
        SCOPED_TRACE(bpm);
        LoadTrack(bpm, grid);
        rig.Send(rig.A(), deck::kSetSync, 1, 77);
        const std::vector<Event> events = rig.EventsA().Take();
        ASSERT_EQ(GridCodes(events), (std::vector<Word>{deck::kSyncEvent}));
        EXPECT_EQ(events.front().value, 0);
        EXPECT_EQ(events.front().extra, 77);
        rig.Press(rig.A(), deck::kUnload);
    }
}

// The toggle comes at 0.5 s (frame 22050), so the next bar is the one at 4410 + 88200 = 92610.
TEST_F(DeckSync, PlayingWaitsForTheNextBar) {
    LoadTrack(120.0);
    rig.Press(rig.A(), deck::kPlay);
    RenderTo(kSrc / 2);
    rig.EventsA().Take();
    rig.Press(rig.A(), deck::kSyncToggle);
    EXPECT_EQ(GridCodes(rig.EventsA().Take()), (std::vector<Word>{deck::kSyncPending}));
    EXPECT_TRUE(Pending());
    EXPECT_EQ(rig.A().Chain().Triggers().GetTrigger(2).position, kFirstBar + kBar);

    // The margin of two blocks on either side keeps the bar clear of the block boundaries where
    // RenderTo stops.
    RenderTo(kFirstBar + kBar - 2 * std::int64_t(rig.Frames()));
    EXPECT_TRUE(SyncEvents().empty()) << "not before the bar";
    RenderTo(kFirstBar + kBar + 2 * std::int64_t(rig.Frames()));
    EXPECT_EQ(SyncEvents(), (std::vector<std::pair<Word, float>>{{1, 120.0f}}));
    EXPECT_FALSE(Pending());
}

// Seeking to 10000 ms or pressing CUE both complete a pending sync at once instead of waiting for
// the bar. Each case releases CUE, unloads and settles, so that the next case loads onto a quiet
// deck.
TEST_F(DeckSync, ASeekOrCueCompletesAPendingStart) {
    struct Case {
        const char* name;
        Word kind, code, value;
    };
    for (const Case& c : {Case{"Seek", deck::kSeekMs, 10000, 0}, Case{"Cue", deck::kPress, deck::kCue, 127}}) {
        SCOPED_TRACE(c.name);
        LoadTrack(120.0);
        rig.Press(rig.A(), deck::kPlay);
        RenderTo(kSrc / 2);
        rig.Press(rig.A(), deck::kSyncToggle);
        ASSERT_TRUE(Pending());
        rig.EventsA().Take();
        rig.Send(rig.A(), c.kind, c.code, c.value);
        EXPECT_EQ(SyncEvents(), (std::vector<std::pair<Word, float>>{{1, 120.0f}}));
        EXPECT_FALSE(Pending());
        rig.Release(rig.A(), deck::kCue);
        rig.Press(rig.A(), deck::kUnload);
        rig.Settle();
    }
}

// An expected rate of 0 means that no kRate event may arrive, because `rate` keeps its starting
// value of 0. A track tempo of 0, an infinite partner tempo and a negative partner tempo are all
// refused.
TEST_F(DeckSync, TempoMatchNeedsATrackTempo) {
    struct Case {
        double trackBpm;
        float partnerBpm;
        float expectedRate;  // 0: ignored
    };
    for (const Case& c : {Case{120.0, 128.0f, 128.0f / 120.0f}, Case{0.0, 128.0f, 0.0f},
                          Case{120.0, std::numeric_limits<float>::infinity(), 0.0f}, Case{120.0, -5.0f, 0.0f}}) {
        SCOPED_TRACE(c.trackBpm);
        LoadTrack(c.trackBpm);
        rig.Send(rig.A(), deck::kMatchTempo, FloatToWord(c.partnerBpm), 0);
        float rate = 0.0f;
        for (const Event& e : rig.EventsA().Take())
            if (e.code == deck::kRate) rate = WordToFloat(e.value);
        EXPECT_FLOAT_EQ(rate, c.expectedRate);
        rig.Press(rig.A(), deck::kUnload);
    }
}

// Sync offsets are clamped to -100..100, and the up control adds 5 within the same bound. For
// example, 100 stays at 100, -100 becomes -95 and 35 becomes 40.
TEST_F(DeckSync, SyncOffsetIsClampedAndAlignStartJumpsToTheGrid) {
    LoadTrack(120.0);
    for (const auto& [sent, kept] : {std::pair<Word, Word>{500, 100}, {-500, -100}, {35, 35}}) {
        // Takes the log on every call, so each check sees only the events of the step just before
        // it.
        const auto offsetEvents = [&] {
            std::vector<Word> values;
            for (const Event& e : rig.EventsA().Take())
                if (e.code == deck::kSyncOffsetEvent) values.push_back(e.value);
            return values;
        };
        rig.Send(rig.A(), deck::kSetSyncOffset, sent, 0);
        EXPECT_EQ(offsetEvents(), std::vector<Word>{kept}) << sent;
        rig.Press(rig.A(), deck::kSyncOffsetUp);
        EXPECT_EQ(offsetEvents(), std::vector<Word>{std::min<Word>(kept + 5, 100)}) << sent;
    }

    // In sync with align start, PLAY from stop starts on the grid.
    rig.Press(rig.A(), deck::kSyncToggle);
    rig.Press(rig.A(), deck::kAlignStartToggle);
    // 2150 ms is frame 94815, which is 50 ms past the bar at 2100 ms (frame 92610). PLAY with
    // align start jumps back to that bar.
    rig.Send(rig.A(), deck::kSeekMs, 2100 + 50, 0);
    rig.Press(rig.A(), deck::kPlay);
    EXPECT_EQ(rig.A().Chain().GetPosition(), kFirstBar + kBar);
}

}  // namespace
}  // namespace tavu::test
