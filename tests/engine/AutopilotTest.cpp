// The autopilot on a real library list, with deck events fed to its deck listener and Advance
// called as the answer to its state notice, watched through a recording port: starting beside
// idle, playing and paused decks, next and previous at both ends of the list, the wrap to entry 0,
// stopping by itself, and the loads that fail or are refused.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DeckPortRecorder.h"
#include "EngineTestSupport.h"
#include "engine/DeckOfflineDriver.h"
#include "engine/Engine.h"
#include "engine/Autopilot.h"
#include "engine/DeckCoordination.h"
#include "engine/DeckMessages.h"
#include "library/TrackListTestSupport.h"

namespace tavu::test {
namespace {

constexpr int A = 1, B = 2;
constexpr Word kPlayA = (Word(A) << 16) | deck::kPlay;
constexpr Word kPlayB = (Word(B) << 16) | deck::kPlay;

// The port can also act inside a broadcast, as a listener on the Engine's thread might.
class Port : public DeckPortRecorder {
public:
    std::function<void(Word, Word)> onEvent;
    void BroadcastEngineEvent(Word code, Word value) override {
        DeckPortRecorder::BroadcastEngineEvent(code, value);
        if (onEvent) onEvent(code, value);
    }
};

class AutopilotRun : public library::test::ListFixture {
protected:
    void SetUp() override {
        ListFixture::SetUp();
        for (const char* name : {"Track 0", "Track 1", "Track 2"}) AddTrack(name);
        ASSERT_EQ(sources_->Reload(), 0);
    }
    void TearDown() override {
        autopilot_.Stop();
        for (const Posted& p : port_.TakePosts()) ReleaseLoad(p);
        ListFixture::TearDown();
    }

    void StartAt(Word index) {
        sources_->Post(SourceList::kSetCurrentTrackRequest, index, 0);
        autopilot_.Start(*sources_);
    }
    // The deck reports an event; the state notice is answered at once.
    void DeckSays(int deck, Word code, Word value = 0) {
        autopilot_.DeckListener().OnNotify(deck, code, value, 0);
        autopilot_.Advance();
    }
    static void ReleaseLoad(const Posted& p) {
        if (p.kind == deck::kLoad) WordToPointer<library::TrackRecord>(p.code)->Release();
    }
    // What went to the decks since the last look, as text: "A load Track 0", "B play", ...; the
    // references loads carry are given back, their pointers kept for the decks' answers.
    std::vector<std::string> Sent() {
        std::vector<std::string> sent;
        for (const Posted& p : port_.TakePosts()) {
            const std::string deck = p.deck == A ? "A" : "B";
            if (p.kind == deck::kLoad) {
                offered_[p.deck - 1] = p.code;
                sent.push_back(deck + " load " + WordToPointer<library::TrackRecord>(p.code)->GetName());
                ReleaseLoad(p);
            } else if (p.kind == deck::kPress && (p.code == kPlayA || p.code == kPlayB)) {
                sent.push_back(deck + " play");
            } else if (p.kind != deck::kRelease) {
                sent.push_back(deck + " other " + std::to_string(p.kind));
            }
        }
        return sent;
    }
    std::string NextName() const { return autopilot_.GetNextTrack() ? autopilot_.GetNextTrack()->GetName() : "none"; }
    // The Engine events, with 1018 as the next track's name.
    std::vector<std::string> Events() {
        std::vector<std::string> events;
        for (const EngineEvent& e : port_.TakeEvents()) {
            if (e.code == Autopilot::kEventNextTrack)
                events.push_back("next " + (e.value ? WordToPointer<library::TrackRecord>(e.value)->GetName() : std::string("none")));
            else if (e.code == Autopilot::kEventRunning)
                events.push_back(e.value ? "started" : "stopped");
        }
        return events;
    }
    // The deck loads what it was offered (1003 with the same track).
    void Loads(int deck) { DeckSays(deck, deck::kLoaded, offered_[deck - 1]); }

    Port port_;
    DeckCoordination coordination_{port_};
    Autopilot autopilot_{port_, coordination_};
    Word offered_[2] = {0, 0};
};

TEST_F(AutopilotRun, StartedWithNoDeckPlayingDeckALoadsTheSelectedEntryAndStartsIt) {
    StartAt(1);
    EXPECT_EQ(Sent(), std::vector<std::string>{"A load Track 1"});
    EXPECT_EQ(Events(), (std::vector<std::string>{"started", "next Track 1"}));
    EXPECT_TRUE(coordination_.AutoLoaded(A));

    Loads(A);
    EXPECT_EQ(Sent(), std::vector<std::string>{"A play"});
    EXPECT_EQ(Events(), (std::vector<std::string>{"next none", "next Track 2"}));
    EXPECT_EQ(autopilot_.GetState(A), Autopilot::kPlaying);

    DeckSays(A, deck::kStarted);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(autopilot_.GetTarget(A), 0);
}

TEST_F(AutopilotRun, StartedWhileDeckBPlaysWaitsForItsEndSectionAndEndPoint) {
    port_.SetPlaying(B, true);
    StartAt(0);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(NextName(), "Track 0");

    DeckSays(B, deck::kEndSection);
    EXPECT_EQ(Sent(), std::vector<std::string>{"A load Track 0"});
    Loads(A);
    EXPECT_TRUE(Sent().empty()) << "loaded, not started";
    EXPECT_EQ(NextName(), "Track 1");

    DeckSays(B, deck::kEndPoint);
    EXPECT_EQ(Sent(), std::vector<std::string>{"A play"});
}

TEST_F(AutopilotRun, ATrackThatEndsBeforeAnyEndPointStillHandsOver) {
    // The run began after Deck A passed its marks: its track end is the last moment.
    port_.SetPlaying(A, true);
    StartAt(0);
    DeckSays(A, deck::kEndOfTrack);
    EXPECT_EQ(Sent(), std::vector<std::string>{"B load Track 0"});
    Loads(B);
    EXPECT_EQ(Sent(), std::vector<std::string>{"B play"});
}

TEST_F(AutopilotRun, APausedDeckCountsAsIdleAtStartAndAPauseTakesADeckOutOfPlaying) {
    // Deck A holds a paused track of its own: not the autopilot's, so it gets the selected entry.
    StartAt(0);
    EXPECT_EQ(Sent(), std::vector<std::string>{"A load Track 0"});
    Loads(A);
    DeckSays(A, deck::kStarted);
    Sent();
    DeckSays(A, deck::kPaused);
    EXPECT_EQ(autopilot_.GetState(A), Autopilot::kLoaded);

    // A new run after a stop judges the decks by what they do now, not by the last run's states.
    autopilot_.Stop();
    EXPECT_EQ(autopilot_.GetState(A), 0);
    StartAt(2);
    EXPECT_EQ(Sent(), std::vector<std::string>{"A load Track 2"});
}

TEST_F(AutopilotRun, NextAndPreviousStepThroughTheListAndWrapAtBothEnds) {
    StartAt(0);
    Sent();
    struct Step {
        void (Autopilot::*move)();
        const char* next;
    };
    for (const Step& step : {Step{&Autopilot::Previous, "Track 2"}, Step{&Autopilot::Next, "Track 0"},
                             Step{&Autopilot::Next, "Track 1"}, Step{&Autopilot::Previous, "Track 0"},
                             Step{&Autopilot::Next, "Track 1"}, Step{&Autopilot::Next, "Track 2"},
                             Step{&Autopilot::Previous, "Track 1"}}) {
        (autopilot_.*step.move)();
        EXPECT_EQ(NextName(), step.next);
    }
    EXPECT_TRUE(Sent().empty()) << "neither loads a deck";
}

TEST_F(AutopilotRun, NextAndPreviousDoNothingWhileStopped) {
    autopilot_.Next();
    autopilot_.Previous();
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(autopilot_.GetNextTrack(), nullptr);
}

TEST_F(AutopilotRun, LoadingTheLastEntryWrapsToEntryZero) {
    StartAt(2);
    EXPECT_EQ(Sent(), std::vector<std::string>{"A load Track 2"});
    Loads(A);
    EXPECT_EQ(NextName(), "Track 0");
    EXPECT_EQ(autopilot_.GetIndex(), 0);
}

TEST_F(AutopilotRun, AnIndexPastTheEndStartsAtEntryZero) {
    StartAt(10);
    EXPECT_EQ(Sent(), std::vector<std::string>{"A load Track 0"});
}

TEST_F(AutopilotRun, AnEmptyListStopsAtOnceWithoutLoading) {
    Sql("DELETE FROM libtracks;");
    StartAt(0);
    EXPECT_TRUE(Sent().empty());
    EXPECT_FALSE(autopilot_.IsRunning());
    EXPECT_EQ(Events(), (std::vector<std::string>{"started", "stopped"}));
}

TEST_F(AutopilotRun, StopsByItselfWhenEntryZeroCannotBeFetched) {
    StartAt(0);
    Sent();
    Sql("DELETE FROM libtracks;");
    Events();
    autopilot_.Next();
    EXPECT_FALSE(autopilot_.IsRunning());
    EXPECT_EQ(Events(), (std::vector<std::string>{"next none", "stopped"}));
}

TEST_F(AutopilotRun, AFailedLoadSkipsToTheNextEntryAndAWholeListOfFailuresStops) {
    StartAt(0);
    EXPECT_EQ(Sent(), std::vector<std::string>{"A load Track 0"});
    DeckSays(A, deck::kLoadFailed, offered_[0]);
    EXPECT_EQ(Sent(), std::vector<std::string>{"A load Track 1"}) << "never PLAY on a deck without the track";
    EXPECT_EQ(autopilot_.GetState(A), 0);
    DeckSays(A, deck::kLoadFailed, offered_[0]);
    EXPECT_EQ(Sent(), std::vector<std::string>{"A load Track 2"});
    Events();
    DeckSays(A, deck::kLoadFailed, offered_[0]);
    EXPECT_TRUE(Sent().empty());
    EXPECT_FALSE(autopilot_.IsRunning());
    EXPECT_EQ(Events().back(), "stopped");
}

TEST_F(AutopilotRun, ADeckThatAlreadyPlaysIsNotPressedAgain) {
    StartAt(0);
    Sent();
    port_.SetPlaying(A, true);  // PLAY toggles: a second press would pause it
    Loads(A);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(autopilot_.GetState(A), Autopilot::kPlaying);
}

TEST_F(AutopilotRun, AStopAskedForInsideAnOperationWaitsUntilItReturns) {
    // A listener that answers the first next-track notice with a release of 101, at once.
    port_.onEvent = [this](Word code, Word value) {
        if (code == Autopilot::kEventNextTrack && value != 0) autopilot_.Stop();
    };
    StartAt(0);
    port_.onEvent = nullptr;
    EXPECT_TRUE(Sent().empty()) << "no load once the stop was asked for";
    EXPECT_FALSE(autopilot_.IsRunning());
    EXPECT_EQ(Events(), (std::vector<std::string>{"started", "next Track 0", "next none", "stopped"}));
}

// The frame's Next and Previous and the unit's configuration screen send the autopilot's controls
// on channel 0, which has no component.
TEST_F(AutopilotRun, TheEngineTakesTheAutopilotControlsOnChannelZero) {
    Engine engine(DeckOfflineRegistry());
    EventLog log;
    engine.AddListener(&log);
    engine.Open(nullptr, path_);
    engine.GetSourceList()->Reload();
    const auto autopilotEvents = [&log] {
        std::vector<Word> codes;
        for (Word code : log.Codes())
            if (code == Engine::kEventAutopilotRunning || code == Engine::kEventAutopilotNextTrack) codes.push_back(code);
        return codes;
    };
    autopilotEvents();

    engine.Post(deck::kPress, Engine::kControlAutopilotNext, 127);  // stopped: nothing
    EXPECT_TRUE(autopilotEvents().empty());
    engine.Post(deck::kPress, Engine::kControlAutopilot, 127);
    EXPECT_TRUE(engine.GetAutopilot().IsRunning());
    EXPECT_EQ(autopilotEvents(), (std::vector<Word>{1015, 1018}));
    engine.Post(deck::kPress, Engine::kControlAutopilotNext, 127);
    engine.Post(deck::kRelease, Engine::kControlAutopilotNext, 0);
    engine.Post(deck::kPress, Engine::kControlAutopilotPrevious, 127);
    EXPECT_EQ(autopilotEvents(), (std::vector<Word>{1018, 1018, 1018, 1018}));
    engine.Post(deck::kRelease, Engine::kControlAutopilot, 0);
    EXPECT_FALSE(engine.GetAutopilot().IsRunning());
    EXPECT_EQ(autopilotEvents(), (std::vector<Word>{1018, 1015}));
    engine.Close();
    engine.RemoveListener(&log);
}

}  // namespace
}  // namespace tavu::test
