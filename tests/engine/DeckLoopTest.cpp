// Deck loops on an analysed 120 BPM track, rendered offline: beat loop lengths, leaving a loop
// (at once, or at the end of a bar for a short beat loop), cut, expand, moves of the loop and of a
// stored cue, reloop, auto loop, and loop controls on an empty deck. Also the leftovers of one loop
// that must not reach the next: a pending exit, a pending cut, an old far point.
#include <gtest/gtest.h>

#include "DeckLoopTestSupport.h"

namespace tavu::test {
namespace {

class DeckLoop : public ::testing::Test {
protected:
    void SetUp() override {
        const AnalysedTrack& beats = LoopTracks::Get().beats;
        ASSERT_NEAR(beats.bpm, 120.0, 0.5) << "the analysis finds the track's tempo";
        ASSERT_FALSE(beats.grid.empty()) << "and its beat grid";
    }
    // The library holds the tempo as found; these tests use the round figure a user would type in.
    void LoadBeats(double bpm = 120.0) { rig.LoadTrack(LoopTracks::Get().beats, bpm); }
    // Events of Deck A since the last call.
    std::vector<Event> Events() { return rig.EventsA().Take(); }
    // Renders until the deck has broadcast `code` `count` times (counting from now).
    bool RenderUntilEvent(Word code, int count = 1, double seconds = 20) {
        int seen = 0;
        return rig.RenderUntil(
            [&] {
                const auto events = Events();
                seen += CountOf(events, code);
                log.insert(log.end(), events.begin(), events.end());
                return seen >= count;
            },
            LoopRig::At(seconds));
    }
    std::int64_t GridStep() const { return 11025; }  // half a beat at 120 BPM and 44100 Hz

    LoopRig rig;
    std::vector<Event> log;  // what RenderUntilEvent saw
};

TEST_F(DeckLoop, BeatLoopLengthsAndTheExpandLimit) {
    LoadBeats();
    rig.SeekTo(5.0);
    // Single-precision hundredths: 4 beats at 120 BPM are 88199 frames, not 88200.
    const struct {
        Word beats;
        std::int64_t frames;
    } cases[] = {{1, 22049}, {4, 88199}, {16, 352799}, {32, 705599}};
    for (const auto& c : cases) {
        rig.Command(deck::kBeatLoop, c.beats);
        const auto events = Events();
        EXPECT_EQ(FirstExtra(events, deck::kLoopActive), c.frames) << c.beats << " beats";
        EXPECT_EQ(rig.Out() - rig.In(), c.frames);
        EXPECT_TRUE(rig.Armed());
    }
    for (Word bad : {Word(0), Word(65), Word(-4)}) {
        rig.Command(deck::kBeatLoop, bad);
        EXPECT_EQ(CountOf(Events(), deck::kLoopActive), 0) << bad;
    }

    rig.Command(deck::kBeatLoop, 16);
    Events();
    rig.Press(rig.A(), deck::kLoopExpand);
    EXPECT_EQ(CountOf(Events(), deck::kLoopExpandedEvent), 1) << "16 -> 32 beats is allowed";
    EXPECT_EQ(rig.Out() - rig.In(), 2 * 352799);
    rig.Press(rig.A(), deck::kLoopExpand);
    EXPECT_EQ(CountOf(Events(), deck::kLoopExpandedEvent), 0) << "32 -> 64 beats is refused";
    EXPECT_EQ(rig.Out() - rig.In(), 2 * 352799);

    // Without a tempo there are no beat loops.
    LoadBeats(0.0);
    rig.Command(deck::kBeatLoop, 4);
    EXPECT_EQ(CountOf(Events(), deck::kLoopActive), 0);
    EXPECT_FALSE(rig.Armed());
}

TEST_F(DeckLoop, TheLoopStartsWhereTheListenerIsAndWrapsWithoutAJumpAtThePress) {
    LoadBeats();
    rig.SeekTo(3.0);
    rig.Press(rig.A(), deck::kPlay);
    rig.Render(LoopRig::At(0.5));
    const std::int64_t before = rig.Position();
    rig.Command(deck::kBeatLoop, 1);
    EXPECT_LE(rig.In(), before) << "the in point is where the listener is, behind what is read";
    EXPECT_GE(rig.Position(), before) << "nothing jumps at the press";
    ASSERT_TRUE(RenderUntilEvent(deck::kLoopWrap, 3, 5));
    EXPECT_GE(rig.Position(), rig.In());
    EXPECT_LT(rig.Position(), rig.Out());
    // The progress report runs from 0 to 1 across the loop.
    rig.Advance(100);
    const auto events = Events();
    const Word progress = FirstValue(events, deck::kLoopProgress);
    ASSERT_NE(progress, -1);
    EXPECT_GT(WordToFloat(progress), 0.0f);
    EXPECT_LT(WordToFloat(progress), 1.0f);
}

TEST_F(DeckLoop, LoopOutLeavesAShortBeatLoopAtTheEndOfABarAndAHandSetLoopAtOnce) {
    LoadBeats();
    rig.SeekTo(3.0);
    rig.Press(rig.A(), deck::kPlay);
    rig.Command(deck::kBeatLoop, 2);
    ASSERT_TRUE(RenderUntilEvent(deck::kLoopWrap));  // the first wrap counts as a bar
    rig.Press(rig.A(), deck::kLoopOut);
    EXPECT_TRUE(rig.Armed()) << "a 2-beat loop plays on after the press";
    Events();  // what came before
    log.clear();
    ASSERT_TRUE(RenderUntilEvent(deck::kLoopLeft, 1, 10));
    EXPECT_EQ(CountOf(log, deck::kLoopWrap), 1) << "one more wrap completes the bar, the next one leaves";
    EXPECT_FALSE(rig.Armed());
    const std::int64_t out = rig.Out();
    rig.Render(LoopRig::At(0.5));
    EXPECT_GT(rig.Position(), out) << "playback runs on past the loop end";

    // A loop set by hand is left at the press.
    rig.Press(rig.A(), deck::kLoopIn);
    rig.Render(LoopRig::At(1.0));
    rig.Press(rig.A(), deck::kLoopOut);
    auto events = Events();
    EXPECT_EQ(CountOf(events, deck::kLoopActive), 1);
    EXPECT_LT(rig.Position(), rig.In() + LoopRig::At(0.2)) << "loop out plays the loop from its start";
    rig.Render(LoopRig::At(0.2));
    rig.Press(rig.A(), deck::kLoopOut);
    events = Events();
    EXPECT_EQ(CountOf(events, deck::kLoopLeft), 1);
    EXPECT_FALSE(rig.Armed());
}

TEST_F(DeckLoop, ACutInTheSecondHalfWaitsForTheWrapAndOneInTheFirstHalfCutsAtOnce) {
    LoadBeats();
    rig.SeekTo(3.0);
    rig.Press(rig.A(), deck::kPlay);
    rig.Command(deck::kBeatLoop, 4);
    const std::int64_t in = rig.In(), length = rig.Out() - rig.In();
    ASSERT_TRUE(rig.RenderUntil([&] { return rig.Position() > in + length / 2 + 4096; }, LoopRig::At(3)));
    Events();
    rig.Press(rig.A(), deck::kLoopCut);
    EXPECT_EQ(rig.Out() - rig.In(), length) << "unchanged until the wrap";
    EXPECT_EQ(CountOf(Events(), deck::kLoopCutEvent), 0);
    ASSERT_TRUE(RenderUntilEvent(deck::kLoopCutEvent, 1, 3));
    EXPECT_NEAR(double(rig.Out() - rig.In()), double(length / 2), 2.0) << "halved at the wrap";
    EXPECT_EQ(rig.In(), in);

    // Now in the first half: at once, and reported in ms.
    rig.Press(rig.A(), deck::kLoopCut);
    const auto events = Events();
    ASSERT_EQ(CountOf(events, deck::kLoopCutEvent), 1);
    EXPECT_NEAR(double(rig.Out() - rig.In()), double(length / 4), 2.0);
    EXPECT_NEAR(double(FirstExtra(events, deck::kLoopCutEvent)), double(length / 4) * 1000.0 / 44100, 1.0);
}

TEST_F(DeckLoop, AMoveDetentAndACueMoveOfFourStepsAreHalfABeat) {
    LoadBeats();
    rig.SeekTo(6.0);
    rig.Command(deck::kBeatLoop, 4);
    const std::int64_t in = rig.In(), out = rig.Out();
    const std::int64_t step = GridStep();
    Events();
    rig.Value(rig.A(), deck::kLoopMove, 1);
    auto events = Events();
    EXPECT_EQ(FirstExtra(events, deck::kLoopMoved), 1);
    EXPECT_NEAR(double(rig.In() - in), double(step), 30.0);
    EXPECT_EQ(rig.Out() - rig.In(), out - in);
    rig.Value(rig.A(), deck::kLoopMove, 127);
    EXPECT_EQ(FirstExtra(Events(), deck::kLoopMoved), -1);
    EXPECT_EQ(rig.In(), in);

    // The loop's in point is the selected cue; four steps of a quarter grid step move it half a
    // beat, onto the next entry of the analysed grid.
    const std::int64_t cue = rig.CuePosition(0);
    ASSERT_EQ(cue, in);
    rig.Value(rig.A(), deck::kCueMove, 4);
    events = Events();
    EXPECT_EQ(FirstValue(events, deck::kCueMoved), 0);
    EXPECT_EQ(FirstExtra(events, deck::kCueMoved), 4);
    const std::int64_t moved = rig.CuePosition(0);
    EXPECT_NEAR(double(moved - cue), double(step), double(step) / 4);
    EXPECT_EQ(rig.A().SnapToGrid(moved).position, moved) << "on the grid";
    rig.Value(rig.A(), deck::kCueMove, -4);
    Events();
    EXPECT_EQ(rig.CuePosition(0), cue);
}

TEST_F(DeckLoop, ReloopAfterLeavingPlaysTheLoopAgain) {
    LoadBeats();
    rig.SeekTo(3.0);
    rig.Press(rig.A(), deck::kPlay);
    rig.Command(deck::kBeatLoop, 4);
    const std::int64_t in = rig.In(), out = rig.Out();
    ASSERT_TRUE(RenderUntilEvent(deck::kLoopWrap));
    rig.Press(rig.A(), deck::kLoopOut);  // a 4-beat loop is left at once
    EXPECT_FALSE(rig.Armed());
    rig.Render(LoopRig::At(3.0));
    ASSERT_GT(rig.Position(), out);
    Events();
    rig.Press(rig.A(), deck::kReloop);
    EXPECT_EQ(FirstExtra(Events(), deck::kLoopActive), out - in);
    EXPECT_TRUE(rig.Armed());
    EXPECT_EQ(rig.In(), in);
    EXPECT_EQ(rig.Out(), out);
    rig.Render(448 * 4);
    EXPECT_LT(rig.Position(), in + LoopRig::At(0.2)) << "playback went back to the loop";
    EXPECT_TRUE(RenderUntilEvent(deck::kLoopWrap, 2, 6));

    // From stop, reloop starts the deck on the loop.
    rig.Press(rig.A(), deck::kCue);
    EXPECT_FALSE(rig.A().Chain().Gate().IsRequestedPlaying());
    rig.Press(rig.A(), deck::kReloop);
    EXPECT_TRUE(rig.A().Chain().Gate().IsRequestedPlaying());
    EXPECT_TRUE(RenderUntilEvent(deck::kLoopWrap, 1, 4));
}

TEST_F(DeckLoop, SelectingACueMakesItsStoredLoopTheDisarmedLoop) {
    LoadBeats();
    rig.SeekTo(5.0);
    rig.Command(deck::kBeatLoop, 4);
    const std::int64_t in = rig.In(), out = rig.Out();
    rig.Send(rig.A(), deck::kSelectCue, 1, 0);  // a cue without a loop cache: no loop
    EXPECT_EQ(rig.In(), 0);
    EXPECT_EQ(rig.Out(), 0);
    Events();
    rig.Send(rig.A(), deck::kSelectCue, 0, 0);
    const auto events = Events();
    EXPECT_EQ(rig.In(), in);
    EXPECT_EQ(rig.Out(), out);
    EXPECT_FALSE(rig.Armed()) << "reloop or auto loop arms it";
    EXPECT_EQ(CountOf(events, deck::kActiveLoop), 1) << "the report shows it";
    rig.Press(rig.A(), deck::kReloop);
    EXPECT_TRUE(rig.Armed());
    EXPECT_TRUE(RenderUntilEvent(deck::kLoopWrap, 1, 4));
}

TEST_F(DeckLoop, AutoLoopArmsTheStoredLoopAheadAndStartsAtItsFirstWrap) {
    LoadBeats();
    rig.SeekTo(8.0);
    rig.Command(deck::kBeatLoop, 2);  // stores the loop with cue 0
    const std::int64_t in = rig.In(), out = rig.Out();
    rig.Press(rig.A(), deck::kCue);   // leaves it; playback back at the cue
    rig.SeekTo(6.0);
    rig.Press(rig.A(), deck::kPlay);
    Events();
    rig.Command(deck::kAutoLoop, 1);
    auto events = Events();
    EXPECT_EQ(FirstValue(events, deck::kAutoLoopArmed), 1);
    EXPECT_EQ(rig.In(), in);
    EXPECT_EQ(rig.Out(), out);
    ASSERT_TRUE(RenderUntilEvent(deck::kLoopActive, 1, 6));
    EXPECT_EQ(CountOf(log, deck::kAutoLoopArmed), 1) << "armed no longer once it runs";
    EXPECT_EQ(FirstExtra(log, deck::kLoopActive), out - in);
    EXPECT_TRUE(RenderUntilEvent(deck::kLoopWrap, 2, 6));

    // Once the loop is left and lies behind, the auto loop control finds nothing to arm.
    rig.Press(rig.A(), deck::kLoopOut);
    ASSERT_TRUE(RenderUntilEvent(deck::kLoopLeft, 1, 6));
    rig.SeekTo(20.0);
    Events();
    rig.Press(rig.A(), deck::kAutoLoopToggle);
    EXPECT_EQ(FirstValue(Events(), deck::kAutoLoopArmed), 0) << "the stored loop lies behind";
    EXPECT_FALSE(rig.Armed());
}

TEST_F(DeckLoop, LoopSizeAndBeatValuesActAsTheirPresses) {
    LoadBeats();
    rig.SeekTo(5.0);
    rig.Press(rig.A(), deck::kPlay);
    rig.Value(rig.A(), deck::kLoopBeats, 8);
    EXPECT_EQ(FirstExtra(Events(), deck::kLoopActive), 176399);
    rig.Render(LoopRig::At(0.3));
    const std::int64_t length = rig.Out() - rig.In();
    const struct {
        Word value;
        Word event;
        std::int64_t length;
    } steps[] = {
        {64, -1, length},                                 // the knob at rest
        {100, deck::kLoopCutEvent, length / 2},           // above 40: cut (in the first half: at once)
        {20, deck::kLoopExpandedEvent, length / 2 * 2},   // 40 or below: expand
    };
    for (const auto& step : steps) {
        rig.Value(rig.A(), deck::kLoopSize, step.value);
        const auto events = Events();
        if (step.event != -1) EXPECT_EQ(CountOf(events, step.event), 1) << step.value;
        EXPECT_EQ(CountOf(events, deck::kLoopCutEvent) + CountOf(events, deck::kLoopExpandedEvent), step.event != -1 ? 1 : 0);
        EXPECT_EQ(rig.Out() - rig.In(), step.length) << step.value;
    }
    // With the loop active, a beat value leaves it (an 8-beat loop at once).
    rig.Value(rig.A(), deck::kLoopBeats, 4);
    EXPECT_EQ(CountOf(Events(), deck::kLoopLeft), 1);
    EXPECT_FALSE(rig.Armed());
}

TEST_F(DeckLoop, TheCueReportFollowsLoopChangesAndStoringACueDropsTheStoredLoop) {
    LoadBeats();
    rig.SeekTo(5.0);
    rig.Press(rig.A(), deck::kPlay);
    rig.Render(LoopRig::At(0.2));
    rig.Command(deck::kBeatLoop, 4);
    auto events = Events();
    auto loopCodes = [](const std::vector<Event>& list) {
        std::vector<Word> codes;
        for (const Event& e : list)
            if (IsLoopEvent(e.code)) codes.push_back(e.code);
        return codes;
    };
    EXPECT_EQ(loopCodes(events), (std::vector<Word>{deck::kLoopActive, deck::kCueReportBegins, deck::kActiveLoop,
                                                    deck::kCueReportEnds}));
    EXPECT_EQ(FirstValue(events, deck::kActiveLoop), Word(double(rig.In()) * 1000.0 / 44100));
    EXPECT_EQ(FirstExtra(events, deck::kActiveLoop), Word(double(rig.Out()) * 1000.0 / 44100));

    // Storing the cue while playing gives up the loop stored with it, then takes the cue where the
    // listener is.
    rig.Render(LoopRig::At(0.3));
    const std::int64_t heard = rig.Position() - 2 * 448;
    rig.Press(rig.A(), deck::kStoreCueWhilePlaying);
    events = Events();
    EXPECT_EQ(loopCodes(events), (std::vector<Word>{deck::kLoopLeft, deck::kCueReportBegins, deck::kCueReportEnds}));
    EXPECT_FALSE(rig.Armed());
    EXPECT_EQ(rig.Out(), 0);
    EXPECT_EQ(rig.CuePosition(1), 0) << "the loop's end cache is given up";
    EXPECT_NEAR(double(rig.CuePosition(0)), double(rig.A().SnapToGrid(heard).position), 1.0);

    // CUE reports the loop progress as 0.
    rig.Press(rig.A(), deck::kCue);
    EXPECT_EQ(FirstValue(Events(), deck::kLoopProgress), FloatToWord(0.0f));
}

TEST_F(DeckLoop, LoopControlsOnAnEmptyDeckDoNothing) {
    rig.EventsA().Take();
    for (int control = deck::kBeatLoop4; control <= deck::kLoopCut; ++control) rig.Press(rig.A(), control);
    for (int control : {deck::kLoopSize, deck::kCueMove, deck::kLoopMove, deck::kLoopBeats}) rig.Value(rig.A(), control, 4);
    for (Word command : {deck::kBeatLoop, deck::kAutoLoop, deck::kMoveLoop, deck::kMoveCue}) rig.Command(command, 1, 1);
    rig.Press(rig.A(), deck::kStoreCueWhilePlaying);
    EXPECT_TRUE(TransportCodes(rig.EventsA()).empty());
    EXPECT_TRUE(WithoutLoopEvents(rig.EventsA().Take()).empty());
    EXPECT_FALSE(rig.A().Chain().Triggers().IsArmed(0));
    EXPECT_FALSE(rig.A().Chain().Triggers().IsArmed(1));
}

// ---- what one loop must not leave to the next ----------------------------------------------------

TEST_F(DeckLoop, APendingExitEndsWithItsLoopAndNeverDividesByAMissingGrid) {
    LoadBeats();
    rig.SeekTo(3.0);
    rig.Press(rig.A(), deck::kPlay);
    rig.Command(deck::kBeatLoop, 2);
    ASSERT_TRUE(RenderUntilEvent(deck::kLoopWrap));
    rig.Press(rig.A(), deck::kLoopOut);      // the exit waits for the bar
    rig.Press(rig.A(), deck::kBackToStart);  // ... but back to the start leaves the loop first
    EXPECT_FALSE(rig.Armed());

    // A new beat loop wraps on and on: the old exit is gone.
    rig.SeekTo(3.0);
    rig.Press(rig.A(), deck::kPlay);
    rig.Command(deck::kBeatLoop, 4);
    Events();  // what came before
    log.clear();
    ASSERT_TRUE(RenderUntilEvent(deck::kLoopWrap, 3, 10));
    EXPECT_EQ(CountOf(log, deck::kLoopLeft), 0);

    // Left pending at an unload, the exit would meet a track without a grid at a wrap.
    rig.Command(deck::kBeatLoop, 2);
    ASSERT_TRUE(RenderUntilEvent(deck::kLoopWrap));
    rig.Press(rig.A(), deck::kLoopOut);
    rig.Press(rig.A(), deck::kUnload);
    rig.LoadTrack(LoopTracks::Get().tone);
    rig.SeekTo(2.0);
    rig.Press(rig.A(), deck::kPlay);
    rig.Press(rig.A(), deck::kLoopIn);
    rig.Render(LoopRig::At(0.5));
    rig.Press(rig.A(), deck::kLoopOut);
    Events();  // what came before
    log.clear();
    ASSERT_TRUE(RenderUntilEvent(deck::kLoopWrap, 3, 3));
    EXPECT_EQ(CountOf(log, deck::kLoopLeft), 0);
    EXPECT_TRUE(rig.Armed());
}

TEST_F(DeckLoop, WithoutAGridACutInTheSecondHalfStillHalvesAtTheWrap) {
    const AnalysedTrack& tone = LoopTracks::Get().tone;
    ASSERT_TRUE(tone.grid.empty());
    rig.LoadTrack(tone);
    rig.SeekTo(2.0);
    rig.Press(rig.A(), deck::kPlay);
    rig.Press(rig.A(), deck::kLoopIn);
    rig.Render(LoopRig::At(1.0));
    rig.Press(rig.A(), deck::kLoopOut);
    const std::int64_t in = rig.In(), length = rig.Out() - rig.In();
    ASSERT_TRUE(rig.RenderUntil([&] { return rig.Position() > in + length * 3 / 4; }, LoopRig::At(2)));
    rig.Press(rig.A(), deck::kLoopCut);
    Events();  // what came before
    log.clear();
    ASSERT_TRUE(RenderUntilEvent(deck::kLoopWrap, 1, 2));
    rig.Settle();
    EXPECT_EQ(rig.Out() - rig.In(), length / 2);
    EXPECT_EQ(CountOf(log, deck::kLoopCutEvent) + CountOf(Events(), deck::kLoopCutEvent), 1);
}

TEST_F(DeckLoop, AHandSetLoopInsideAnOldLoopsSpanIsMadeNotSwallowed) {
    LoadBeats();
    rig.SeekTo(3.0);
    rig.Press(rig.A(), deck::kPlay);
    rig.Command(deck::kBeatLoop, 8);
    const std::int64_t oldOut = rig.Out();
    rig.Render(LoopRig::At(0.5));
    rig.Press(rig.A(), deck::kLoopOut);  // left at once (8 beats)
    ASSERT_FALSE(rig.Armed());
    rig.Press(rig.A(), deck::kLoopIn);
    EXPECT_EQ(rig.Out(), 0) << "loop in clears the far point";
    rig.Render(LoopRig::At(0.7));
    ASSERT_LT(rig.Position(), oldOut);
    Events();
    rig.Press(rig.A(), deck::kLoopOut);
    EXPECT_EQ(CountOf(Events(), deck::kLoopActive), 1);
    EXPECT_TRUE(rig.Armed());
    EXPECT_LT(rig.Out(), oldOut);
}

TEST_F(DeckLoop, MovesPastTheTrackEndsAreRefused) {
    LoadBeats();
    const std::int64_t length = LoopTracks::Get().beats.frames;
    // A 4-beat loop about a beat from the end, and one a beat from the start.
    rig.SeekTo(double(length - 88199 - 22050) / 44100);
    rig.Command(deck::kBeatLoop, 4);
    ASSERT_TRUE(rig.Armed());
    const std::int64_t in = rig.In();
    Events();
    rig.Command(deck::kMoveLoop, 4);  // two beats on: past the end
    EXPECT_EQ(CountOf(Events(), deck::kLoopMoved), 0);
    EXPECT_EQ(rig.In(), in);
    rig.Press(rig.A(), deck::kLoopExpand);
    EXPECT_EQ(CountOf(Events(), deck::kLoopExpandedEvent), 0) << "a doubled loop would end past the track";
    // Words beyond any track, and cache indices the deck does not have, are refused.
    rig.Command(deck::kMoveLoop, Word(1) << 40);
    rig.Command(deck::kMoveCue, 3, 4);
    rig.Command(deck::kMoveCue, -2, 4);
    rig.Command(deck::kMoveCue, 0, Word(1) << 40);
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(rig.In(), in);
    rig.Command(deck::kMoveLoop, 1);
    EXPECT_EQ(CountOf(Events(), deck::kLoopMoved), 1) << "half a beat still fits";

    rig.SeekTo(0.6);
    rig.Command(deck::kBeatLoop, 4);
    const std::int64_t early = rig.In();
    Events();
    rig.Command(deck::kMoveLoop, -4);
    EXPECT_EQ(CountOf(Events(), deck::kLoopMoved), 0) << "before frame 0";
    EXPECT_EQ(rig.In(), early);

    // The cue (the loop's in point) cannot leave the track either, nor land on 0 ("no cue").
    const std::int64_t cue = rig.CuePosition(0);
    rig.Command(deck::kMoveCue, 0, -4 * 4);
    rig.Command(deck::kMoveCue, 0, -4 * 40000);
    EXPECT_EQ(CountOf(Events(), deck::kCueMoved), 0);
    EXPECT_EQ(rig.CuePosition(0), cue);
    rig.Command(deck::kMoveCue, -1, 4 * 2 * 90);  // 90 beats (45 s) on: past the end of 40 s
    EXPECT_EQ(CountOf(Events(), deck::kCueMoved), 0);
    EXPECT_EQ(rig.CuePosition(0), cue);
}

}  // namespace
}  // namespace tavu::test
