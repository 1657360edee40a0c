// The Engine's deck coordination, driven with deck events and watched through a recording port:
// tempo matching after an autopilot load, the end of a track, the hand-over of tempos, the quantize
// permission, and the walk of a matched pitch back to normal.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DeckPortRecorder.h"
#include "engine/DeckCoordination.h"
#include "engine/DeckMessages.h"
#include "library/TrackRecord.h"

namespace tavu::test {
namespace {

// Deck numbers for OnDeckEvent, SetPlaying and the expected posts; every case here uses only these
// two decks.
constexpr int A = 1, B = 2;

// A wave track record carrying nothing but a tempo; the kLoaded cases pass its address as the
// event value, so the record must stay alive until OnDeckEvent returns.
Ref<library::TrackRecord> TrackAt(double bpm) {
    auto track = Ref<library::TrackRecord>::Adopt(new library::WaveTrackRecord);
    track->SetBpm(bpm);
    return track;
}

// The port is declared before the coordination because members are built in declaration order and
// the coordination is constructed with a reference to it.
struct Rig {
    DeckPortRecorder port;
    DeckCoordination coordination{port};
    // Deck A plays a track at `bpm` (its 1037), with the autopilot running and Deck B's next load
    // due for matching.
    void APlaysAt(float bpm) {
        // Leaves the rig with autopilot on, A's tempo known through a kCurrentBpm event, A
        // reported as playing by the port, and B marked auto-loaded; most matching cases start
        // from this state and then undo one of these conditions.
        coordination.SetAutopilotRunning(true);
        coordination.OnDeckEvent(A, deck::kCurrentBpm, FloatToWord(bpm));
        port.SetPlaying(A, true);
        coordination.SetAutoLoaded(B, true);
    }
};

// One table row: `situation` prepares the rig, then a single event (deck, code, value) is sent,
// and the posts and engine events it causes must equal the lists exactly; `flags` is optional and
// checks state afterwards.
struct Case {
    const char* name;
    std::function<void(Rig&)> situation;
    int deck;
    Word code;
    double trackBpm;  // for 1003: the loaded track's tempo; otherwise the event's value
    std::vector<Posted> posts;
    std::vector<EngineEvent> events;
    std::function<void(const DeckCoordination&)> flags;
};

class Coordination : public ::testing::TestWithParam<Case> {};

// Whatever the situation posted is drained first, so only the output of the event under test is
// compared.
TEST_P(Coordination, EventGivesTheseMessagesAndFlags) {
    const Case& c = GetParam();
    Rig rig;
    c.situation(rig);
    rig.port.TakePosts();
    rig.port.TakeEvents();
    Ref<library::TrackRecord> track;
    // Outside kLoaded the double becomes the event word directly; the kCurrentBpm row stores
    // FloatToWord(126.5f) as a double, and an integer of that size round-trips through a double
    // exactly, so the deck receives the float's bits unchanged.
    Word value = static_cast<Word>(c.trackBpm);
    // A load event carries a pointer instead of a number; `track` lives in this scope so the
    // pointer stays valid during the call.
    if (c.code == deck::kLoaded) {
        track = TrackAt(c.trackBpm);
        value = PointerToWord(track.get());
    }
    rig.coordination.OnDeckEvent(c.deck, c.code, value);
    EXPECT_EQ(rig.port.TakePosts(), c.posts);
    EXPECT_EQ(rig.port.TakeEvents(), c.events);
    if (c.flags) c.flags(rig.coordination);
}

// End of track is expected to post a press and then a release of kBackToStart on the deck that
// ended, with 127 and 0 as the values.
const Posted kBackToStartPress{A, deck::kPress, deck::kBackToStart, 127};
const Posted kBackToStartRelease{A, deck::kRelease, deck::kBackToStart, 0};
const Posted kPitchToNormalB{B, deck::kSetPitchRatio, FloatToWord(1.0f), 0};

INSTANTIATE_TEST_SUITE_P(
    Table, Coordination,
    ::testing::Values(
        Case{"Track120BesideADeckPlayingAt128IsMatched", [](Rig& r) { r.APlaysAt(128.0f); }, B, deck::kLoaded, 120.0,
             {{B, deck::kMatchTempo, FloatToWord(128.0f), 0}, {B, deck::kToAlignedStart, 0, 0}},
             {{DeckCoordination::kEventTempoMatched, 1}},
             [](const DeckCoordination& c) {
                 EXPECT_TRUE(c.MatchPending(B));
                 EXPECT_FALSE(c.AutoLoaded(B));
                 EXPECT_EQ(c.TrackBpm(B), 120.0f);
             }},
        Case{"Track117_9IsTenPointOneAwayAndGoesBackToPitchOne", [](Rig& r) { r.APlaysAt(128.0f); }, B, deck::kLoaded, 117.9,
             {kPitchToNormalB}, {},
             [](const DeckCoordination& c) {
                 EXPECT_FALSE(c.MatchPending(B));
                 EXPECT_FALSE(c.AutoLoaded(B));
             }},
        Case{"QuantizeOffGoesBackToPitchOne",
             [](Rig& r) {
                 r.APlaysAt(128.0f);
                 r.coordination.OnDeckEvent(B, deck::kQuantizeEvent, 0);
             },
             B, deck::kLoaded, 120.0, {kPitchToNormalB}, {}, nullptr},
        Case{"TrackWithoutTempoGoesBackToPitchOne", [](Rig& r) { r.APlaysAt(128.0f); }, B, deck::kLoaded, 0.0,
             {kPitchToNormalB}, {}, nullptr},
        Case{"PartnerStoppedLeavesThePitch",
             [](Rig& r) {
                 r.APlaysAt(128.0f);
                 // With the partner no longer playing, the load posts nothing and leaves no match
                 // pending.
                 r.port.SetPlaying(A, false);
             },
             B, deck::kLoaded, 120.0, {}, {}, [](const DeckCoordination& c) { EXPECT_FALSE(c.MatchPending(B)); }},
        Case{"ALoadNotDueForMatchingOnlyTakesTheTempo",
             [](Rig& r) {
                 r.APlaysAt(128.0f);
                 r.coordination.SetAutoLoaded(B, false);
             },
             B, deck::kLoaded, 120.0, {}, {}, [](const DeckCoordination& c) { EXPECT_EQ(c.TrackBpm(B), 120.0f); }},
        Case{"TrackEndSendsTheDeckBackToItsStartAndWatchesTheOther",
             [](Rig& r) { r.coordination.SetAutopilotRunning(true); }, A, deck::kEndOfTrack, 0,
             {kBackToStartPress, kBackToStartRelease}, {},
             [](const DeckCoordination& c) {
                 // The end watch is set on the other deck, not on the one whose track ended.
                 EXPECT_TRUE(c.EndWatch(B));
                 EXPECT_FALSE(c.EndWatch(A));
             }},
        Case{"TrackEndWithoutAutopilotOnlySendsTheDeckBack", [](Rig&) {}, A, deck::kEndOfTrack, 0,
             {kBackToStartPress, kBackToStartRelease}, {}, [](const DeckCoordination& c) { EXPECT_FALSE(c.EndWatch(B)); }},
        Case{"QuantizeOffClearsEndWatch",
             [](Rig& r) {
                 r.coordination.SetAutopilotRunning(true);
                 r.coordination.OnDeckEvent(B, deck::kEndOfTrack, 0);
             },
             A, deck::kQuantizeEvent, 0, {}, {},
             [](const DeckCoordination& c) {
                 EXPECT_FALSE(c.EndWatch(A));
                 EXPECT_FALSE(c.SyncEnabled(A));
             }},
        Case{"EndSectionClearsBothWatchesAndMakesTheOtherDeckDue",
             [](Rig& r) {
                 r.coordination.SetAutopilotRunning(true);
                 r.coordination.OnDeckEvent(B, deck::kEndOfTrack, 0);
             },
             A, deck::kEndSection, 0, {}, {},
             [](const DeckCoordination& c) {
                 EXPECT_FALSE(c.EndWatch(A));
                 EXPECT_TRUE(c.AutoLoaded(B));
             }},
        Case{"CurrentTempoGoesToTheOtherDeck", [](Rig&) {}, A, deck::kCurrentBpm, double(FloatToWord(126.5f)),
             {{B, deck::kPartnerBpm, FloatToWord(126.5f), 0}}, {},
             [](const DeckCoordination& c) { EXPECT_EQ(c.TrackBpm(A), 126.5f); }}),
    [](const auto& info) { return std::string(info.param.name); });

// 150 acknowledgements (75 ticks of both decks): a matched deck whose partner has ended takes two
// steps toward normal, each a 1011 with 1; without any one of the three flags it takes none.
TEST(CoordinationWalkBack, OneStepPerSeventyFiveAcknowledgementsOnlyWithAllThreeFlags) {
    // Each row removes at most one of the three conditions; only the row with all three expects
    // any steps.
    struct Flags {
        const char* name;
        bool endWatch, syncEnabled, matchPending;
        int steps;
    };
    for (const Flags& f : {Flags{"all", true, true, true, 2}, Flags{"no endWatch", false, true, true, 0},
                           Flags{"quantize off", true, false, true, 0}, Flags{"not matched", true, true, false, 0}}) {
        SCOPED_TRACE(f.name);
        Rig rig;
        rig.APlaysAt(128.0f);
        // The order is load (which sets the pending match while A plays), then quantize off on B,
        // then A's end of track, which arms the watch on B.
        if (f.matchPending) {
            auto track = TrackAt(124.0);
            rig.coordination.OnDeckEvent(B, deck::kLoaded, PointerToWord(track.get()));
        }
        if (!f.syncEnabled) rig.coordination.OnDeckEvent(B, deck::kQuantizeEvent, 0);
        if (f.endWatch) rig.coordination.OnDeckEvent(A, deck::kEndOfTrack, 0);
        // Posts from the setup are discarded so only walk-back steps are counted.
        rig.port.TakePosts();
        // Alternating decks gives 75 acknowledgements each, 150 in all, so the all-flags row
        // expects 150 / 75 = 2 steps.
        for (int i = 0; i < 150; ++i) rig.coordination.OnDeckEvent(i % 2 == 0 ? A : B, deck::kTickAcknowledged, 0);
        // Every step is the same post: B, kPitchTowardNormal, value 1.
        const std::vector<Posted> expected(static_cast<std::size_t>(f.steps), Posted{B, deck::kPitchTowardNormal, 1, 0});
        EXPECT_EQ(rig.port.TakePosts(), expected);
    }
}

TEST(CoordinationWalkBack, StopsOnceThePitchSnapsToNormalAndWhenTheAutopilotStops) {
    Rig rig;
    rig.APlaysAt(128.0f);
    auto track = TrackAt(124.0);
    rig.coordination.OnDeckEvent(B, deck::kLoaded, PointerToWord(track.get()));
    rig.coordination.OnDeckEvent(A, deck::kEndOfTrack, 0);
    rig.port.TakePosts();
    // 75 acknowledgements from A alone still produce one step, so the count here does not need
    // both decks to tick.
    for (int i = 0; i < 75; ++i) rig.coordination.OnDeckEvent(A, deck::kTickAcknowledged, 0);
    EXPECT_EQ(rig.port.TakePosts().size(), 1u);

    // Once B reports its pitch has snapped to normal, twice as many acknowledgements produce
    // nothing.
    rig.coordination.OnDeckEvent(B, deck::kPitchSnapped, 0);
    for (int i = 0; i < 150; ++i) rig.coordination.OnDeckEvent(A, deck::kTickAcknowledged, 0);
    EXPECT_TRUE(rig.port.TakePosts().empty());

    // Re-arms the end watch and then stops the autopilot; the drained posts are ignored and the
    // walk must stay stopped.
    rig.coordination.OnDeckEvent(A, deck::kEndOfTrack, 0);
    rig.coordination.SetAutopilotRunning(false);
    rig.port.TakePosts();
    for (int i = 0; i < 150; ++i) rig.coordination.OnDeckEvent(A, deck::kTickAcknowledged, 0);
    EXPECT_TRUE(rig.port.TakePosts().empty());
}

}  // namespace
}  // namespace tavu::test
